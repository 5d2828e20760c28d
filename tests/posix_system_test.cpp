// The POSIX side of files: the locks, a failed close, the run's own file,
// the held signals and the error numbers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/table_rows.h"
#include "support/text_file_fixture.h"
#include "text/append_rollback.h"
#include "text/console.h"
#include "text/posix/posix_calls.h"

namespace kavrid {
namespace {

using kavrid::testing::ByName;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::TextFileTest;

// ---- Locks -----------------------------------------------------------------

// A flock that fails once with the errno of the case (a break arriving
// during that wait when the case says so), then does as the system does.
int lockErrno = 0;
bool breakDuringTheWait = false;
int flockCalls = 0;
int failingOnceFlock(int fd, int operation) {
  if (flockCalls++ == 0) {
    if (breakDuringTheWait) breakPending = 1;
    errno = lockErrno;
    return -1;
  }
  return posix::systemCalls.flock(fd, operation);
}

struct LockCase {
  const char* name;
  int errnoValue;
  bool breakPending;
  int code;   // what lockFile gives
  int calls;  // of flock
};
void PrintTo(const LockCase& c, std::ostream* os) {
  printRow(os, c.name)("errnoValue", c.errnoValue)("breakPending", c.breakPending)("code", c.code)(
      "calls", c.calls);
}
class LockFailures : public TextFileTest, public ::testing::WithParamInterface<LockCase> {
 protected:
  void TearDown() override {
    posix::calls.flock = posix::systemCalls.flock;
    breakPending = 0;
    TextFileTest::TearDown();
  }
};
TEST_P(LockFailures, GiveTheirCode) {
  const LockCase& c = GetParam();
  testing::writeFile(path("file"), "x");
  int fd = ::open(path("file").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  lockErrno = c.errnoValue;
  flockCalls = 0;
  breakDuringTheWait = c.breakPending;
  posix::calls.flock = failingOnceFlock;
  EXPECT_EQ(sys::lockFile(fd, sys::LockWait::Wait), c.code);
  EXPECT_EQ(flockCalls, c.calls);
  ::close(fd);
}
INSTANTIATE_TEST_SUITE_P(
    Flock, LockFailures,
    ::testing::Values(
        // A signal that is no break breaks the wait off: it goes on.
        LockCase{.name = "SignalWithoutABreakWaitsOn",
                 .errnoValue = EINTR,
                 .breakPending = false,
                 .code = 0,
                 .calls = 2},
        LockCase{.name = "BreakEndsTheWait",
                 .errnoValue = EINTR,
                 .breakPending = true,
                 .code = kInterrupted,
                 .calls = 1},
        // File systems that keep no locks: written unlocked.
        LockCase{.name = "NoLocksOnTheFileSystem",
                 .errnoValue = EOPNOTSUPP,
                 .breakPending = false,
                 .code = 0,
                 .calls = 1},
        LockCase{.name = "NoLockServer",
                 .errnoValue = ENOLCK,
                 .breakPending = false,
                 .code = 0,
                 .calls = 1},
        LockCase{.name = "AnotherRunHoldsIt",
                 .errnoValue = EWOULDBLOCK,
                 .breakPending = false,
                 .code = 32,
                 .calls = 1},
        LockCase{
            .name = "IoError", .errnoValue = EIO, .breakPending = false, .code = 162, .calls = 1}),
    ByName());

// A close that fails after another run has appended behind the block in
// the moment between (the lock went with the close).
std::string appendedByOther;
int closeAfterOtherAppends(int fd) {
  posix::systemCalls.close(fd);
  testing::writeFile(appendedByOther, readFile(appendedByOther) + "OTHER\r\n");
  errno = EIO;
  return -1;
}

TEST_F(TextFileTest, ACutBackAfterAFailedCloseLeavesWhatAnotherRunAppended) {
  testing::writeFile(path("MSGAREA.CTL"), "old\r\n");
  bindName(f_, path("MSGAREA.CTL"));
  openForAppending(f_, FileLock::UntilClosed);
  write(f_, "mine");
  endLine(f_);
  appendedByOther = path("MSGAREA.CTL");
  posix::calls.close = closeAfterOtherAppends;
  close(f_);
  posix::calls.close = posix::systemCalls.close;
  EXPECT_EQ(ioError, 162);
  rollBackAppend(f_);
  EXPECT_EQ(readFile(path("MSGAREA.CTL")), "old\r\nmine\r\nOTHER\r\n");
  // What is told counts the block's bytes only, as handed on: the other
  // run's bytes behind them are not the block's to be cut.
  char words[512];
  std::string_view told(words, leftBehindWords(words, sizeof words));
  EXPECT_TRUE(
      told.ends_with(": the block could not be taken back: 6 of its bytes may remain, "
                     "from byte 5"))
      << told;
}

// ---- The run's own file -------------------------------------------------------

TEST_F(TextFileTest, TheRunsOwnFileIsNeverReopenedThroughALink) {
  namespace fs = std::filesystem;
  testing::writeFile(path("victim"), "precious\x1A\r\n");
  bindName(f_, path("temp.kvd"));
  openForWriting(f_, FileLock::UntilErased);
  ASSERT_EQ(ioError, 0);
  close(f_);
  // Another user swaps the file for a link while the run goes on.
  fs::remove(path("temp.kvd"));
  fs::create_symlink(path("victim"), path("temp.kvd"));
  openForReading(f_);
  EXPECT_EQ(ioError, 5);
  resetTextLayer();
  openForAppending(f_);
  EXPECT_EQ(ioError, 5);
  EXPECT_EQ(f_.mode, FileMode::Closed);
  EXPECT_EQ(readFile(path("victim")), "precious\x1A\r\n");
  // Nor anything but a regular file: a FIFO in its place holds no open.
  resetTextLayer();
  fs::remove(path("temp.kvd"));
  ASSERT_EQ(::mkfifo(path("temp.kvd").c_str(), 0600), 0);
  openForAppending(f_);
  EXPECT_EQ(ioError, 5);
  EXPECT_TRUE(fs::is_fifo(path("temp.kvd")));
}

// The faults' signals are held off during a block only when another
// process sends them: a fault of the program's own ends it there and then,
// by the signal's default action.
TEST(HeldSignals, AFaultOfTheProgramsOwnEndsItWhileTheSignalsAreHeld) {
  EXPECT_EXIT(
      {
        beginWholeAppend();
        __builtin_trap();
      },
      ::testing::KilledBySignal(SIGILL), "");
}
TEST(ErrorCodes, SystemErrorsMapOntoTheProgramsCodes) {
  struct Row {
    int errnoValue, code;
  };
  for (Row r : {Row{ENOENT, 2}, Row{ENOTDIR, 3}, Row{ENAMETOOLONG, 3}, Row{EMFILE, 4},
                Row{ENFILE, 4}, Row{EACCES, 5}, Row{EPERM, 5}, Row{EISDIR, 5}, Row{ENOSPC, 101},
                Row{EDQUOT, 101}, Row{EFBIG, 101}, Row{EROFS, 150}, Row{ENXIO, 152},
                Row{EPIPE, 160}, Row{EIO, 162}, Row{EBADF, 6}, Row{EINVAL, 162}}) {
    EXPECT_EQ(posix::errorCode(r.errnoValue), r.code) << r.errnoValue;
  }
}

}  // namespace
}  // namespace kavrid
