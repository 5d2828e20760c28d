// The Windows edition, kavrid.exe, under Wine on a pseudo-terminal: Wine's
// console shows the console API's cells on the terminal and turns typed
// bytes into console key events. The screen is read through a terminal
// emulator, typed at as an operator would, the files compared byte for byte.
// For a break while a read waits, kavrid_break_read.exe stands in for it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/personality.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "access_text_cases.h"
#include "e2e/console_cases.h"
#include "e2e/failed_write_cases.h"
#include "e2e/rerun_cases.h"
#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "e2e/two_runs.h"
#include "e2e/zip_package.h"
#include "stop_cases.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"
#include "version.h"

namespace kavrid {
namespace {

using e2e::block;
using e2e::kBannerStart;
using e2e::kBannerTitle;
using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kOldBlock;
using e2e::kSecondPrompt;
using e2e::ScreenCell;
using e2e::SessionOptions;
using e2e::TerminalKey;
using e2e::TerminalSession;
using kavrid::testing::ByName;
using kavrid::testing::readFile;
using kavrid::testing::workedBlock;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
namespace console = e2e::console;
namespace rerun = e2e::rerun;
using namespace std::chrono_literals;

// Wine starts slowly the first time in a prefix.
constexpr auto kStartTimeout = 60s;

// A run's options with Wine's trace of the file calls on its standard error
// (set standardError to a file), which names each LockFileEx call with the
// handle it tries.
SessionOptions tracingLocks(SessionOptions o) {
  for (std::string& variable : o.environment) {
    if (variable.starts_with("WINEDEBUG=")) variable = "WINEDEBUG=-all,trace+file";
  }
  return o;
}

// The most LockFileEx calls on one handle in such a trace. A run tries a
// lock again only when another holds it (every try gives up at once), so
// more than one is a run that waits for a lock, having done nothing that
// the lock guards.
int lockTries(const fs::path& trace) {
  std::map<std::string, int> tries;
  int most = 0;
  const std::string text = readFile(trace);
  const std::string call = ":trace:file:LockFileEx ";
  for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
    const size_t handle = at + call.size();
    most = std::max(most, ++tries[text.substr(handle, text.find(' ', handle) - handle)]);
  }
  return most;
}

class WindowsEdition : public e2e::RunDirectory {
 protected:
  void SetUp() override {
    prepare(
        "; a comment\r\nNetArea NET C:\\NET\r\n"
        "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1\r\n"
        "EchoArea SECOND C:\\MAIL\\SECOND\r\n",
        kOldBlock + "\x1A");
  }
  SessionOptions options() {
    SessionOptions o = sessionOptions(KAVRID_WINE);
    o.arguments = {KAVRID_WINDOWS_BINARY};
    // Wine's own settings pass through; DISPLAY does not, so that Wine keeps
    // its console on the terminal.
    for (const char* name : {"WINEPREFIX", "WINESERVER", "WINELOADER"}) {
      if (const char* value = std::getenv(name))
        o.environment.push_back(std::string(name) + "=" + value);
    }
    o.environment.push_back("WINEDEBUG=-all");
    // Wine's loader stands at a fixed address, and each Wine process must
    // find the page of the shared user data free above it, within reach of
    // a heap placed at random: when the heap lands on it, Wine ends at once
    // with status 1, having run nothing (and, traces off, saying nothing).
    o.fixedAddresses = true;
    return o;
  }
  // A run of kavrid.exe with the options given, the standard output and
  // error in files; gives the status, and keeps the screen's text.
  int runWith(std::vector<std::string> arguments) {
    SessionOptions o = options();
    o.arguments.insert(o.arguments.end(), arguments.begin(), arguments.end());
    o.standardOutput = dir_ / "stdout.txt";
    o.standardError = dir_ / "stderr.txt";
    TerminalSession t(o);
    int status = t.waitForExit(kStartTimeout).code();
    screen_ = t.screenText();
    return status;
  }
  std::string file(const char* name) { return readFile(dir_ / name); }
  std::string screen_;
  // The blocks of SQUISH.CFG's two echo areas, numbered from `first`.
  std::string expectedBlocks(const std::string& access = "Reader", int first = 100) const {
    return workedBlock(first, access) +
           block(first + 1, access, "SECOND", "C:\\MAIL\\SECOND", "SECOND", "");
  }
  // Waits for the first question, and for Wine's console to have taken the
  // terminal's keyboard over (until then the terminal echoes what is typed,
  // and Wine drops it when it takes over).
  static bool waitForFirstQuestion(TerminalSession& t) {
    if (!t.waitForText(kFirstPrompt, kStartTimeout)) return false;
    return t.waitUntil([&] { return (t.terminalModes().c_lflag & (ICANON | ECHO)) == 0; },
                       "Wine's console to take the keyboard over", kStartTimeout);
  }
  // Answers both questions, waiting for each prompt.
  static bool answer(TerminalSession& t, const std::string& access, const std::string& number) {
    if (!waitForFirstQuestion(t)) return false;
    t.type(access + "\r");
    if (!t.waitForText(kSecondPrompt)) return false;
    t.type(number + "\r");
    return t.waitForText(kClosing);
  }
};

TEST_F(WindowsEdition, AMissingSettingsFileStopsWithStatus2) {
  fs::remove(dir_ / "kavrid.cfg");
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText("Runtime error 002 at 0001:", kStartTimeout));
  EXPECT_EQ(t.waitForExit().code(), 2);
  EXPECT_TRUE(t.rowText(1).starts_with(kBannerStart)) << t.rowText(1);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

// A run under Wine has its address space laid out without randomization
// (options()): a heap placed at random may take the page Wine needs free.
TEST_F(WindowsEdition, WineRunsWithItsAddressesLaidOutTheSameWayEachRun) {
  // The test's own process asks for the layout and gives its own back: the
  // programs it starts are those that keep it.
  const int own = ::personality(0xffffffff);
  if (own == -1 || ::personality(static_cast<unsigned long>(own) | ADDR_NO_RANDOMIZE) == -1) {
    GTEST_SKIP() << "this system does not let the address space be laid out without randomization";
  }
  ::personality(static_cast<unsigned long>(own));
  TerminalSession t(options());
  ASSERT_TRUE(waitForFirstQuestion(t));
  const std::string persona = readFile(fs::path("/proc") / std::to_string(t.pid()) / "personality");
  EXPECT_NE(std::stoul(persona, nullptr, 16) & ADDR_NO_RANDOMIZE, 0u) << persona;
  ASSERT_TRUE(answer(t, "Reader", "100"));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
}

void expectColour(const TerminalSession& t, int row, int column, int foreground) {
  ScreenCell c = t.cell(row, column);
  EXPECT_EQ(c.foreground, foreground) << "row " << row << ", column " << column << "\n"
                                      << t.screenText();
  EXPECT_FALSE(c.blink) << "row " << row << ", column " << column;
}

// The terminal colour that Wine's console shows a PC colour in.
void expectColour(const TerminalSession& t, const console::ColouredCell& cell) {
  int shown = 6;
  if (cell.colour == console::PcColour::LightGreen) shown = 10;
  if (cell.colour == console::PcColour::LightCyan) shown = 14;
  expectColour(t, cell.row, cell.column, shown);
}

TEST_F(WindowsEdition, TheBannerStandsAtItsPlacesInItsColours) {
  TerminalSession t(options());
  ASSERT_TRUE(waitForFirstQuestion(t));
  for (const console::ScreenRow& r : console::kBannerRows) {
    EXPECT_EQ(t.rowText(r.row), r.text) << "row " << r.row;
  }
  EXPECT_TRUE(t.waitForCursor(8, 44));
  for (const console::ColouredCell& cell : console::kBannerCells) expectColour(t, cell);

  ASSERT_TRUE(answer(t, "Reader", "100"));
  ASSERT_TRUE(t.waitForCursor(11, 1));
  for (const console::ScreenRow& r : console::kAnsweredRows) {
    EXPECT_EQ(t.rowText(r.row), r.text) << "row " << r.row;
  }
  for (const console::ColouredCell& cell : console::kAnsweredCells) expectColour(t, cell);
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(t.rowText(10), kClosing);  // the screen stays as it was
}

// A whole dialogue of the rows that every console edition runs, those that
// Wine holds a console on the terminal for.
class WindowsDialogue : public WindowsEdition,
                        public ::testing::WithParamInterface<console::DialogueCase> {};
TEST_P(WindowsDialogue, AppendsTheBlocksAndLeavesTheScreen) {
  const console::DialogueCase& c = GetParam();
  SessionOptions o = options();
  console::setUpSession(o, c, dir_);
  TerminalSession t(o);
  ASSERT_TRUE(answer(t, c.access, c.number));
  ASSERT_TRUE(t.waitForTextAt(c.closingRow, 1, kClosing));
  expectColour(t, {c.closingRow, 1, console::PcColour::LightCyan});
  console::expectTheRest(t, c, dir_, kOldBlock + expectedBlocks(c.stored, std::stoi(c.number)));
}
INSTANTIATE_TEST_SUITE_P(Rows, WindowsDialogue, ::testing::ValuesIn(console::dialoguesOnWine()),
                         ByName());

TEST_F(WindowsEdition, CtrlCAtTheClosingPromptIsAnOrdinaryKey) {
  TerminalSession t(options());
  ASSERT_TRUE(answer(t, "Reader", "100"));
  t.type("\x03");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(t.rowText(11), "");  // no "^C"
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + expectedBlocks());
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

TEST_F(WindowsEdition, KeysArriveAsThePcGivesThem) {
  TerminalSession t(options());
  ASSERT_TRUE(waitForFirstQuestion(t));
  t.type("junk");
  ASSERT_TRUE(t.waitForText(kFirstPrompt + "junk"));
  // Ctrl-A takes the whole line away. (Esc does the same, but on a terminal
  // Wine's console holds a lone Esc as the start of a key sequence.)
  t.type("\x01");
  ASSERT_TRUE(t.waitUntil([&] { return t.rowText(8) + " " == kFirstPrompt; }, "an empty answer"));
  t.type("Re");
  // Keys that the line editor ignores: arrows and function keys, and Ctrl-C.
  for (TerminalKey k : {TerminalKey::Up, TerminalKey::Left, TerminalKey::F1, TerminalKey::Home})
    t.press(k);
  // On a terminal Ctrl-C reaches Wine as a signal, and Wine's console drops
  // the keys still waiting for the program: they are read first.
  ASSERT_TRUE(t.waitForText(kFirstPrompt + "Re"));
  t.settle();
  t.type("\x03");
  t.type("adx");
  t.press(TerminalKey::Backspace);
  t.type("er\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Reader");
  t.type("100\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.press(TerminalKey::F1);  // one key: 0, and the scan code waits unread
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + expectedBlocks());
}

// A stop: the stop line goes to the standard output (here a file), the
// stop's words to the standard error (here the terminal: Wine keeps its
// console on the terminal only while the standard error is there), and the
// screen shows no stop line.
class WindowsStops : public WindowsEdition,
                     public ::testing::WithParamInterface<testing::stops::StopCase> {};
TEST_P(WindowsStops, PutTheLineOnTheStandardOutputAndTheWordsOnTheStandardError) {
  const testing::stops::StopCase& c = GetParam();
  c.prepare(testing::stops::StopFolder(dir_));
  SessionOptions o = options();
  o.standardOutput = dir_ / "stdout.txt";
  TerminalSession t(o);
  if (c.number != nullptr) {
    ASSERT_TRUE(waitForFirstQuestion(t));
    t.type("Reader\r");
    ASSERT_TRUE(t.waitForText(kSecondPrompt, kStartTimeout));
    t.type(std::string(c.number) + "\r");
  } else {
    ASSERT_TRUE(t.waitForText(console::kAppending, kStartTimeout));
  }
  EXPECT_TRUE(t.waitForText(c.words, kStartTimeout));
  EXPECT_EQ(t.waitForExit().code(), c.status);
  expectStopLine(readFile(dir_ / "stdout.txt"), c.status, c.unit);
  EXPECT_EQ(t.screenText().find("Runtime error"), std::string::npos);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
  EXPECT_EQ(fs::exists(dir_ / "temp.kvd"), c.scratch);
}
INSTANTIATE_TEST_SUITE_P(
    Causes, WindowsStops,
    ::testing::ValuesIn(testing::stops::stopCasesFor(testing::stops::kWindows)), ByName());

// ---- A break while a read waits ---------------------------------------------

// SQUISH.CFG a pipe that is never written to, or the console (an empty name:
// the standard input); a Ctrl-Break or the window closed comes once the read
// waits. A terminal can send neither to Wine, so kavrid_break_read.exe gives
// the event to the console's control handler on a thread of its own, as
// Windows does. A read that waited on after the break would hang the run.
struct ReadBreakCase {
  const char* name;
  bool pipe;          // SQUISH.CFG a named pipe, else the console
  const char* event;  // "break" or "close"
};
void PrintTo(const ReadBreakCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("pipe", c.pipe)("event", c.event);
}
class BreakWhileAReadWaits : public WindowsEdition,
                             public ::testing::WithParamInterface<ReadBreakCase> {};
TEST_P(BreakWhileAReadWaits, EndsTheRunAsABreak) {
  const ReadBreakCase& c = GetParam();
  SessionOptions o = options();
  o.arguments = {KAVRID_WINDOWS_BREAK_BINARY};
  o.environment.push_back(std::string("KAVRID_BREAK_EVENT=") + c.event);
  o.standardOutput = dir_ / "stdout.txt";
  std::string squish;
  if (c.pipe) {
    squish = "\\\\.\\pipe\\kavrid-" + std::to_string(::getpid()) + "-" + c.name;
    o.environment.push_back("KAVRID_BREAK_PIPE=" + squish);
  }
  writeFile(
      dir_ / "kavrid.cfg",
      "SQUISH_PATH=" + squish + "\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  TerminalSession t(o);
  ASSERT_TRUE(waitForFirstQuestion(t));
  t.type("Reader\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  t.type("100\r");
  EXPECT_EQ(t.waitForExit(kStartTimeout).code(), 255) << "-1: the read kept waiting";
  EXPECT_EQ(t.rowText(10), "^C") << t.screenText();
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");  // no stop line
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), "");
}
INSTANTIATE_TEST_SUITE_P(PipeAndConsole, BreakWhileAReadWaits,
                         ::testing::Values(ReadBreakCase{"SilentPipe_CtrlBreak", true, "break"},
                                           ReadBreakCase{"SilentPipe_WindowClosed", true, "close"},
                                           ReadBreakCase{"Console_CtrlBreak", false, "break"},
                                           ReadBreakCase{"Console_WindowClosed", false, "close"}),
                         ByName());

// ---- Shared files: the locks, as Wine keeps them between processes ----------

TEST_F(WindowsEdition, ASecondRunInTheFolderStopsWith32AndLeavesTheFirstOnesScratchFile) {
  TerminalSession first(options());
  ASSERT_TRUE(answer(first, "Reader", "100"));
  std::string scratch = readFile(dir_ / "temp.kvd");
  SessionOptions o = options();
  o.standardOutput = dir_ / "second.txt";
  TerminalSession second(o);
  ASSERT_TRUE(waitForFirstQuestion(second));
  second.type("Other\r");
  ASSERT_TRUE(second.waitForText(kSecondPrompt));
  second.type("500\r");
  EXPECT_EQ(second.waitForExit(kStartTimeout).code(), 32);
  std::string line = readFile(dir_ / "second.txt");
  EXPECT_TRUE(line.starts_with("Runtime error 032 at 0000:")) << line;
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), scratch);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + expectedBlocks());
  first.type(" ");
  EXPECT_EQ(first.waitForExit().code(), 0);
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + expectedBlocks());
}

