// Breaks, signals, limits and window sizes, tried on the built program in a
// pseudo-terminal with real processes: a break while the run waits in an open
// or a read (FIFOs without a writer or without data), while SQUISH.CFG is
// typed on the terminal, while it reads /dev/zero without end, during a long
// scan and while its output pipe is full, also one that comes in the instant
// before such an open, read, key wait, lock wait or write starts to wait; a
// real file-size limit; a pipe whose reader is gone; signals that end the
// process; a window of 65535 by 65535 and one that reports no size. After
// every way out the exit status, the files byte for byte and the terminal's
// modes are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::kBannerTitle;
using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kOldBlock;
using e2e::kOrigin;
using e2e::kSecondPrompt;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- What the process is doing, from /proc
// -----------------------------------

// The system call that the process is waiting in and its first argument;
// false while it runs (or when the system does not tell).
bool waitingIn(pid_t pid, long& call, long& firstArgument) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string number, argument;
  if (!(in >> number >> argument) || number == "running") return false;
  call = std::stol(number);
  firstArgument = std::stol(argument, nullptr, 16);
  return true;
}

// Whether the call is a poll, the key wait's call (ppoll where the system
// has no poll).
bool isPoll(long call) {
#ifdef SYS_poll
  if (call == SYS_poll) return true;
#endif
  return call == SYS_ppoll;
}

// The bytes the process has read through read calls so far.
uint64_t bytesRead(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  uint64_t value = 0;
  while (in >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

bool processInfoReadable() {
  std::ifstream in("/proc/self/syscall");
  std::string first;
  return static_cast<bool>(in >> first);
}

// A block of the answers "Reader" and "100" and the origin kOrigin.
std::string areaBlock(int number, const std::string& tag, const std::string& path) {
  return e2e::block(number, "Reader", tag, path, tag, "");
}

// SQUISH.CFG of count short EchoArea lines, and the blocks they give.
// The tags are built by appending: g++ 12 at -O2 and above takes the insert
// of `"A" + std::to_string(i)` for an overlapping copy (-Wrestrict).
std::string areaTag(int i) {
  std::string tag = "A";
  tag += std::to_string(i);
  return tag;
}
std::string manyLines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "EchoArea " + areaTag(i) + " P\r\n";
  return s;
}
std::string manyBlocks(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += areaBlock(99 + i, areaTag(i), "P");
  return s;
}

class Signals : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare(kWorkedLine + "\r\n", kOldBlock); }
  void TearDown() override {
    for (int fd : heldOpen_) ::close(fd);
  }
  SessionOptions options() {
    SessionOptions o = sessionOptions(KAVRID_BINARY);
    o.standardOutput = dir_ / "stdout.txt";
    // No core files in the test's directory from the signals that dump one.
    o.limits.push_back({RLIMIT_CORE, 0});
    return o;
  }
  // A run whose SQUISH.CFG gives first a block of several 128-byte pieces,
  // by the program that raises signal from inside the second write of it.
  SessionOptions sendingInTheMiddleOfABlock(int signal) {
    writeFile(dir_ / "SQUISH.CFG", "EchoArea LONG C:\\MAIL\\LONG -$ \"" + kLongDescription +
                                       "\" -p9:999/1\r\nEchoArea NEXT P\r\n");
    SessionOptions o = options();
    o.program = KAVRID_BREAK_INSTANT_BINARY;
    o.environment.push_back("KAVRID_BREAK_SIGNAL=" + std::to_string(signal));
    o.environment.push_back("KAVRID_BREAK_CALL=piece");
    return o;
  }
  // That block, whole.
  static std::string longBlock() {
    return e2e::block(100, "Reader", kLongDescription, "C:\\MAIL\\LONG", "LONG", "9:999/1");
  }
  static inline const std::string kLongDescription = std::string(200, 'd');
  static bool answer(TerminalSession& t) {
    if (!t.waitForText(kFirstPrompt)) return false;
    t.type("Reader\r");
    if (!t.waitForText(kSecondPrompt)) return false;
    t.type("100\r");
    return true;
  }
  // Waits until the run waits for a key in the line editor that types
  // SQUISH.CFG on the terminal: the scratch file is made (right after
  // SQUISH.CFG has been opened) and the run waits in the key wait's poll.
  bool waitUntilTypingSquishCfg(TerminalSession& t) {
    return t.waitUntil(
        [&] {
          long c = 0, a = 0;
          return exists("temp.kvd") && waitingIn(t.pid(), c, a) && isPoll(c);
        },
        "the program waiting for the keys of SQUISH.CFG");
  }
  bool waitUntilWaitingIn(TerminalSession& t, long call, long firstArgument = -1) {
    return t.waitUntil(
        [&] {
          long c = 0, a = 0;
          return waitingIn(t.pid(), c, a) && c == call && (firstArgument < 0 || a == firstArgument);
        },
        "the program waiting in system call " + std::to_string(call));
  }
  // The settings file with these names (empty: the standard input or output).
  void settings(const std::string& squish, const std::string& msgArea) {
    writeFile(dir_ / "kavrid.cfg", "SQUISH_PATH=" + squish + "\r\nMSGAREA_CTL=" + msgArea +
                                       "\r\nORIGIN=" + kOrigin + "\r\n");
  }
  void makeFifo(const char* name) {
    fs::remove(dir_ / name);
    ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0644), 0) << std::strerror(errno);
  }
  // Opens a file for the test, closed at the end of the test.
  int hold(const char* name, int flags) {
    int fd = ::open((dir_ / name).c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name << ": " << std::strerror(errno);
    heldOpen_.push_back(fd);
    return fd;
  }
  void release(int fd) {
    std::erase(heldOpen_, fd);
    ::close(fd);
  }
  std::string file(const char* name) { return readFile(dir_ / name); }
  bool exists(const char* name) { return fs::exists(dir_ / name); }
  void expectNoStopLine() { EXPECT_EQ(file("stdout.txt"), ""); }

  std::vector<int> heldOpen_;
};

