// The DOS edition at a big node's size, under DOSBox: the tags that
// --new-only keeps and the report's lines in memory that the run takes from
// DOS, with the memory that the program finds free set by the launcher.
// MSGAREA.CTL holds 5,000 blocks with tags of 20 characters; the files are
// compared byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_run.h"
#include "e2e/run_directory.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"

namespace kavrid {
namespace {

using dos::DosRun;
using dos::DosRunOptions;
using dos::KeyScript;
using kavrid::testing::ByName;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

constexpr int kHeld = 5000;

// The i-th area's tag, 20 characters.
std::string tag(int i) {
  std::string digits = std::to_string(i);
  return "NODE.ECHO.AREA." + std::string(5 - digits.size(), '0') + digits;
}

std::string path(int i) {
  return "C:\\MAIL\\" + tag(i).substr(10);
}

// An area's line in SQUISH.CFG; held ones in lower case (the same tag).
std::string echoLine(int i, bool lowerCase) {
  std::string t = tag(i);
  if (lowerCase) {
    for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return "EchoArea " + t + " " + path(i) + " -$ -p9:999/1\r\n";
}

std::string areaBlock(int number, int i) {
  return e2e::block(number, "Reader", tag(i), path(i), tag(i), "9:999/1");
}

// The blocks of the areas first to last, numbered from first.
std::string blocks(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += areaBlock(i, i);
  return text;
}

// The line of MSGAREA.CTL that holds area i's tag: nine lines a block.
int tagLine(int i) {
  return 9 * (i - 1) + 6;
}

// Files of a megabyte compared byte for byte; a difference is shown at its
// first byte (a diff of such files would take the test's memory).
::testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return ::testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  return ::testing::AssertionFailure()
         << got.size() << " bytes where " << expected.size()
         << " were expected, first differing at " << at << "\ngot:      [" << got.substr(from, 240)
         << "]\nexpected: [" << expected.substr(from, 240) << "]";
}

class DosBigNode : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    c_ = testing::freshDirectory(std::string(info->test_suite_name()) + "." + name) / "c";
    fs::create_directories(c_);
    writeFile(c_ / "kavrid.cfg", e2e::kSettings);
    held_ = blocks(1, kHeld);
    writeFile(c_ / "MSGAREA.CTL", held_);
  }
  DosRun run(const std::string& arguments, std::uint32_t freeMemory) {
    DosRunOptions o;
    o.program = KAVRID_DOS_PROGRAM;
    o.arguments = arguments;
    o.freeMemory = freeMemory;
    o.standardErrorToFile = true;
    o.watchdogTicks = 90 * 18;
    DosRun r = dos::runUnderDosBox(c_, KeyScript{}, o);
    EXPECT_TRUE(r.finished) << r.describe();
    EXPECT_FALSE(r.watchdogFired) << r.describe();
    return r;
  }
  std::string file(const char* name) {
    auto found = dos::findFile(c_, name);
    return found ? readFile(*found) : std::string("(missing)");
  }
  bool exists(const char* name) { return dos::findFile(c_, name).has_value(); }

  fs::path c_;
  std::string held_;
};

const std::string kMonthly = "--new-only --first=next --access=Reader";

// Every held area in SQUISH.CFG again (in lower case) and 100 new ones
// among them: the new ones get their blocks, numbered behind 5,000.
TEST_F(DosBigNode, FiveThousandHeldTagsAndNewOnesRunIn400KB) {
  std::string squish;
  for (int i = 1; i <= kHeld + 100; ++i) squish += echoLine(i, i <= kHeld);
  writeFile(c_ / "SQUISH.CFG", squish);
  DosRun r = run(kMonthly, 400 * 1024);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_TRUE(sameBytes(r.standardError, ""));
  EXPECT_TRUE(sameBytes(file("MSGAREA.CTL"), held_ + blocks(kHeld + 1, kHeld + 100)));
  EXPECT_FALSE(exists("TEMP.KVD"));
}