TEST_F(WindowsEdition, TwoRunsAppendingAtOnceNeverMixTheirBlocks) {
  constexpr int kLines = 2000;
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock);
  e2e::prepareTwoRunFolders(dir_, kLines);
  SessionOptions oa = options(), ob = options();
  oa.workingDirectory = dir_ / "a";
  ob.workingDirectory = dir_ / "b";
  TerminalSession a(oa);
  TerminalSession b(ob);
  ASSERT_TRUE(waitForFirstQuestion(a));
  ASSERT_TRUE(waitForFirstQuestion(b));
  ASSERT_TRUE(e2e::runBothAtOnce(a, b, 1, 15001, 120s));
  EXPECT_EQ(a.waitForExit().code(), 0);
  EXPECT_EQ(b.waitForExit().code(), 0);
  e2e::expectWholeBlocksOfTwoRuns(readFile(dir_ / "MSGAREA.CTL"), kLines, 1, 15001);
}

// Two runs that read MSGAREA.CTL and append by what they found, started
// while the test holds a lock on the whole file (Wine takes a system lock
// for each lock of the program, so it waits for this one): each run takes
// the file's lock before it reads, so the second one reads the first one's
// blocks and appends none of them again, nor numbers a block as one of them.
// The test lets go once both runs are seen trying a lock again (lockTries):
// both wait for the test's lock, so neither can have read what the other
// appends; a run that read first and locked only at its blocks is then
// waiting at its first block.
class WindowsTwoRuns : public WindowsEdition,
                       public ::testing::WithParamInterface<e2e::ReadingRunsCase> {};