// ---- A break, whatever the run is doing
// ---------------------------------------

class BreakDuring;

// A phase of the run that a break comes in: how the test brings the run
// there, how it sees that the run has come, and what must stand after the
// break beyond the status 255, the "^C" and the terminal's modes.
struct BreakPhase {
  const char* name;
  // Whether both questions are asked before the phase.
  bool asksFirst;
  void (*prepare)(BreakDuring& test, SessionOptions& o);
  bool (*reached)(BreakDuring& test, TerminalSession& t);
  void (*expectAfter)(BreakDuring& test);
};
void PrintTo(const BreakPhase& p, std::ostream* out) {
  *out << p.name;
}

// A way the break comes.
struct BreakWay {
  const char* name;
  void (*deliver)(TerminalSession& t);
  // Whether the terminal is still there to show "^C" and its modes.
  bool terminalStays;
};
void PrintTo(const BreakWay& w, std::ostream* out) {
  *out << w.name;
}

constexpr int kLongScanLines = 300000;
constexpr int kPipeLines = 2000;

class BreakDuring : public Signals,
                    public ::testing::WithParamInterface<std::tuple<BreakPhase, BreakWay>> {
 public:
  static const std::vector<BreakPhase>& phases() {
    // MSGAREA.CTL untouched, and the scratch file made (and empty) when the
    // run has come as far as right behind the open of SQUISH.CFG.
    static constexpr auto untouched = [](BreakDuring& test, bool scratch) {
      test.expectNoStopLine();
      EXPECT_EQ(test.file("MSGAREA.CTL"), kOldBlock);
      EXPECT_EQ(test.exists("temp.kvd"), scratch);
      if (scratch) {
        EXPECT_EQ(test.file("temp.kvd"), "");
      }
    };
    static const std::vector<BreakPhase> kPhases = {
        {.name = "SettingsFifo",  // kavrid.cfg a FIFO without a writer: the open
                                  // waits
         .asksFirst = false,
         .prepare = [](BreakDuring& test, SessionOptions&) { test.makeFifo("kavrid.cfg"); },
         .reached = [](BreakDuring& test,
                       TerminalSession& t) { return test.waitUntilWaitingIn(t, SYS_openat); },
         .expectAfter = [](BreakDuring& test) { untouched(test, false); }},
        {.name = "SettingsZero",  // kavrid.cfg /dev/zero: a first line without end
         .asksFirst = false,
         .prepare =
             [](BreakDuring& test, SessionOptions&) {
               fs::remove(test.dir_ / "kavrid.cfg");
               fs::create_symlink("/dev/zero", test.dir_ / "kavrid.cfg");
             },
         .reached = readFromZero,
         .expectAfter = [](BreakDuring& test) { untouched(test, false); }},
        {.name = "SquishFifo",  // SQUISH.CFG a FIFO without a writer: the open waits
         .asksFirst = true,
         .prepare = [](BreakDuring& test, SessionOptions&) { test.makeFifo("SQUISH.CFG"); },
         .reached = [](BreakDuring& test,
                       TerminalSession& t) { return test.waitUntilWaitingIn(t, SYS_openat); },
         .expectAfter = [](BreakDuring& test) { untouched(test, false); }},
        {.name = "SquishFifoSilent",  // SQUISH.CFG a FIFO whose writer writes
                                      // nothing
         .asksFirst = true,
         .prepare =
             [](BreakDuring& test, SessionOptions&) {
               test.makeFifo("SQUISH.CFG");
               test.hold("SQUISH.CFG", O_RDWR);  // a writer that never writes
             },
         .reached = [](BreakDuring& test,
                       TerminalSession& t) { return test.waitUntilWaitingIn(t, SYS_read); },
         .expectAfter = [](BreakDuring& test) { untouched(test, true); }},
        {.name = "SquishZero",  // SQUISH.CFG /dev/zero
         .asksFirst = true,
         .prepare =
             [](BreakDuring& test, SessionOptions&) {
               fs::remove(test.dir_ / "SQUISH.CFG");
               fs::create_symlink("/dev/zero", test.dir_ / "SQUISH.CFG");
             },
         .reached = readFromZero,
         .expectAfter = [](BreakDuring& test) { untouched(test, true); }},
        {.name = "SquishTerminal",  // SQUISH.CFG the standard input, which is
                                    // the terminal: typed lines
         .asksFirst = true,
         .prepare = [](BreakDuring& test, SessionOptions&) { test.settings("", "MSGAREA.CTL"); },
         .reached = [](BreakDuring& test,
                       TerminalSession& t) { return test.waitUntilTypingSquishCfg(t); },
         .expectAfter = [](BreakDuring& test) { untouched(test, true); }},
        {.name = "LongScan",  // 300,000 EchoArea lines
         .asksFirst = true,
         .prepare =
             [](BreakDuring& test, SessionOptions&) {
               writeFile(test.dir_ / "SQUISH.CFG", manyLines(kLongScanLines));
             },
         .reached =
             [](BreakDuring& test, TerminalSession& t) {
               return t.waitUntil(
                   [&] {
                     return fs::file_size(test.dir_ / "MSGAREA.CTL") > kOldBlock.size() + 8192;
                   },
                   "blocks in MSGAREA.CTL");
             },
         .expectAfter =
             [](BreakDuring& test) {
               test.expectNoStopLine();
               // Whole blocks only, the first ones in order, and far from all
               // of them.
               std::string got = test.file("MSGAREA.CTL");
               ASSERT_TRUE(got.starts_with(kOldBlock));
               std::string blocks;
               int k = 0;
               while (blocks.size() < got.size() - kOldBlock.size()) {
                 ++k;
                 blocks += areaBlock(99 + k, areaTag(k), "P");
               }
               EXPECT_EQ(got, kOldBlock + blocks);
               EXPECT_LT(k, kLongScanLines / 2);
               EXPECT_TRUE(test.exists("temp.kvd"));
             }},
        {.name = "FullOutputPipe",  // MSGAREA.CTL the standard output, a pipe
                                    // nobody reads
         .asksFirst = true,
         .prepare =
             [](BreakDuring& test, SessionOptions& o) {
               test.settings("SQUISH.CFG", "");
               writeFile(test.dir_ / "SQUISH.CFG", manyLines(kPipeLines));
               test.makeFifo("out.fifo");
               test.hold("out.fifo",
                         O_RDONLY | O_NONBLOCK);  // a reader that never reads
               o.standardOutput = test.dir_ / "out.fifo";
             },
         .reached = [](BreakDuring& test,
                       TerminalSession& t) { return test.waitUntilWaitingIn(t, SYS_write, 1); },
         .expectAfter =
             [](BreakDuring& test) {
               // What reached the pipe is the blocks in order; a device is not
               // cut back, so the last may be broken off. No stop line.
               std::string out;
               char buffer[4096];
               ssize_t n;
               while ((n = ::read(test.heldOpen_.back(), buffer, sizeof buffer)) > 0)
                 out.append(buffer, n);
               EXPECT_GE(out.size(), 60000u);
               EXPECT_TRUE(manyBlocks(kPipeLines).starts_with(out));
               EXPECT_EQ(test.file("MSGAREA.CTL"), kOldBlock);
               EXPECT_TRUE(test.exists("temp.kvd"));
             }},
    };
    return kPhases;
  }

 private:
  // 16 MiB read from /dev/zero: the run reads a line without end.
  static bool readFromZero(BreakDuring&, TerminalSession& t) {
    return t.waitUntil([&] { return bytesRead(t.pid()) > (16u << 20); },
                       "16 MiB read from /dev/zero");
  }
};