// Both stores at once in 400 KB: the 5,000 held tags, and a report that
// lists every area held (--verbose), 2,000 lines of more than 100
// characters, written whole.
TEST_F(DosBigNode, AReportOf2000LongLinesBesideTheTagsIsWrittenWhole) {
  // MSGAREA.CTL in a folder, so that its name in the report's lines is long.
  fs::create_directories(c_ / "BBS" / "NODE1");
  fs::rename(c_ / "MSGAREA.CTL", c_ / "BBS" / "NODE1" / "MSGAREA.CTL");
  const std::string name = "C:\\BBS\\NODE1\\MSGAREA.CTL";
  writeFile(c_ / "kavrid.cfg", "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=" + name +
                                   "\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  // First 100 new areas, then 2,000 held ones (from area 3,001 on).
  std::string squish, report;
  for (int i = kHeld + 1; i <= kHeld + 100; ++i) squish += echoLine(i, false);
  for (int n = 101; n <= 2100; ++n) {
    const int i = 2900 + n;
    squish += echoLine(i, false);
    std::string line = "SQUISH.CFG:" + std::to_string(n) + ": no block: the tag \"" + tag(i) +
                       "\" is already in " + name + ":" + std::to_string(tagLine(i));
    ASSERT_GE(line.size(), 100u) << line;
    report += line + "\r\n";
  }
  writeFile(c_ / "SQUISH.CFG", squish);
  report +=
      "kavrid: 2000 areas already in MSGAREA.CTL were passed over\r\n"
      "SQUISH.CFG:2100: 2100 lines read\r\n" +
      name + ":45001: 100 blocks appended, areas " + "5001 to 5100, from byte " +
      std::to_string(held_.size()) + ": cutting the file to " + std::to_string(held_.size()) +
      " bytes undoes the run\r\n";
  DosRun r = run("--report --verbose " + kMonthly, 400 * 1024);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_TRUE(sameBytes(r.standardError, report));
  EXPECT_TRUE(sameBytes(readFile(c_ / "BBS" / "NODE1" / "MSGAREA.CTL"),
                        held_ + blocks(kHeld + 1, kHeld + 100)));
}

// Too little memory: held tags that do not fit stop the run with 8 before
// anything is written; new tags that fill the store stop it at the line
// whose block would follow, the blocks before it whole. The words tell how
// many tags were noted, what they need and what DOS had.
struct ShortCase {
  const char* name;
  std::uint32_t freeMemory;
  int blocks;  // appended before the stop
  const char* words;
};
void PrintTo(const ShortCase& c, std::ostream* os) {
  printRow(os, c.name)("freeMemory", c.freeMemory)("blocks", c.blocks);
}
class DosMemoryShort : public DosBigNode, public ::testing::WithParamInterface<ShortCase> {};
TEST_P(DosMemoryShort, StopsWith8AndSaysWhatWasWanted) {
  const ShortCase& c = GetParam();
  std::string squish;
  for (int i = kHeld + 1; i <= kHeld + 400; ++i) squish += echoLine(i, false);
  writeFile(c_ / "SQUISH.CFG", squish);
  DosRun r = run(kMonthly, c.freeMemory);
  EXPECT_EQ(r.exitCode, 8) << r.describe();
  EXPECT_TRUE(r.standardOutput.starts_with("Runtime error 008 at 0000:")) << r.standardOutput;
  EXPECT_TRUE(sameBytes(r.standardError, std::string(c.words) + "\r\n"));
  EXPECT_TRUE(sameBytes(file("MSGAREA.CTL"), held_ + blocks(kHeld + 1, kHeld + c.blocks)));
  EXPECT_EQ(exists("TEMP.KVD"), c.blocks > 0);  // left by a stop in the scan
}
INSTANTIATE_TEST_SUITE_P(
    Memory, DosMemoryShort,
    ::testing::Values(
        // Four paragraphs: one bucket head, and no tag fits behind it.
        ShortCase{"AlmostNoMemory", 64, 0,
                  "kavrid: the tags kept for --new-only: not enough memory (5000 tags need "
                  "145004 bytes; DOS had 64 bytes free)"},
        // 1,024 bucket heads (4,096 bytes) and 5,000 tags of 29 bytes.
        ShortCase{"HeldTagsDoNotFit", 64 * 1024, 0,
                  "kavrid: the tags kept for --new-only: not enough memory (5000 tags need "
                  "149096 bytes; DOS had 65536 bytes free)"},
        // 2,048 heads (8,192 bytes) and the held tags leave 10,648 bytes:
        // 367 new tags; the 368th stops the run.
        ShortCase{"NewTagsFillTheStore", 160 * 1024, 367,
                  "kavrid: the tags kept for --new-only: not enough memory (5368 tags need "
                  "163864 bytes; DOS had 163840 bytes free)"}),
    ByName());

}  // namespace
}  // namespace kavrid