TEST_P(WindowsTwoRuns, ReadEachOthersBlocks) {
  constexpr int kLines = 3;
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock);
  e2e::prepareTwoRunFolders(dir_, kLines);
  int held = ::open((dir_ / "MSGAREA.CTL").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_SETLK, &whole), 0);
  std::vector<std::unique_ptr<TerminalSession>> runs;
  for (const char* folder : {"a", "b"}) {
    SessionOptions o = tracingLocks(options());
    o.workingDirectory = dir_ / folder;
    o.standardOutput = dir_ / folder / "stdout.txt";
    o.standardError = dir_ / folder / "stderr.txt";
    o.arguments.insert(o.arguments.end(), GetParam().options.begin(), GetParam().options.end());
    o.arguments.push_back("--access=Reader");
    runs.push_back(std::make_unique<TerminalSession>(o));
  }
  const bool bothWait = runs[0]->waitUntil(
      [&] {
        return lockTries(dir_ / "a" / "stderr.txt") > 1 && lockTries(dir_ / "b" / "stderr.txt") > 1;
      },
      "both runs waiting for the lock", kStartTimeout);
  ::close(held);
  ASSERT_TRUE(bothWait);
  for (auto& run : runs) EXPECT_EQ(run->waitForExit(kStartTimeout).code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), e2e::readingRunsFile(GetParam(), kLines));
  for (const char* folder : {"a", "b"}) EXPECT_EQ(readFile(dir_ / folder / "stdout.txt"), "");
}
INSTANTIATE_TEST_SUITE_P(Options, WindowsTwoRuns, ::testing::ValuesIn(e2e::kReadingRunsCases),
                         ByName());

// A long SQUISH.CFG with the usual limit of 1024 descriptors: while a locked
// handle on the scratch file was open, Wine kept a descriptor for every later
// open of it, and the run stopped with 4 after about 400 lines. Seven runs at
// once share the test's Wine server. A run with --new-only holds
// MSGAREA.CTL's lock across the scan, and still opens the file once.
struct LongScanCase {
  const char* name;
  int runs;
  bool newOnly = false;
};
void PrintTo(const LongScanCase& c, std::ostream* out) {
  *out << c.name;
}
class LongScanUnderADescriptorLimit : public WindowsEdition,
                                      public ::testing::WithParamInterface<LongScanCase> {};