const BreakWay kBreakWays[] = {
    {.name = "CtrlC", .deliver = [](TerminalSession& t) { t.type("\x03"); }, .terminalStays = true},
    {.name = "Terminate",
     .deliver = [](TerminalSession& t) { t.sendSignal(SIGTERM); },
     .terminalStays = true},
    {.name = "HangUpSignal",
     .deliver = [](TerminalSession& t) { t.sendSignal(SIGHUP); },
     .terminalStays = true},
    {.name = "TerminalClosed",
     .deliver = [](TerminalSession& t) { t.hangUp(); },
     .terminalStays = false},
};

TEST_P(BreakDuring, EndsTheRunAsABreak) {
  const auto& [phase, way] = GetParam();
  if (!processInfoReadable()) GTEST_SKIP() << "/proc/PID/syscall cannot be read here";
  SessionOptions o = options();
  phase.prepare(*this, o);
  TerminalSession t(o);
  if (phase.asksFirst) {
    ASSERT_TRUE(answer(t));
  } else {
    ASSERT_TRUE(t.waitForText("Дописываем к MSGAREA.CTL"));
  }
  // The run has come to where the break is to find it.
  ASSERT_TRUE(phase.reached(*this, t));
  way.deliver(t);
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  EXPECT_EQ(s.code(), 255);
  if (way.terminalStays) {
    int row = phase.asksFirst ? 10 : 8;
    EXPECT_EQ(t.rowText(row), "^C") << t.screenText();
    expectModesGivenBack(t);
  }
  phase.expectAfter(*this);
}
std::string breakName(const ::testing::TestParamInfo<std::tuple<BreakPhase, BreakWay>>& p) {
  return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
}
INSTANTIATE_TEST_SUITE_P(PhasesAndWays, BreakDuring,
                         ::testing::Combine(::testing::ValuesIn(BreakDuring::phases()),
                                            ::testing::ValuesIn(kBreakWays)),
                         breakName);

