// The DOS edition's benchmark (make dos-bench): KAVRID.EXE under DOSBox on
// a SQUISH.CFG of 10,000 echo lines, with the calls of interrupt 21h that
// the launcher counts, per line (against a run of no lines) and against the
// calls the rules need, and the time of the scan's run. Prints a table; it
// asserts nothing: the tests check the calls, this measures.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dos/dos_run.h"
#include "support/scripted_console.h"
#include "support/worked_example.h"

namespace fs = std::filesystem;
using namespace kavrid;

namespace {

using testing::kSettings;

struct Measured {
  dos::DosRun run;
  double seconds;
};

Measured scan(const fs::path& root, int lines) {
  fs::path c = root / ("lines" + std::to_string(lines)) / "c";
  fs::remove_all(c.parent_path());
  fs::create_directories(c);
  testing::writeFile(c / "kavrid.cfg", kSettings);
  testing::writeFile(c / "SQUISH.CFG", dos::echoLines(lines));
  testing::writeFile(c / "MSGAREA.CTL", "");
  dos::KeyScript keys;
  keys.line("Reader").line("1000").type(" ");
  dos::DosRunOptions o;
  o.program = KAVRID_DOS_PROGRAM;
  o.watchdogTicks = 18 * 600;
  auto start = std::chrono::steady_clock::now();
  dos::DosRun r = dos::runUnderDosBox(c, keys, o, 900);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return {r, took.count()};
}

}  // namespace

int main() {
  fs::path root = fs::temp_directory_path() / "kavrid-dos-bench";
  const int lines = 10000;
  Measured none = scan(root, 0);
  Measured full = scan(root, lines);
  for (const Measured* m : {&none, &full}) {
    if (m->run.exitCode != 0) {
      std::printf("a run failed:\n%s\n", m->run.describe().c_str());
      return 1;
    }
  }
  const std::size_t blockBytes =
      testing::block(1000, "Reader", "A0000", "C:\\MAIL\\A0000", "A0000", "").size();
  const double perLine = static_cast<double>(full.run.dosCalls - none.run.dosCalls) / lines;
  std::printf("KAVRID.EXE under DOSBox (cycles=max), %d echo lines of 32 bytes\n", lines);
  std::printf("  int 21h calls: %u for the scan's run, %u for a run of no lines\n",
              static_cast<unsigned>(full.run.dosCalls), static_cast<unsigned>(none.run.dosCalls));
  std::printf("  per line: %.2f made, %.2f the rules need\n", perLine,
              dos::callsPerEchoLineTheRulesNeed(blockBytes, 32));
  std::printf("  time: %.1f s for the scan's run, %.1f s for a run of no lines\n", full.seconds,
              none.seconds);
  return 0;
}
