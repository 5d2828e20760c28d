// DOSUNIT.EXE, the DOS side's own unit checks, run in real mode under
// DOSBox on a fresh drive C:. It prints one line per failed row and a
// closing "N passed, M failed"; it passes only with status 0 and no failed
// row.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "dos/dos_run.h"
#include "support/scripted_console.h"

namespace kavrid {
namespace {

namespace fs = std::filesystem;

TEST(DosUnit, EveryRowPassesInRealModeUnderDos) {
  fs::path c = testing::freshDirectory("DosUnit.EveryRow") / "c";
  fs::create_directories(c);
  dos::DosRunOptions o;
  o.program = KAVRID_DOS_UNIT_PROGRAM;
  dos::DosRun r = dos::runUnderDosBox(c, dos::KeyScript(), o);
  ASSERT_TRUE(r.finished) << r.describe();
  EXPECT_FALSE(r.watchdogFired) << r.describe();
  EXPECT_FALSE(r.leftInt00Hooked);
  EXPECT_FALSE(r.leftInt1BHooked);
  EXPECT_EQ(r.terminationType, 0) << r.standardOutput;
  EXPECT_EQ(r.exitCode, 0) << r.standardOutput;

  static const std::regex closing("(?:^|\r\n)([0-9]+) passed, ([0-9]+) failed\r\n$");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.standardOutput, m, closing)) << "no closing line in:\n"
                                                               << r.standardOutput;
  EXPECT_EQ(m[2].str(), "0") << r.standardOutput;
  EXPECT_GT(std::stoi(m[1].str()), 0) << r.standardOutput;
}

}  // namespace
}  // namespace kavrid