// ---- A break in the instant before a call waits
// ------------------------------------

// The break comes after the run has looked at the break flag and before the
// call that would wait without end has started: a program built for the
// test raises it from inside that call (KAVRID_BREAK_INSTANT_BINARY). A
// break missed there would leave the run waiting until the timeout.
enum class Waits {
  SettingsFifoOpen,
  SquishFifoOpen,
  SquishFifoRead,
  SquishTerminalKeyWait,  // SQUISH.CFG typed on the terminal: the line editor's key wait
  MsgAreaLock,
  OutputPipeWrite,   // MSGAREA.CTL the standard output, a full pipe nobody reads
  MsgAreaFifoWrite,  // MSGAREA.CTL a FIFO, full, whose reader never reads
};
struct InstantCase {
  const char* name;
  Waits waits;
  // the call that raises the break: "open", "read", "write", "lock" or
  // "keywait"
  const char* call;
  int signal;
};
// Fills a pipe through a writer that does not wait, to its last byte; gives
// how many bytes went in.
size_t fillPipe(int fd) {
  std::string chunk(4096, 'x');
  size_t total = 0;
  ssize_t n;
  while ((n = ::write(fd, chunk.data(), chunk.size())) > 0) total += static_cast<size_t>(n);
  while (::write(fd, "x", 1) == 1) ++total;
  return total;
}
void PrintTo(const InstantCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("call", c.call)("signal", c.signal);
}
class BreakInTheInstant : public Signals, public ::testing::WithParamInterface<InstantCase> {};
TEST_P(BreakInTheInstant, BeforeTheCallWaitsEndsTheRunAsABreak) {
  const InstantCase& c = GetParam();
  SessionOptions o = options();
  const char* pipeName = nullptr;  // the full pipe that the run writes to
  o.program = KAVRID_BREAK_INSTANT_BINARY;
  o.environment.push_back("KAVRID_BREAK_SIGNAL=" + std::to_string(c.signal));
  o.environment.push_back(std::string("KAVRID_BREAK_CALL=") + c.call);
  switch (c.waits) {
    case Waits::SettingsFifoOpen:
      makeFifo("kavrid.cfg");
      break;
    case Waits::SquishFifoOpen:
      makeFifo("SQUISH.CFG");
      break;
    case Waits::SquishFifoRead:
      makeFifo("SQUISH.CFG");
      hold("SQUISH.CFG", O_RDWR);  // a writer that never writes
      break;
    case Waits::SquishTerminalKeyWait:
      settings("", "MSGAREA.CTL");
      break;
    case Waits::MsgAreaLock:  // another run's lock on MSGAREA.CTL
      ASSERT_EQ(::flock(hold("MSGAREA.CTL", O_WRONLY | O_APPEND), LOCK_EX), 0);
      break;
    case Waits::OutputPipeWrite:
      settings("SQUISH.CFG", "");
      pipeName = "out.fifo";
      o.standardOutput = dir_ / pipeName;
      break;
    case Waits::MsgAreaFifoWrite:
      pipeName = "MSGAREA.CTL";
      break;
  }
  // A reader that never reads, and the pipe full before the run begins: the
  // run's first write to it would wait without end.
  int reader = -1;
  size_t filled = 0;
  if (pipeName != nullptr) {
    makeFifo(pipeName);
    reader = hold(pipeName, O_RDONLY | O_NONBLOCK);
    filled = fillPipe(hold(pipeName, O_WRONLY | O_NONBLOCK));
    ASSERT_GT(filled, 0u);
  }
  bool asksFirst = c.waits != Waits::SettingsFifoOpen;
  TerminalSession t(o);
  if (asksFirst) {
    ASSERT_TRUE(answer(t));
  }
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  EXPECT_EQ(s.code(), 255) << "-1: the run kept waiting after the break";
  EXPECT_EQ(t.rowText(asksFirst ? 10 : 8), "^C") << t.screenText();
  expectModesGivenBack(t);
  if (pipeName != nullptr) {
    // Not a byte of the run reached the pipe: neither a block nor a stop
    // line.
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0) got.append(buffer, n);
    EXPECT_EQ(got, std::string(filled, 'x'));
    EXPECT_TRUE(exists("temp.kvd"));
    if (c.waits == Waits::OutputPipeWrite) {
      EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
    } else {
      expectNoStopLine();
    }
    return;
  }
  expectNoStopLine();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  // The scratch file is made right after SQUISH.CFG has been opened.
  bool scratch = c.waits != Waits::SettingsFifoOpen && c.waits != Waits::SquishFifoOpen;
  EXPECT_EQ(exists("temp.kvd"), scratch);
  if (scratch) {
    EXPECT_EQ(file("temp.kvd"), "");
  }
}
INSTANTIATE_TEST_SUITE_P(
    Calls, BreakInTheInstant,
    ::testing::Values(
        InstantCase{"SettingsFifoOpen_Terminate", Waits::SettingsFifoOpen, "open", SIGTERM},
        InstantCase{"SquishFifoOpen_Interrupt", Waits::SquishFifoOpen, "open", SIGINT},
        InstantCase{"SquishFifoRead_HangUp", Waits::SquishFifoRead, "read", SIGHUP},
        InstantCase{"SquishTerminalKeyWait_Interrupt", Waits::SquishTerminalKeyWait, "keywait",
                    SIGINT},
        InstantCase{"MsgAreaLockWait_Terminate", Waits::MsgAreaLock, "lock", SIGTERM},
        InstantCase{"OutputPipeWrite_Interrupt", Waits::OutputPipeWrite, "write", SIGINT},
        InstantCase{"MsgAreaFifoWrite_HangUp", Waits::MsgAreaFifoWrite, "write", SIGHUP}),
    [](const auto& p) { return std::string(p.param.name); });

