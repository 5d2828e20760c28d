// A break that comes during the file work, in whole runs in-process: acted
// upon between the lines of the scan, and when it breaks off a system call;
// a disk write is never cut short by it, and an interruption without a break
// is tried again.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"
#include "support/wrapped_calls.h"
#include "text/console.h"

namespace kavrid {
namespace {

using kavrid::testing::block;
using kavrid::testing::ByName;
using kavrid::testing::CallHook;
using kavrid::testing::CallKind;
using kavrid::testing::callKindName;
using kavrid::testing::Fault;
using kavrid::testing::freshDirectory;
using kavrid::testing::kOldBlock;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::runInProcess;
using kavrid::testing::RunResult;
using kavrid::testing::ScriptedConsole;
using kavrid::testing::WrappedCalls;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

// The first call of a kind on a file: a break comes with it (the flag set as
// the signal handler sets it), and it fails with errnoValue or takes half of
// its bytes, or is passed on.
struct BreakCase {
  const char* name;
  CallKind kind;
  const char* file;
  bool breaks;
  int errnoValue;
  bool shortWrite;
  int status;
  int blocks;  // the blocks MSGAREA.CTL holds afterwards
};
void PrintTo(const BreakCase& c, std::ostream* os) {
  printRow(os, c.name)("kind", callKindName(c.kind))("file", c.file)("breaks", c.breaks)(
      "errnoValue", c.errnoValue)("shortWrite", c.shortWrite)("status", c.status)("blocks",
                                                                                  c.blocks);
}

class BreakAtCall : public CallHook {
 public:
  explicit BreakAtCall(const BreakCase& c) : c_(c) {
    fault_ = {c.kind, 1, c.errnoValue, c.shortWrite};
  }
  const Fault* before(CallKind kind, uint64_t, int fd, const char* path) override {
    if (done_ || kind != c_.kind) return nullptr;
    std::string name =
        path != nullptr
            ? fs::path(path).filename().string()
            : fs::read_symlink("/proc/self/fd/" + std::to_string(fd)).filename().string();
    if (name != c_.file) return nullptr;
    done_ = true;
    if (c_.breaks) breakPending = 1;
    return c_.errnoValue != 0 || c_.shortWrite ? &fault_ : nullptr;
  }
  void succeeded(CallKind) override {}

 private:
  const BreakCase& c_;
  Fault fault_;
  bool done_ = false;
};

class BreakDuringTheFileWork : public ::testing::TestWithParam<BreakCase> {};
TEST_P(BreakDuringTheFileWork, EndsTheRunAsItsCaseSays) {
  const BreakCase& c = GetParam();
  fs::path dir = freshDirectory(std::string("BreakDuringTheFileWork-") + c.name);
  writeFile(dir / "kavrid.cfg", kavrid::testing::kSettings);
  writeFile(dir / "SQUISH.CFG", "EchoArea A P\r\nEchoArea B P\r\nEchoArea C P\r\n");
  writeFile(dir / "MSGAREA.CTL", kOldBlock);
  ScriptedConsole console;
  console.type("Reader\r100\r ");
  RunResult r;
  {
    BreakAtCall hook(c);
    WrappedCalls calls(&hook);
    r = runInProcess(console, dir);
  }
  breakPending = 0;
  EXPECT_EQ(r.status, c.status);
  std::string expected = kOldBlock;
  for (int i = 0; i < c.blocks; ++i) {
    const std::string tag(1, static_cast<char>('A' + i));
    expected += block(100 + i, "Reader", tag, "P", tag, "");
  }
  EXPECT_EQ(readFile(dir / "MSGAREA.CTL"), expected);
  if (c.status == 255) {
    EXPECT_EQ(r.standardOutput, "");  // no stop line
    EXPECT_EQ(console.row(10), "^C");
  } else if (c.status != 0) {
    EXPECT_TRUE(r.standardOutput.starts_with("Runtime error " + std::to_string(c.status)))
        << r.standardOutput;
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, BreakDuringTheFileWork,
                         ::testing::Values(
                             // The break comes while the first block is written: it stays whole,
                             // and the scan ends before the second line.
                             BreakCase{.name = "BetweenTheLinesOfTheScan",
                                       .kind = CallKind::Open,
                                       .file = "MSGAREA.CTL",
                                       .breaks = true,
                                       .errnoValue = 0,
                                       .shortWrite = false,
                                       .status = 255,
                                       .blocks = 1},
                             BreakCase{.name = "AnOpenBrokenOff",
                                       .kind = CallKind::Open,
                                       .file = "SQUISH.CFG",
                                       .breaks = true,
                                       .errnoValue = EINTR,
                                       .shortWrite = false,
                                       .status = 255,
                                       .blocks = 0},
                             BreakCase{.name = "AReadBrokenOff",
                                       .kind = CallKind::Read,
                                       .file = "SQUISH.CFG",
                                       .breaks = true,
                                       .errnoValue = EINTR,
                                       .shortWrite = false,
                                       .status = 255,
                                       .blocks = 0},
                             // A disk takes half of a piece while a break is pending: still a
                             // full disk, and the block is cut back.
                             BreakCase{.name = "AShortDiskWriteIsStillAFullDisk",
                                       .kind = CallKind::Write,
                                       .file = "MSGAREA.CTL",
                                       .breaks = true,
                                       .errnoValue = 0,
                                       .shortWrite = true,
                                       .status = 101,
                                       .blocks = 0},
                             BreakCase{.name = "AnInterruptionWithoutABreakIsTriedAgain",
                                       .kind = CallKind::Read,
                                       .file = "SQUISH.CFG",
                                       .breaks = false,
                                       .errnoValue = EINTR,
                                       .shortWrite = false,
                                       .status = 0,
                                       .blocks = 3}),
                         ByName());

}  // namespace
}  // namespace kavrid