TEST_P(LongScanUnderADescriptorLimit, EndsWith0AndEveryBlock) {
  constexpr int kLines = 2000;
  const int runs = GetParam().runs;
  e2e::prepareTwoRunFolders(dir_, kLines);
  std::vector<std::unique_ptr<TerminalSession>> sessions;
  for (int i = 0; i < runs; ++i) {
    fs::path folder = dir_ / ("run" + std::to_string(i));
    fs::create_directory(folder);
    writeFile(
        folder / "kavrid.cfg",
        "SQUISH_PATH=../SQUISH.CFG\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=" + e2e::kOrigin + "\r\n");
    writeFile(folder / "MSGAREA.CTL", kOldBlock);
    SessionOptions o = options();
    o.workingDirectory = folder;
    o.limits.push_back({RLIMIT_NOFILE, 1024});
    if (GetParam().newOnly) o.arguments.push_back("--new-only");
    sessions.push_back(std::make_unique<TerminalSession>(o));
  }
  for (auto& t : sessions) ASSERT_TRUE(waitForFirstQuestion(*t));
  for (auto& t : sessions) t->type("RunA\r");
  for (auto& t : sessions) ASSERT_TRUE(t->waitForText(kSecondPrompt));
  for (auto& t : sessions) t->type("1\r");
  for (auto& t : sessions) {
    // The closing prompt, or the run's end with a stop.
    EXPECT_TRUE(t->waitUntil(
        [&] { return t->screenText().find(kClosing) != std::string::npos || !t->running(); },
        "the closing prompt", 150s));
    t->type(" ");
  }
  std::string expected = kOldBlock;
  for (int k = 1; k <= kLines; ++k) {
    expected += block(k, "RunA", e2e::areaDescription(k), e2e::areaPath(k), e2e::areaTag(k),
                      e2e::areaAddress(k));
  }
  for (int i = 0; i < runs; ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    fs::path folder = dir_ / ("run" + std::to_string(i));
    EXPECT_EQ(sessions[i]->waitForExit().code(), 0);
    EXPECT_TRUE(readFile(folder / "MSGAREA.CTL") == expected)
        << readFile(folder / "MSGAREA.CTL").size() << " bytes, " << expected.size() << " expected";
    EXPECT_FALSE(fs::exists(folder / "temp.kvd"));
  }
}
INSTANTIATE_TEST_SUITE_P(
    OneAndSevenRuns, LongScanUnderADescriptorLimit,
    ::testing::Values(LongScanCase{"OneRun", 1}, LongScanCase{"SevenRunsOnOneWineServer", 7},
                      LongScanCase{"OneRunHoldingTheLockWithNewOnly", 1, true}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Another program's lock on MSGAREA.CTL ---------------------------------

// Another program (a BBS) holds MSGAREA.CTL open with a lock of its own,
// started before the run and kept until the test ends: kavrid_lock_holder.exe
// with the range it locks. The run has both answers given and a 3,000-line
// SQUISH.CFG; Wine's server has the usual limit of 1024 descriptors.
class ForeignLock : public WindowsEdition {
 protected:
  static constexpr int kLines = 3000;
  void SetUp() override {
    WindowsEdition::SetUp();
    e2e::prepareTwoRunFolders(dir_, kLines);
    writeFile(dir_ / "MSGAREA.CTL", kOldBlock);
  }
  // Starts the other program on its own terminal, once it holds the lock.
  bool holdLock(const char* range) {
    SessionOptions o = options();
    o.arguments = {KAVRID_WINDOWS_LOCK_HOLDER, "MSGAREA.CTL", range};
    o.limits.push_back({RLIMIT_NOFILE, 1024});
    holder_ = std::make_unique<TerminalSession>(o);
    return holder_->waitForText("held", kStartTimeout);
  }
  SessionOptions run(const std::vector<std::string>& given = {"--first=1"}) {
    SessionOptions o = options();
    o.arguments.push_back("--access=RunA");
    o.arguments.insert(o.arguments.end(), given.begin(), given.end());
    o.standardOutput = dir_ / "stdout.txt";
    o.standardError = dir_ / "stderr.txt";
    o.limits.push_back({RLIMIT_NOFILE, 1024});
    return o;
  }
  std::unique_ptr<TerminalSession> holder_;
};

// A lock behind the end of the data, which binds no run: under Wine every
// handle of the file closed meanwhile keeps its descriptor in Wine's server
// while the lock lasts, so that a run that opened and closed MSGAREA.CTL for
// each block would stop with 4, "too many open files", after about 810
// blocks (and no Wine program would start until the lock went). The blocks
// go through one handle: every block, and 0.
TEST_F(ForeignLock, BehindTheDataLeavesEveryBlockToTheRun) {
  ASSERT_TRUE(holdLock("tail"));
  TerminalSession t(run());
  EXPECT_EQ(t.waitForExit(150s).code(), 0) << readFile(dir_ / "stderr.txt");
  std::string expected = kOldBlock;
  for (int k = 1; k <= kLines; ++k) {
    expected += block(k, "RunA", e2e::areaDescription(k), e2e::areaPath(k), e2e::areaTag(k),
                      e2e::areaAddress(k));
  }
  const std::string got = readFile(dir_ / "MSGAREA.CTL");
  EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " expected";
  EXPECT_EQ(readFile(dir_ / "stderr.txt"), "");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

// A lock over every byte that could be appended, the one that other runs
// take among them: the run waits for it, on one handle however long it
// waits, and a break (Ctrl-C, the run has no dialogue) ends the wait: 255,
// nothing appended. The break comes once the run has tried the lock more
// times than Wine's server has descriptors, so a wait that kept one for
// each try would have stopped with 4 by then. A run that reads MSGAREA.CTL
// waits before it reads the file and before it makes its scratch file; the
// preview waits as that run does.
struct ForeignLockBreakCase {
  const char* name;
  std::vector<std::string> options;
  bool beforeTheScratchFile;
};
void PrintTo(const ForeignLockBreakCase& c, std::ostream* out) {
  std::string options;
  for (const std::string& option : c.options) options += option + " ";
  kavrid::testing::printRow(out, c.name)("options", options);
}
class ForeignLockBreak : public ForeignLock,
                         public ::testing::WithParamInterface<ForeignLockBreakCase> {};
TEST_P(ForeignLockBreak, OverWhatWouldBeAppendedIsWaitedForUntilABreak) {
  ASSERT_TRUE(holdLock("past-end"));
  TerminalSession t(tracingLocks(run(GetParam().options)));
  ASSERT_TRUE(t.waitUntil([&] { return lockTries(dir_ / "stderr.txt") > 1100 || !t.running(); },
                          "1,100 tries of the lock", 120s));
  ASSERT_TRUE(t.running()) << readFile(dir_ / "stderr.txt").substr(0, 2000);
  t.type("\x03");
  EXPECT_EQ(t.waitForExit(kStartTimeout).code(), 255);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock);
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");
  if (GetParam().beforeTheScratchFile) {
    EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  }
}
INSTANTIATE_TEST_SUITE_P(
    Runs, ForeignLockBreak,
    ::testing::Values(
        ForeignLockBreakCase{"WithoutOptions", {"--first=1"}, false},
        ForeignLockBreakCase{"NewOnlyAndFirstNext", {"--new-only", "--first=next"}, true},
        ForeignLockBreakCase{"PreviewOfFirstNext", {"--first=next", "--dry-run"}, true}),
    ByName());

// SIGQUIT sent to the program: Wine ends the thread it lands on with status
// 0, which must not end the run so at once, having done nothing. (The
// terminal's quit key sends it to Wine's console too, which is Wine's own:
// docs/windows.md.)
TEST_F(WindowsEdition, SigquitNeverEndsAnUnfinishedRunWith0) {
  SessionOptions o = options();
  o.standardOutput = dir_ / "stdout.txt";
  TerminalSession t(o);
  ASSERT_TRUE(waitForFirstQuestion(t));
  t.type("Rea");
  ASSERT_TRUE(t.waitForText(kFirstPrompt + "Rea"));
  t.sendSignal(SIGQUIT);
  t.settle(500ms);
  if (!t.running()) {
    // The signal ended the run's own thread: the run ends as a break.
    EXPECT_EQ(t.waitForExit().code(), 255);
    EXPECT_TRUE(t.waitForText("^C")) << t.screenText();
    EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
    return;
  }
  // It ended the thread that waits for the run: the run goes on, the
  // dialogue still takes keys, and the run ends whole.
  t.type("der\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  t.type("100\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + expectedBlocks());
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

// The same without the dialogue (both answers given): SIGQUIT once the scan
// has begun to append. It never ends the run with 0 at once, blocks missing
// and the scratch file left: either the run goes on and ends whole with 0, or
// it ends as a break with 255.
TEST_F(WindowsEdition, SigquitNeverEndsAnUnfinishedRunWithoutTheDialogueWith0) {
  constexpr int kLines = 3000;
  e2e::prepareTwoRunFolders(dir_, kLines);
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock);
  SessionOptions o = options();
  o.arguments.insert(o.arguments.end(), {"--access=RunA", "--first=1"});
  o.standardOutput = dir_ / "stdout.txt";
  TerminalSession t(o);
  ASSERT_TRUE(t.waitUntil([&] { return readFile(dir_ / "MSGAREA.CTL").size() > kOldBlock.size(); },
                          "the first block", kStartTimeout));
  t.sendSignal(SIGQUIT);
  const int status = t.waitForExit(150s).code();
  std::string expected = kOldBlock;
  std::vector<size_t> blockEnds = {expected.size()};
  for (int k = 1; k <= kLines; ++k) {
    expected += block(k, "RunA", e2e::areaDescription(k), e2e::areaPath(k), e2e::areaTag(k),
                      e2e::areaAddress(k));
    blockEnds.push_back(expected.size());
  }
  const std::string got = readFile(dir_ / "MSGAREA.CTL");
  if (status == 0) {
    EXPECT_TRUE(got == expected) << "status 0 with " << got.size() << " bytes of "
                                 << expected.size();
    EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  } else {
    EXPECT_EQ(status, 255);
    // Ended as a break: the first blocks, each whole, and no part of the next.
    EXPECT_TRUE(expected.starts_with(got)) << got.size() << " bytes";
    EXPECT_NE(std::find(blockEnds.begin(), blockEnds.end(), got.size()), blockEnds.end())
        << got.size() << " bytes end inside a block";
  }
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");
}

// ---- SQUISH.CFG read from the console ---------------------------------------

// SQUISH.CFG read from the console (an empty name, the standard input on the
// console): its lines are typed at the console and echoed, and a Ctrl-C
// meanwhile is the break, never the byte 3 in the data. (Named CON, Wine
// echoes nothing: docs/windows.md.)
struct ConsoleSquishCase {
  const char* name;
  const char* squishPath;  // empty: the standard input on the console
  bool ctrlC;              // Ctrl-C after the first line, else a second line
};
void PrintTo(const ConsoleSquishCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("squishPath", c.squishPath)("ctrlC", c.ctrlC);
}
class SquishCfgFromTheConsole : public WindowsEdition,
                                public ::testing::WithParamInterface<ConsoleSquishCase> {};
TEST_P(SquishCfgFromTheConsole, IsReadAsLines) {
  const ConsoleSquishCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", std::string("SQUISH_PATH=") + c.squishPath +
                                     "\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=" + e2e::kOrigin +
                                     "\r\n");
  SessionOptions o = options();
  o.standardOutput = dir_ / "stdout.txt";
  TerminalSession t(o);
  ASSERT_TRUE(waitForFirstQuestion(t));
  t.type("Reader\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  t.type("100\r");
  t.settle(300ms);
  t.type("EchoArea ONE C:\\ONE\r");
  ASSERT_TRUE(t.waitForText("EchoArea ONE C:\\ONE")) << "not echoed";
  const std::string first = block(100, "Reader", "ONE", "C:\\ONE", "ONE", "");
  if (c.ctrlC) {
    t.settle(300ms);  // the read of the next line waits
    t.type("\x03");
    EXPECT_EQ(t.waitForExit().code(), 255);
    EXPECT_TRUE(t.waitForText("^C")) << t.screenText();
    // The first line's block waits for the look at the next line, which the
    // break broke off: whole blocks only, here none.
    EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
    return;
  }
  t.type("EchoArea TWO C:\\TWO\r");
  ASSERT_TRUE(t.waitForText("EchoArea TWO C:\\TWO"));
  // Wine's console gives a Ctrl-Z typed at a line's start as an empty line
  // (docs/windows.md), so the end of the data cannot be typed here; a block
  // is appended once the next line has been read.
  t.type("; more\r");
  ASSERT_TRUE(t.waitUntil(
      [&] {
        return readFile(dir_ / "MSGAREA.CTL") ==
               kOldBlock + first + block(101, "Reader", "TWO", "C:\\TWO", "TWO", "");
      },
      "the second block"));
}
INSTANTIATE_TEST_SUITE_P(
    ConAndStandardInput, SquishCfgFromTheConsole,
    ::testing::Values(ConsoleSquishCase{"StandardInput_LinesEchoed", "", false},
                      ConsoleSquishCase{"StandardInput_CtrlCBreaks", "", true}),
    ByName());

// ---- Windows' device names as MSGAREA.CTL ------------------------------------

// CON, the console's screen, refuses an open for reading and writing, which
// would stop the run with "Runtime error 087". Opened for writing only, as DOS
// opens a device, its blocks show on the console, and the closing prompt
// follows them. CONOUT$, the screen by its own name, takes them the same way.
class BlocksToTheScreen : public WindowsEdition,
                          public ::testing::WithParamInterface<const char*> {};
TEST_P(BlocksToTheScreen, ShowOnTheConsoleAndTheClosingPromptFollowsThem) {
  writeFile(dir_ / "kavrid.cfg", std::string("SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=") +
                                     GetParam() + "\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  SessionOptions o = options();
  o.rows = 40;  // both blocks and the prompt below the dialogue, no scroll
  o.standardOutput = dir_ / "stdout.txt";
  TerminalSession t(o);
  ASSERT_TRUE(answer(t, "Reader", "100"));
  ASSERT_TRUE(t.waitForCursor(29, 1)) << t.screenText();
  EXPECT_EQ(t.rowText(10), "MsgArea 100") << t.screenText();
  EXPECT_EQ(t.rowText(11), "    Acs   Reader");
  EXPECT_EQ(t.rowText(19), "MsgArea 101");
  EXPECT_EQ(t.rowText(26), "End MsgArea");
  EXPECT_EQ(t.rowText(28), kClosing);
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  EXPECT_EQ(t.rowText(19), "MsgArea 101");  // the blocks stay on the screen
}
INSTANTIATE_TEST_SUITE_P(ConAndConout, BlocksToTheScreen, ::testing::Values("CON", "CONOUT$"),
                         [](const auto& p) {
                           return std::string(p.param) == "CON" ? "Con" : "Conout";
                         });

// The console's two halves named as files: the keyboard (CONIN$) cannot be
// written and the screen (CONOUT$) cannot be read, so neither serves as CON
// does: the run stops with 5, and the words name the device (not with 6,
// "invalid handle", at the first write or read).
struct ConsoleHalfCase {
  const char* name;
  const char* squishPath;
  const char* msgAreaPath;
  const char* words;   // on the standard error, here the terminal
  const char* option;  // names the file, with both answers given; nullptr:
                       // the answers are typed
};
void PrintTo(const ConsoleHalfCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("squishPath", c.squishPath)("msgAreaPath", c.msgAreaPath)(
      "option", c.option != nullptr ? c.option : "");
}
class AConsoleHalfAsAFile : public WindowsEdition,
                            public ::testing::WithParamInterface<ConsoleHalfCase> {};
TEST_P(AConsoleHalfAsAFile, IsRefusedWith5AndNamed) {
  const ConsoleHalfCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", std::string("SQUISH_PATH=") + c.squishPath + "\r\nMSGAREA_CTL=" +
                                     c.msgAreaPath + "\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  SessionOptions o = options();
  o.columns = 132;  // the words on one row
  o.standardOutput = dir_ / "stdout.txt";
  if (c.option != nullptr)
    o.arguments.insert(o.arguments.end(), {"--access=Reader", "--first=100", c.option});
  TerminalSession t(o);
  if (c.option == nullptr) {
    ASSERT_TRUE(waitForFirstQuestion(t));
    t.type("Reader\r");
    ASSERT_TRUE(t.waitForText(kSecondPrompt));
    t.type("100\r");
  }
  EXPECT_TRUE(t.waitForText(c.words, kStartTimeout)) << t.screenText();
  EXPECT_EQ(t.waitForExit().code(), 5);
  EXPECT_TRUE(readFile(dir_ / "stdout.txt").starts_with("Runtime error 005 at "));
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
}
INSTANTIATE_TEST_SUITE_P(
    KeyboardAndScreen, AConsoleHalfAsAFile,
    ::testing::Values(
        ConsoleHalfCase{"ConinAsMsgAreaCtl", "SQUISH.CFG", "CONIN$",
                        "kavrid: MSGAREA.CTL \"CONIN$\": access denied (the console's keyboard, "
                        "which cannot be written)",
                        nullptr},
        ConsoleHalfCase{"ConoutAsSquishCfg", "CONOUT$", "MSGAREA.CTL",
                        "kavrid: SQUISH.CFG \"CONOUT$\": access denied (the console's screen, "
                        "which cannot be read)",
                        nullptr},
        ConsoleHalfCase{"ConoutAsTheSettingsFile", "SQUISH.CFG", "MSGAREA.CTL",
                        "kavrid: the settings file \"CONOUT$\": access denied (the console's "
                        "screen, which cannot be read)",
                        "--config=CONOUT$"},
        ConsoleHalfCase{"ConinAsTheReport", "SQUISH.CFG", "MSGAREA.CTL",
                        "kavrid: the report \"CONIN$\": access denied (the console's keyboard, "
                        "which cannot be written)",
                        "--report=CONIN$"}),
    ByName());

// The blocks written to the standard output (MSGAREA_CTL=, both answers
// given) while it is a pipe whose reader goes once the first bytes have
// come: a write fault, 160, as in the other editions (not 162, general
// failure).
TEST_F(WindowsEdition, APipeWhoseReaderHasGoneIsAWriteFault) {
  constexpr int kLines = 3000;  // far more than the pipe holds
  e2e::prepareTwoRunFolders(dir_, kLines);
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  const fs::path fifo = dir_ / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(::fcntl(reader, F_SETFL, 0),
            0);  // the read below waits; the program inherits no reader
  SessionOptions o = options();
  o.arguments.insert(o.arguments.end(), {"--access=Reader", "--first=1"});
  o.standardOutput = fifo;
  o.standardError = dir_ / "stderr.txt";
  TerminalSession t(o);
  // Until the program has opened its end, a read finds no writer and gives 0.
  pollfd ready{reader, POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 60000), 1);
  char first[10];
  EXPECT_EQ(::read(reader, first, sizeof first), static_cast<ssize_t>(sizeof first));
  EXPECT_EQ(std::string(first, sizeof first), "MsgArea 1\r");
  ::close(reader);
  EXPECT_EQ(t.waitForExit(kStartTimeout).code(), 160);
  EXPECT_EQ(readFile(dir_ / "stderr.txt"),
            "kavrid: MSGAREA.CTL (the standard output): write fault\r\n");
}

// NUL, also with an extension, takes the blocks and keeps none, as on DOS.
TEST_F(WindowsEdition, BlocksToNulGoNowhere) {
  for (const char* device : {"NUL", "nul.txt"}) {
    SCOPED_TRACE(device);
    writeFile(dir_ / "kavrid.cfg", std::string("SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=") + device +
                                       "\r\nORIGIN=" + e2e::kOrigin + "\r\n");
    TerminalSession t(options());
    ASSERT_TRUE(answer(t, "Reader", "100"));
    EXPECT_EQ(t.rowText(10), kClosing);
    t.type("x");
    EXPECT_EQ(t.waitForExit().code(), 0);
    EXPECT_FALSE(fs::exists(dir_ / device));
    EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  }
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");
}

TEST_F(WindowsEdition, VersionAndAWrongArgumentAreAnsweredBeforeAnythingElse) {
  for (auto [argument, status] : {std::pair{"--version", 0}, std::pair{"--what", 64}}) {
    SessionOptions o = options();
    o.arguments.push_back(argument);
    o.standardOutput = dir_ / "stdout.txt";
    o.standardError = dir_ / "stderr.txt";
    TerminalSession t(o);
    EXPECT_EQ(t.waitForExit(kStartTimeout).code(), status) << argument;
    // Texts for the operator end their lines in CR LF, as on this system.
    EXPECT_EQ(readFile(dir_ / "stdout.txt"), status == 0 ? "kavrid " KAVRID_VERSION "\r\n" : "")
        << argument;
    std::string err = readFile(dir_ / "stderr.txt");
    EXPECT_EQ(err.starts_with("kavrid: "), status != 0) << argument;
    if (status != 0) {
      EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
      EXPECT_TRUE(err.ends_with("\r\n")) << err;
    }
    EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock + "\x1A");  // never opened
  }
}

// The rows of the failed writes (e2e/failed_write_cases.h) on the Windows
// edition under Wine.
using e2e::FailedWriteCase;
class WindowsFailedWrite : public WindowsEdition,
                           public ::testing::WithParamInterface<FailedWriteCase> {};
TEST_P(WindowsFailedWrite, EndsWithItsCode) {
  const FailedWriteCase& c = GetParam();
  SessionOptions o = options();
  o.arguments.insert(o.arguments.end(), c.arguments.begin(), c.arguments.end());
  e2e::makeStreamFail(o, c, dir_ / "other.txt");
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit(kStartTimeout).code(), c.status);
  EXPECT_EQ(file("MSGAREA.CTL"),
            c.blockWritten ? kOldBlock + expectedBlocks() : kOldBlock + "\x1A");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(HelpVersionReport, WindowsFailedWrite,
                         ::testing::ValuesIn(e2e::failedWritesFor(false)), ByName());

// ---- The operator's options -----------------------------------------------------

TEST_F(WindowsEdition, TheAnswersGivenAsOptionsRunWithoutTheDialogue) {
  EXPECT_EQ(runWith({"--access=Reader", "--first", "100"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + expectedBlocks());
  EXPECT_EQ(screen_.find("Zelmorin"), std::string::npos) << screen_;
  EXPECT_EQ(file("stdout.txt"), "");
  EXPECT_EQ(file("stderr.txt"), "");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

TEST_F(WindowsEdition, ASecondMonthlyRunWithNewOnlyAppendsNothing) {
  const std::vector<std::string> monthly = {"--new-only", "--first=next", "--access=Reader"};
  ASSERT_EQ(runWith(monthly), 0);
  const std::string once = kOldBlock + workedBlock(2, "Reader") +
                           block(3, "Reader", "SECOND", "C:\\MAIL\\SECOND", "SECOND", "");
  ASSERT_EQ(file("MSGAREA.CTL"), once);
  EXPECT_EQ(runWith(monthly), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), once);
}

TEST_F(WindowsEdition, ADryRunPrintsWhatTheRealRunAppends) {
  ASSERT_EQ(runWith({"--dry-run", "--access=Reader", "--first=100"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "\x1A");
  EXPECT_EQ(file("stdout.txt"), expectedBlocks());
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

// ---- The monthly re-run: what MSGAREA.CTL holds, and what a run finds again --------

class WindowsHeldAreas : public WindowsEdition,
                         public ::testing::WithParamInterface<rerun::HeldCase> {};
TEST_P(WindowsHeldAreas, AreReadFromEveryByteAndNumberedWithoutWrapping) {
  const rerun::HeldCase& c = GetParam();
  writeFile(dir_ / "SQUISH.CFG", c.squish);
  writeFile(dir_ / "MSGAREA.CTL", c.msgArea);
  if (c.scratchBefore) writeFile(dir_ / "temp.kvd", *c.scratchBefore);
  EXPECT_EQ(runWith(rerun::words(c.arguments)), c.status) << file("stderr.txt");
  EXPECT_EQ(file("MSGAREA.CTL"), c.after);
  if (!c.told.empty()) {
    EXPECT_TRUE(rerun::holdsLine(file("stderr.txt"), c.told, "\r\n")) << file("stderr.txt");
  }
  EXPECT_EQ(fs::exists(dir_ / "temp.kvd"), c.scratchLeft);
  if (c.scratchLeft && c.scratchBefore) {
    EXPECT_EQ(file("temp.kvd"), *c.scratchBefore);
  }
}
INSTANTIATE_TEST_SUITE_P(Rows, WindowsHeldAreas, ::testing::ValuesIn(rerun::heldCases()), ByName());

class WindowsFoundAgain : public WindowsEdition,
                          public ::testing::WithParamInterface<rerun::FormCase> {};
TEST_P(WindowsFoundAgain, ByTheNextMonthlyRunWhichAppendsOnlyTheNewArea) {
  const rerun::FormCase& c = GetParam();
  writeFile(dir_ / "SQUISH.CFG", c.line);
  writeFile(dir_ / "MSGAREA.CTL", c.msgArea);
  ASSERT_EQ(runWith(rerun::words(c.options + " --access=R --first=7")), 0) << file("stderr.txt");
  const std::string written = file("MSGAREA.CTL");
  ASSERT_NE(written.find("MsgArea 7\r\n"), std::string::npos) << written;
  writeFile(dir_ / "SQUISH.CFG",
            (c.lineAgain.empty() ? c.line : c.lineAgain) + rerun::areaLine("NEXT.AREA"));
  EXPECT_EQ(runWith(rerun::words(c.options + " --new-only --first=next --access=R")), 0)
      << file("stderr.txt");
  EXPECT_EQ(file("MSGAREA.CTL"), written + rerun::areaBlock(8, "NEXT.AREA"));
}
INSTANTIATE_TEST_SUITE_P(Forms, WindowsFoundAgain, ::testing::ValuesIn(rerun::formCases()),
                         ByName());

// A device as MSGAREA.CTL holds no tags and no numbers: the reading before
// the scan opens it without waiting and reads nothing from it.
class WindowsDeviceHeld : public WindowsEdition,
                          public ::testing::WithParamInterface<const char*> {};
TEST_P(WindowsDeviceHeld, HoldsNothing) {
  const std::string device = GetParam();
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=" + device + "\r\nORIGIN=x\r\n");
  writeFile(dir_ / "SQUISH.CFG", "; no areas\r\n");
  EXPECT_EQ(runWith({"--report", "--new-only", "--first=next", "--access=R"}), 0)
      << file("stderr.txt");
  EXPECT_TRUE(rerun::holdsLine(
      file("stderr.txt"), device + ": not a regular file: read as holding no tags and no numbers",
      "\r\n"))
      << file("stderr.txt");
}
INSTANTIATE_TEST_SUITE_P(Names, WindowsDeviceHeld, ::testing::Values("NUL", "CON"),
                         [](const auto& row) { return std::string(row.param); });
// --report=FILE appends the report in CR LF lines behind its dated head
// (the local time with its offset from UTC); an end mark in the file stays.
TEST_F(WindowsEdition, ReportToAFileAppendsCrLfLinesBehindADatedHead) {
  writeFile(dir_ / "kavrid.log", "older\r\n\x1A");
  ASSERT_EQ(runWith({"--access=Reader", "--first=100", "--report=kavrid.log"}), 0);
  EXPECT_EQ(file("stderr.txt"), "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + expectedBlocks());
  const std::string log = file("kavrid.log");
  ASSERT_TRUE(log.starts_with("older\r\n\x1A")) << log;
  const std::string kept = log.substr(8);
  const size_t headEnd = kept.find("\r\n");
  ASSERT_NE(headEnd, std::string::npos) << log;
  EXPECT_TRUE(std::regex_match(kept.substr(0, headEnd),
                               std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                          "[+-][0-9]{2}:[0-9]{2} kavrid --access=Reader "
                                          "--first=100 --report=kavrid\\.log")))
      << log;
  const std::string at = std::to_string(kOldBlock.size());
  EXPECT_EQ(kept.substr(headEnd + 2),
            "SQUISH.CFG:4: the block of area 101 (\"SECOND\") has no address: no \"-p\" behind "
            "the description\r\n"
            "SQUISH.CFG:4: 4 lines read\r\n"
            "MSGAREA.CTL: 1 byte cut from byte " +
                at +
                " on: an end mark and what followed it\r\n"
                "MSGAREA.CTL: 2 blocks appended, areas 100 to 101, from byte " +
                at + ": cutting the file to " + at +
                " bytes gives it back without the 1 byte cut\r\n");
}

TEST_F(WindowsEdition, AUsageErrorIsOneLineWith64AndSlashQuestionMarkIsTheHelp) {
  EXPECT_EQ(runWith({"--first=5"}), 64);
  EXPECT_EQ(file("stderr.txt"),
            "kavrid: --access and --first are given together or not at all; usage: kavrid "
            "[--access=TEXT --first=NUMBER|next] [--new-only] [--dry-run] "
            "[--report[=FILE] [--verbose]] [--tabs] [--config=FILE] | --help | --version\r\n");
  EXPECT_EQ(file("stdout.txt"), "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "\x1A");
  ASSERT_EQ(runWith({"/?"}), 0);
  const std::string help = file("stdout.txt");
  EXPECT_TRUE(help.starts_with("Usage: kavrid [OPTION]...\r\n")) << help;
  for (size_t i = help.find('\n'); i != std::string::npos; i = help.find('\n', i + 1)) {
    EXPECT_EQ(help[i - 1], '\r') << "a line without its CR: " << help;
  }
}

// A tab in front of the blank that ends the path gives the line no block
// and no number; --tabs gives it its right block.
TEST_F(WindowsEdition, ATabBetweenTheItemsGivesNoBlockAndWithTabsItsOwn) {
  const std::string squish = readFile(dir_ / "SQUISH.CFG");
  writeFile(dir_ / "SQUISH.CFG",
            "EchoArea TEST.GENERAL\tC:\\MAIL\\GEN -$ \"G\" -p9:999/1\r\n" + squish);
  EXPECT_EQ(runWith({"--access=Reader", "--first=100"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + expectedBlocks());
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock);
  EXPECT_EQ(runWith({"--tabs", "--access=Reader", "--first=99"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"),
            kOldBlock + block(99, "Reader", "G", "C:\\MAIL\\GEN", "TEST.GENERAL", "9:999/1") +
                expectedBlocks());
}

// An access text with a byte below 32 is a usage error here too, named
// escaped; an empty one is the empty answer.
class WindowsAccessText : public WindowsEdition,
                          public ::testing::WithParamInterface<testing::AccessTextCase> {};
TEST_P(WindowsAccessText, WithAControlByteIsAUsageError) {
  EXPECT_EQ(runWith({"--access=" + std::string(GetParam().text), "--first=1"}), 64);
  const std::string err = file("stderr.txt");
  EXPECT_TRUE(err.starts_with("kavrid: " + std::string(GetParam().problem) + "; usage: kavrid ["))
      << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(file("stdout.txt"), "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "\x1A");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(ControlBytes, WindowsAccessText,
                         ::testing::ValuesIn(testing::kControlBytesInAccess), ByName());

// The arguments as the system holds them, in UTF-16: the access text goes
// straight to code page 866, and a character that code page 866 lacks is a
// usage error. Taken through the ANSI code page (1252 here) with its
// best fit, Cyrillic would be stored as question marks and the Latin ones
// with their accents dropped ("Cafe", "Lodz"), all with status 0.
struct WideAccessCase {
  const char* name;
  const char* access;  // as typed, UTF-8 on this side
  const char* cp866;   // the Acs bytes in MSGAREA.CTL; nullptr: a usage error
};
void PrintTo(const WideAccessCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("access", c.access);
}
class WindowsWideAccess : public WindowsEdition,
                          public ::testing::WithParamInterface<WideAccessCase> {};
TEST_P(WindowsWideAccess, GoesStraightToCp866) {
  const WideAccessCase& c = GetParam();
  const int status = runWith({std::string("--access=") + c.access, "--first=100"});
  if (c.cp866 == nullptr) {
    EXPECT_EQ(status, 64);
    EXPECT_NE(file("stderr.txt").find(": a character that code page 866 lacks"), std::string::npos)
        << file("stderr.txt");
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "\x1A");
    return;
  }
  EXPECT_EQ(status, 0) << file("stderr.txt");
  EXPECT_EQ(file("MSGAREA.CTL"),
            kOldBlock + workedBlock(100, c.cp866) +
                block(101, c.cp866, "SECOND", "C:\\MAIL\\SECOND", "SECOND", ""));
}
INSTANTIATE_TEST_SUITE_P(
    Rows, WindowsWideAccess,
    ::testing::Values(WideAccessCase{"Cyrillic", "Читатель", "\x97\xa8\xe2\xa0\xe2\xa5\xab\xec"},
                      WideAccessCase{"BoxDrawing", "═Sysop═", "\xcdSysop\xcd"},
                      WideAccessCase{"AnAccentCp866Lacks", "Café", nullptr},
                      WideAccessCase{"PolishLettersCp866Lacks", "Łódź", nullptr},
                      WideAccessCase{"OutsideTheBasicPlane", "R\U0001F600", nullptr}),
    ByName());

// Full-width digits are no digits: the number stops the run with 106, as in
// the other editions. Taken through the ANSI code page they would become
// "10", and area 10 would be appended.
TEST_F(WindowsEdition, FullWidthDigitsAreNoNumber) {
  EXPECT_EQ(runWith({"--access=Reader", "--first=１０"}), 106);
  expectStopLine(file("stdout.txt"), 106, "0000");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "\x1A");
}

// The files that options name are opened by their UTF-16 names: a settings
// file and a report named in Cyrillic, which the ANSI code page lacks (by
// their ANSI names they would be looked for as question marks: not found).
TEST_F(WindowsEdition, FilesNamedByOptionsAreOpenedByTheirOwnNames) {
  fs::rename(dir_ / "kavrid.cfg", dir_ / "настройки.cfg");
  EXPECT_EQ(
      runWith({"--config=настройки.cfg", "--access=Reader", "--first=100", "--report=отчёт.log"}),
      0)
      << file("stderr.txt");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + expectedBlocks());
  EXPECT_NE(readFile(dir_ / "отчёт.log").find("2 blocks appended"), std::string::npos);
  EXPECT_EQ(file("stderr.txt"), "");
}

TEST_F(WindowsEdition, AnEmptyAccessTextIsTheEmptyAnswer) {
  EXPECT_EQ(runWith({"--access=", "--first=100"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + workedBlock(100, "") +
                                     block(101, "", "SECOND", "C:\\MAIL\\SECOND", "SECOND", ""));
  EXPECT_EQ(file("stderr.txt"), "");
}

// A standard stream as one of the files (an empty name in the settings)
// while it is redirected from or to a Unix file: Wine cannot tell such a
// handle's identity (GetFileInformationByHandle fails), which is no reason to
// stop (with 6, "invalid handle", before the scan); it only cannot be the
// scratch file.
struct StandardStreamCase {
  const char* name;
  bool squishFromInput;  // SQUISH_PATH= with SQUISH.CFG as the standard input
                         // (else MSGAREA_CTL= with the standard output a file)
};
void PrintTo(const StandardStreamCase& c, std::ostream* out) {
  kavrid::testing::printRow(out, c.name)("squishFromInput", c.squishFromInput);
}
class AStandardStreamAsAFile : public WindowsEdition,
                               public ::testing::WithParamInterface<StandardStreamCase> {};
TEST_P(AStandardStreamAsAFile, IsReadOrWrittenThoughItsIdentityIsUnknown) {
  const StandardStreamCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg",
            std::string(c.squishFromInput ? "SQUISH_PATH=\r\nMSGAREA_CTL=MSGAREA.CTL"
                                          : "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=") +
                "\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  SessionOptions o = options();
  o.arguments.insert(o.arguments.end(), {"--access=Reader", "--first=100"});
  if (c.squishFromInput) o.standardInput = dir_ / "SQUISH.CFG";
  o.standardOutput = dir_ / "stdout.txt";
  o.standardError = dir_ / "stderr.txt";
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit(kStartTimeout).code(), 0) << readFile(dir_ / "stderr.txt");
  EXPECT_EQ(readFile(dir_ / "stderr.txt"), "");
  if (c.squishFromInput) {
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + expectedBlocks());
    EXPECT_EQ(file("stdout.txt"), "");
  } else {
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "\x1A");
    EXPECT_EQ(file("stdout.txt"), expectedBlocks());
  }
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(InputAndOutput, AStandardStreamAsAFile,
                         ::testing::Values(StandardStreamCase{"SquishCfgAsTheStandardInput", true},
                                           StandardStreamCase{"MsgAreaCtlAsTheStandardOutput",
                                                              false}),
                         ByName());

// The zip of make windows-package: kavrid.exe, the manual, the sample
// settings and the licence, text files with CR LF.
TEST_F(WindowsEdition, ItsZipHoldsTheProgramTheManualTheSettingsAndTheLicence) {
  EXPECT_EQ(e2e::zipNames(KAVRID_WINDOWS_PACKAGE, dir_),
            (std::vector<std::string>{"kavrid.exe", "kavrid.txt", "kavrid.cfg", "LICENSE.txt"}));
  fs::path u = dir_ / "unpacked";
  ASSERT_TRUE(e2e::unpack(KAVRID_WINDOWS_PACKAGE, u));
  EXPECT_EQ(readFile(u / "kavrid.exe").substr(0, 2), "MZ");
  for (const char* text : {"kavrid.txt", "kavrid.cfg", "LICENSE.txt"}) {
    EXPECT_TRUE(e2e::linesEndInCrLf(readFile(u / text))) << text;
  }
  const std::string manual = readFile(u / "kavrid.txt");
  EXPECT_TRUE(manual.starts_with("kavrid " KAVRID_VERSION " for the Windows console\r\n"))
      << manual.substr(0, 80);
  for (const char* part : {"\r\nTHE SETTINGS FILE\r\n", "\r\nEXIT STATUS\r\n"}) {
    EXPECT_NE(manual.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(readFile(u / "kavrid.cfg"),
            testing::settingsNaming("C:\\SQUISH\\SQUISH.CFG", "C:\\BBS\\MSGAREA.CTL"));
  EXPECT_EQ(readFile(u / "LICENSE.txt").substr(0, 13), "MIT License\r\n");
}

// The versions that a program's header asks of Windows: the subsystem's,
// which the loader checks, and the system's.
struct PeVersions {
  bool read = false;  // the file is a PE image with an optional header
  int subsystemMajor = 0, subsystemMinor = 0, systemMajor = 0, systemMinor = 0;
};
PeVersions peVersions(const std::string& image) {
  PeVersions v;
  auto word = [&](size_t at) {
    return static_cast<int>(static_cast<unsigned char>(image[at]) |
                            static_cast<unsigned char>(image[at + 1]) << 8);
  };
  if (image.size() < 0x40 || image.compare(0, 2, "MZ") != 0) return v;
  const size_t pe = static_cast<size_t>(word(0x3C)) | static_cast<size_t>(word(0x3E)) << 16;
  // The signature, the 20 bytes of the file header, then the optional header,
  // which holds the system version at 40 and the subsystem version at 48.
  const size_t optional = pe + 4 + 20;
  if (image.size() < optional + 52 || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return v;
  v.read = true;
  v.systemMajor = word(optional + 40);
  v.systemMinor = word(optional + 42);
  v.subsystemMajor = word(optional + 48);
  v.subsystemMinor = word(optional + 50);
  return v;
}

// kavrid.exe imports calls that came with Windows 6.0 (CancelSynchronousIo,
// SetFileInformationByHandle, the SRW locks): its header asks for that
// version, as the zip's manual says: one that asked for 5.2 would be offered
// to a Windows on which it fails to load.
TEST_F(WindowsEdition, ItsHeaderAsksForTheWindowsThatItsCallsCameWith) {
  fs::path u = dir_ / "unpacked";
  ASSERT_TRUE(e2e::unpack(KAVRID_WINDOWS_PACKAGE, u));
  for (const fs::path& exe : {fs::path(KAVRID_WINDOWS_BINARY), u / "kavrid.exe"}) {
    SCOPED_TRACE(exe.string());
    PeVersions v = peVersions(readFile(exe));
    ASSERT_TRUE(v.read);
    EXPECT_EQ(v.subsystemMajor, 6);
    EXPECT_EQ(v.subsystemMinor, 0);
    EXPECT_EQ(v.systemMajor, 6);
    EXPECT_EQ(v.systemMinor, 0);
  }
  const std::string manual = readFile(u / "kavrid.txt");
  EXPECT_NE(manual.find("64-bit Windows of version 6.0"), std::string::npos);
}

// Unpacked into a folder of its own, kavrid.exe runs there with the sample
// kavrid.cfg as it comes: its files on Wine's drive C:.
TEST_F(WindowsEdition, ItsZipRunsFromTheFolderItIsUnpackedIntoWithTheSampleSettings) {
  const char* prefix = std::getenv("WINEPREFIX");
  ASSERT_NE(prefix, nullptr) << "WINEPREFIX names the prefix whose drive C: the settings name";
  const fs::path c = fs::path(prefix) / "drive_c";
  ASSERT_TRUE(fs::is_directory(c)) << c;
  // Taken away again however the test ends.
  struct Remove {
    std::vector<fs::path> folders;
    ~Remove() {
      for (const fs::path& f : folders) fs::remove_all(f);
    }
  } remove{{c / "SQUISH", c / "BBS"}};
  fs::create_directories(c / "SQUISH");
  fs::create_directories(c / "BBS");
  writeFile(c / "SQUISH" / "SQUISH.CFG", "; areas\r\n" + testing::kWorkedLine + "\r\n");
  writeFile(c / "BBS" / "MSGAREA.CTL", kOldBlock);

  fs::path u = dir_ / "kavrid";
  ASSERT_TRUE(e2e::unpack(KAVRID_WINDOWS_PACKAGE, u));
  SessionOptions o = options();
  o.arguments = {(u / "kavrid.exe").string()};
  o.workingDirectory = u;
  TerminalSession t(o);
  ASSERT_TRUE(answer(t, "Reader", "100"));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(c / "BBS" / "MSGAREA.CTL"), kOldBlock + testing::workedBlock(100));
  EXPECT_FALSE(fs::exists(u / "temp.kvd"));
}

}  // namespace
}  // namespace kavrid