// A break in a run without a dialogue shows nothing on a screen: one line on
// the standard error says why the run ended, for the log it goes to. The
// break comes from inside the read of SQUISH.CFG, a FIFO whose writer sent
// one area line and waits: in the end test behind that line, so the line
// has given no block yet.
struct SilentBreakCase {
  const char* name;
  int signal;
};
void PrintTo(const SilentBreakCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("signal", c.signal);
}
class BreakWithoutDialogue : public Signals,
                             public ::testing::WithParamInterface<SilentBreakCase> {};
TEST_P(BreakWithoutDialogue, EndsTheRunWith255AndOneLineOnTheStandardError) {
  makeFifo("SQUISH.CFG");
  int writer = hold("SQUISH.CFG", O_RDWR);
  std::string line = kWorkedLine + "\r\n";
  ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  SessionOptions o = options();
  o.program = KAVRID_BREAK_INSTANT_BINARY;
  o.environment.push_back("KAVRID_BREAK_SIGNAL=" + std::to_string(GetParam().signal));
  // The second read of the FIFO: the first one took the area.
  o.environment.push_back("KAVRID_BREAK_CALL=read2");
  o.arguments = {"--access=Reader", "--first=100"};
  o.standardError = dir_ / "stderr.txt";
  TerminalSession t(o);
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  EXPECT_EQ(s.code(), 255);
  EXPECT_EQ(file("stderr.txt"),
            "kavrid: broken off by a break (Ctrl-C, or a signal that ends the run like it)\n");
  expectNoStopLine();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_EQ(file("temp.kvd"), "");
}
INSTANTIATE_TEST_SUITE_P(Signals, BreakWithoutDialogue,
                         ::testing::Values(SilentBreakCase{"Interrupt", SIGINT},
                                           SilentBreakCase{"Terminate", SIGTERM},
                                           SilentBreakCase{"HangUp", SIGHUP}),
                         kavrid::testing::ByName());

// ---- A file-size limit
// ------------------------------------------------------------

struct LimitCase {
  const char* name;
  // The limit, counted from the end of the old content plus the first block.
  long fromFirstBlock;
  int blocksKept;
};
void PrintTo(const LimitCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("fromFirstBlock", c.fromFirstBlock)("blocksKept",
                                                                             c.blocksKept);
}
class FileSizeLimit : public Signals, public ::testing::WithParamInterface<LimitCase> {};
TEST_P(FileSizeLimit, IsAFailedWrite101AndCutsBackToWholeBlocks) {
  const LimitCase& c = GetParam();
  writeFile(dir_ / "SQUISH.CFG",
            kWorkedLine + "\r\nEchoArea SECOND C:\\SECOND\r\nEchoArea THIRD T\r\n");
  SessionOptions o = options();
  long limit = static_cast<long>(kOldBlock.size() + kWorkedBlock.size()) + c.fromFirstBlock;
  o.limits.push_back({RLIMIT_FSIZE, static_cast<rlim_t>(limit)});
  TerminalSession t(o);
  ASSERT_TRUE(answer(t));
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  EXPECT_EQ(s.code(), 101);
  expectStopLine(file("stdout.txt"), 101, "0003");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + (c.blocksKept == 1 ? kWorkedBlock : ""));
  EXPECT_TRUE(exists("temp.kvd"));
  expectModesGivenBack(t);
}
INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    ::testing::Values(
        LimitCase{.name = "TheSecondBlockStartsAtTheLimit", .fromFirstBlock = 0, .blocksKept = 1},
        LimitCase{.name = "TheSecondBlockCrossesTheLimit", .fromFirstBlock = 100, .blocksKept = 1},
        LimitCase{.name = "TheOldContentIsPastTheLimit",
                  .fromFirstBlock = -static_cast<long>(kWorkedBlock.size()) - 2,
                  .blocksKept = 0}),
    kavrid::testing::ByName());

// ---- A pipe whose reader is gone
// -----------------------------------------------

TEST_F(Signals, ABrokenPipeIsAFailedWriteWithItsCode) {
  settings("SQUISH.CFG", "");
  makeFifo("out.fifo");
  int reader = hold("out.fifo", O_RDONLY | O_NONBLOCK);
  SessionOptions o = options();
  o.standardOutput = dir_ / "out.fifo";
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForText(kFirstPrompt));  // the standard output is open
  release(reader);
  t.type("Reader\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  t.type("100\r");
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  // The stop line goes to the same broken pipe: only the status tells.
  EXPECT_EQ(s.code(), 160);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_TRUE(exists("temp.kvd"));
  expectModesGivenBack(t);
}

// ---- Signals that end the process
// -----------------------------------------------

enum class At { Prompt, ScanWaitingForALine };
void PrintTo(At at, std::ostream* out) {
  *out << (at == At::Prompt ? "at the prompt" : "during the scan");
}
class EndingSignal : public Signals, public ::testing::WithParamInterface<std::tuple<int, At>> {};
TEST_P(EndingSignal, GivesTheTerminalBackAndEndsTheProcessByIt) {
  auto [signal, at] = GetParam();
  int writer = -1;
  if (at == At::ScanWaitingForALine) {
    makeFifo("SQUISH.CFG");
    writer = hold("SQUISH.CFG", O_RDWR);
  }
  TerminalSession t(options());
  if (at == At::Prompt) {
    ASSERT_TRUE(t.waitForText(kFirstPrompt));
  } else {
    ASSERT_TRUE(answer(t));
    // A whole line and the start of the next: the run writes the first
    // block and then waits in the read for the rest of the second line.
    std::string line = kWorkedLine + "\r\nEchoArea";
    ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(t.waitUntil([&] { return file("MSGAREA.CTL") == kOldBlock + kWorkedBlock; },
                            "the first block"));
    if (processInfoReadable()) {
      ASSERT_TRUE(waitUntilWaitingIn(t, SYS_read));
    }
  }
  t.sendSignal(signal);
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_FALSE(s.exited) << "exited with " << s.status;
  EXPECT_EQ(s.signal, signal);
  expectModesGivenBack(t);
  EXPECT_FALSE(t.keypadTransmit());
  EXPECT_TRUE(t.output().ends_with("\x1b(B\x1b[m\x1b[?1l\x1b>"))
      << "the last bytes are not the reset of attributes and keypad";
  expectNoStopLine();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + (at == At::Prompt ? "" : kWorkedBlock));
}
std::string endingName(const ::testing::TestParamInfo<std::tuple<int, At>>& p) {
  std::string name = sigabbrev_np(std::get<0>(p.param));
  return name + (std::get<1>(p.param) == At::Prompt ? "_AtThePrompt" : "_DuringTheScan");
}
INSTANTIATE_TEST_SUITE_P(SignalsAndPhases, EndingSignal,
                         ::testing::Combine(::testing::Values(SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,
                                                              SIGSEGV, SIGBUS, SIGFPE, SIGABRT,
                                                              SIGILL, SIGXCPU, SIGVTALRM),
                                            ::testing::Values(At::Prompt, At::ScanWaitingForALine)),
                         endingName);

// A signal of a fault's kind that another process sends (kill, a watchdog's
// abort) in the middle of a block: the block is written whole first, in the
// dialogue and in a run without one. The signal comes from inside the
// second write to MSGAREA.CTL, of a block of several 128-byte pieces.
struct SentFaultCase {
  const char* name;
  int signal;
  bool dialogue;
};
void PrintTo(const SentFaultCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("signal", c.signal)("dialogue", c.dialogue);
}
class SentFaultSignal : public Signals, public ::testing::WithParamInterface<SentFaultCase> {};
TEST_P(SentFaultSignal, InTheMiddleOfABlockTakesEffectOnceTheBlockIsWhole) {
  const SentFaultCase& c = GetParam();
  SessionOptions o = sendingInTheMiddleOfABlock(c.signal);
  // In the sanitizers' build their own handlers would take these signals
  // where the run leaves them their default action, and end it with 1.
  o.environment.push_back(
      "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0");
  if (!c.dialogue) o.arguments = {"--access=Reader", "--first=100"};
  TerminalSession t(o);
  if (c.dialogue) {
    ASSERT_TRUE(answer(t));
  }
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_FALSE(s.exited) << "exited with " << s.status;
  EXPECT_EQ(s.signal, c.signal);
  expectModesGivenBack(t);
  expectNoStopLine();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + longBlock());
}
INSTANTIATE_TEST_SUITE_P(
    Signals, SentFaultSignal,
    ::testing::Values(SentFaultCase{"Bus_Dialogue", SIGBUS, true},
                      SentFaultCase{"FloatingPoint_Dialogue", SIGFPE, true},
                      SentFaultCase{"BadSystemCall_Dialogue", SIGSYS, true},
                      SentFaultCase{"Segmentation_Dialogue", SIGSEGV, true},
                      SentFaultCase{"Abort_Dialogue", SIGABRT, true},
                      SentFaultCase{"IllegalInstruction_Dialogue", SIGILL, true},
                      SentFaultCase{"Trap_Dialogue", SIGTRAP, true},
                      SentFaultCase{"Bus_WithoutDialogue", SIGBUS, false},
                      SentFaultCase{"FloatingPoint_WithoutDialogue", SIGFPE, false},
                      SentFaultCase{"BadSystemCall_WithoutDialogue", SIGSYS, false},
                      SentFaultCase{"Segmentation_WithoutDialogue", SIGSEGV, false},
                      SentFaultCase{"Abort_WithoutDialogue", SIGABRT, false},
                      SentFaultCase{"IllegalInstruction_WithoutDialogue", SIGILL, false},
                      SentFaultCase{"Trap_WithoutDialogue", SIGTRAP, false}),
    kavrid::testing::ByName());

// The first real-time signals, which the C library keeps for itself (32 and
// 33 with glibc: it leaves them out of every set of signals it is given),
// end the process all the same when another process sends them; in the
// middle of a block they wait until it is whole as well.
class LibrarySignal : public Signals, public ::testing::WithParamInterface<SentFaultCase> {};
TEST_P(LibrarySignal, InTheMiddleOfABlockTakesEffectOnceTheBlockIsWhole) {
  const SentFaultCase& c = GetParam();
  if (c.signal >= SIGRTMIN) GTEST_SKIP() << "the C library keeps no signal " << c.signal;
  SessionOptions o = sendingInTheMiddleOfABlock(c.signal);
  o.arguments = {"--access=Reader", "--first=100"};
  TerminalSession t(o);
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_FALSE(s.exited) << "exited with " << s.status;
  EXPECT_EQ(s.signal, c.signal);
  expectNoStopLine();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + longBlock());
}
INSTANTIATE_TEST_SUITE_P(Signals, LibrarySignal,
                         ::testing::Values(SentFaultCase{"Signal32", 32, false},
                                           SentFaultCase{"Signal33", 33, false}),
                         kavrid::testing::ByName());

TEST_F(Signals, SignalsIgnoredAtTheStartStayIgnored) {
  SessionOptions o = options();
  o.program = "/bin/sh";
  o.arguments = {"-c", "trap '' QUIT USR1 ALRM PIPE && exec \"$0\"", KAVRID_BINARY};
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  for (int signal : {SIGQUIT, SIGUSR1, SIGALRM, SIGPIPE}) t.sendSignal(signal);
  t.type("Reader\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  t.type("100\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  expectModesGivenBack(t);
}

// ---- The window's size
// ------------------------------------------------------------

TEST_F(Signals, AWindowOf65535By65535IsUsedUpTo255By255Cells) {
  SessionOptions o = options();
  o.columns = 255;
  o.rows = 255;
  o.reportedSize = {65535, 65535};
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  EXPECT_EQ(t.rowText(1), kBannerTitle);
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  EXPECT_EQ(s.code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  expectNoStopLine();
  expectModesGivenBack(t);
}

TEST_F(Signals, AWindowThatReportsNoSizeTakesTheTerminalDescriptionsSize) {
  // A terminal description of 70 columns and 20 lines, compiled for the test.
  fs::path source = dir_ / "narrow.ti";
  writeFile(source,
            "kavrid-narrow|a narrow terminal,\n\tcols#70, lines#20, "
            "use=xterm-256color,\n");
  std::string command =
      "tic -x -o '" + (dir_ / "terminfo").string() + "' '" + source.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "tic cannot compile a description here";
  SessionOptions o = options();
  o.environment = e2e::terminalEnvironment("kavrid-narrow");
  o.environment.push_back("TERMINFO=" + (dir_ / "terminfo").string());
  o.reportedSize = {0, 0};
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  // The title of 75 characters wraps at the 70th column.
  EXPECT_EQ(t.rowText(1), kBannerTitle.substr(0, kBannerTitle.rfind(" crew")));
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  expectModesGivenBack(t);
}

}  // namespace
}  // namespace kavrid
