// The POSIX edition in everyday terminals: the blocks written to the
// dialogue's own terminal, SQUISH.CFG typed on it, the keypad and Esc in
// terminals of several kinds, job control and the signals at the start and
// during a block.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kSecondPrompt;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

// The settings of a run whose blocks go to the standard output.
const std::string kBlocksToStandardOutput =
    "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=\r\nORIGIN=" + e2e::kOrigin + "\r\n";

std::string areaLine(int i) {
  return "EchoArea AREA." + std::to_string(i) + " C:\\MAIL\\A" + std::to_string(i) + " -$ \"Area " +
         std::to_string(i) + "\" -p9:999/" + std::to_string(i);
}
std::string areaBlock(int number, int i, const std::string& access = "Reader") {
  return e2e::block(number, access, "Area " + std::to_string(i), "C:\\MAIL\\A" + std::to_string(i),
                    "AREA." + std::to_string(i), "9:999/" + std::to_string(i));
}
std::string areaLines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += areaLine(i) + "\r\n";
  return s;
}

class OnItsTerminal : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare(areaLines(1), ""); }
  SessionOptions options(std::string_view term = "xterm-256color") {
    return sessionOptions(KAVRID_BINARY, term);
  }
  std::string file(const char* name) { return readFile(dir_ / name); }
  static void expectGivenBack(TerminalSession& t) {
    expectModesGivenBack(t);
    EXPECT_FALSE(t.keypadTransmit());
  }
};

// The blocks written to the standard output on the dialogue's own terminal
// scroll it; the screen model follows them, so that the closing prompt
// stands on the row behind the last block and overwrites none.
TEST_F(OnItsTerminal, BlocksOnTheDialoguesTerminalStayReadableAndTheClosingPromptFollowsThem) {
  writeFile(dir_ / "kavrid.cfg", kBlocksToStandardOutput);
  writeFile(dir_ / "SQUISH.CFG", areaLines(4));
  TerminalSession t(options());
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(kClosing));
  t.settle();
  // 4 blocks of 9 rows below the 9 rows of the banner and questions: the
  // screen has scrolled; the last block stands whole right above the prompt.
  int prompt = 0;
  for (int r = 1; r <= t.rows(); ++r) {
    if (t.rowText(r).find(kClosing) != std::string::npos) prompt = r;
  }
  ASSERT_GT(prompt, 9) << t.screenText();
  EXPECT_EQ(t.rowText(prompt), kClosing) << t.screenText();
  EXPECT_EQ(t.cursor().row, prompt + 1) << t.screenText();
  const std::string lastBlock[] = {
      "MsgArea 103",
      "    Acs   Reader",
      "    Desc  Area 4",
      "    Path  C:\\MAIL\\A4",
      "    Style   Pub Echo RealName Squish ReadOnly HiBit",
      "    Tag   AREA.4",
      "    Origin  9:999/4 " + e2e::kOrigin,
      "End MsgArea",
      "",
  };
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(t.rowText(prompt - 9 + i), lastBlock[i]) << t.screenText();
  }
  EXPECT_EQ(t.rowText(prompt - 10), "") << t.screenText();
  EXPECT_EQ(t.rowText(prompt - 11), "End MsgArea") << t.screenText();
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  expectGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"), "");
}

// SQUISH.CFG named empty, with the standard input on the dialogue's own
// terminal, is read as the console's lines: echoed at the cursor, with the
// line editor's keys. Ctrl-Z is the end of the data as on DOS: shown as
// "^Z", it can be rubbed out like a character, and Enter hands the line on;
// the characters in front of it on its line are the last line of the data.
TEST_F(OnItsTerminal, SquishCfgTypedOnTheTerminalIsEchoedAndEndsAtCtrlZ) {
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  TerminalSession t(options());
  ASSERT_TRUE(answer(t));
  t.type("; a comment\r");
  ASSERT_TRUE(t.waitForTextAt(10, 1, "; a comment")) << t.screenText();
  t.type("EchoArea junk");
  ASSERT_TRUE(t.waitForTextAt(11, 1, "EchoArea junk"));
  t.type("\x1b");  // Esc, alone, clears the line
  ASSERT_TRUE(t.waitUntil([&] { return t.rowText(11).empty(); }, "the line cleared"));
  t.type(areaLine(1) + "\r");
  ASSERT_TRUE(t.waitForTextAt(11, 1, areaLine(1))) << t.screenText();
  t.type("\x1a");  // the end, taken back: no line is handed on without Enter
  ASSERT_TRUE(t.waitForTextAt(12, 1, "^Z")) << t.screenText();
  t.type("\b");
  ASSERT_TRUE(t.waitUntil([&] { return t.rowText(12).empty(); }, "the ^Z rubbed out"));
  t.type(areaLine(2) + "\x1a");
  ASSERT_TRUE(t.waitForTextAt(12, 1, areaLine(2) + "^Z")) << t.screenText();
  t.settle();
  EXPECT_EQ(t.screenText().find(kClosing), std::string::npos) << "the data ended before Enter";
  t.type("\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  EXPECT_EQ(t.rowText(13), kClosing) << t.screenText();
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  expectGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"), areaBlock(100, 1) + areaBlock(101, 2));
}

// ---- The start-up ------------------------------------------------------------------

// A break signal that comes right after raw mode has been entered, at the
// start: the handlers are in place by then, and the break is acted on at the
// first check, not cleared by the console's start. The terminal is given
// back either way.
struct StartCase {
  const char* name;
  int signal;
};
void PrintTo(const StartCase& c, std::ostream* os) {
  testing::printRow(os, c.name)("signal", c.signal);
}
class BreakAtTheStart : public OnItsTerminal, public ::testing::WithParamInterface<StartCase> {};
TEST_P(BreakAtTheStart, RightAfterRawModeEndsTheRunAsABreak) {
  SessionOptions o = options();
  o.program = KAVRID_BREAK_INSTANT_BINARY;
  o.environment.push_back("KAVRID_BREAK_SIGNAL=" + std::to_string(GetParam().signal));
  o.environment.push_back("KAVRID_BREAK_CALL=raw");
  TerminalSession t(o);
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_TRUE(s.exited) << "ended by signal " << s.signal;
  EXPECT_EQ(s.code(), 255) << "-1: the break was lost and the run waits at the first prompt";
  EXPECT_NE(t.screenText().find("^C"), std::string::npos) << t.screenText();
  EXPECT_EQ(t.screenText().find(kFirstPrompt), std::string::npos) << t.screenText();
  expectGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"), "");
}
INSTANTIATE_TEST_SUITE_P(Signals, BreakAtTheStart,
                         ::testing::Values(StartCase{"Interrupt", SIGINT},
                                           StartCase{"Terminate", SIGTERM},
                                           StartCase{"HangUp", SIGHUP}),
                         testing::ByName());

// ---- A signal during a block -------------------------------------------------------

// A signal that ends the process, coming in the middle of a block of several
// 128-byte pieces, is held off until the block stands whole; then it ends
// the process, which gives the terminal back first.
TEST_F(OnItsTerminal, AnEndingSignalInTheMiddleOfABlockTakesEffectOnceTheBlockIsWhole) {
  std::string description(200, 'd');
  writeFile(dir_ / "SQUISH.CFG", "EchoArea LONG C:\\MAIL\\LONG -$ \"" + description +
                                     "\" -p9:999/1\r\n" + areaLine(2) + "\r\n");
  SessionOptions o = options();
  o.program = KAVRID_BREAK_INSTANT_BINARY;
  o.environment.push_back("KAVRID_BREAK_SIGNAL=" + std::to_string(SIGUSR1));
  o.environment.push_back("KAVRID_BREAK_CALL=piece");
  TerminalSession t(o);
  ASSERT_TRUE(answer(t));
  e2e::ExitStatus s = t.waitForExit();
  EXPECT_EQ(s.signal, SIGUSR1);
  expectGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"),
            e2e::block(100, "Reader", description, "C:\\MAIL\\LONG", "LONG", "9:999/1"));
}

// ---- Job control -------------------------------------------------------------------

// A stop gives the terminal back first (SIGSTOP cannot be caught: the
// terminal stays raw until the shell takes it back); the shell then writes
// over the screen and keeps the terminal in its own modes. SIGCONT sets raw
// mode again and paints the screen anew from the model: the answer goes on
// where it stood, without a second echo, and Enter ends it.
struct JobStopCase {
  const char* name;
  int signal;
  bool caught;
};
void PrintTo(const JobStopCase& c, std::ostream* os) {
  testing::printRow(os, c.name)("signal", c.signal)("caught", c.caught);
}
// The first child of a process, 0 when it has none yet.
pid_t childOf(pid_t pid) {
  std::string children =
      readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  return children.empty() ? 0 : static_cast<pid_t>(std::stol(children));
}

class JobControl : public OnItsTerminal, public ::testing::WithParamInterface<JobStopCase> {};
TEST_P(JobControl, AStopGivesTheTerminalBackAndAContinueTakesItAndPaintsAgain) {
  const JobStopCase& c = GetParam();
  // A shell with job control runs the program as its foreground job; once
  // the job has stopped, it reads a line, then brings the job back (fg).
  SessionOptions o = options();
  o.program = "/bin/bash";
  o.arguments = {"-c", std::string("set -m; '") + KAVRID_BINARY + "'; read -r _; fg >/dev/null"};
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  pid_t program = childOf(t.pid());
  ASSERT_GT(program, 0);
  t.type("Rea");
  ASSERT_TRUE(t.waitForText(kFirstPrompt + "Rea"));
  ASSERT_EQ(::kill(program, c.signal), 0);
  ASSERT_TRUE(t.waitForText("Stopped"));
  if (c.caught) {
    expectGivenBack(t);
  } else {
    // As an interactive shell does, the shell sets its own modes.
    std::string terminal = "/proc/" + std::to_string(program) + "/fd/0";
    int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::tcsetattr(fd, TCSANOW, &t.initialModes()), 0);
    ::close(fd);
  }
  t.type("\r");  // the shell's read, then fg
  ASSERT_TRUE(t.waitUntil([&] { return t.screenText().find("Stopped") == std::string::npos; },
                          "the screen painted anew"));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Rea") << t.screenText();
  EXPECT_TRUE(t.keypadTransmit());
  t.type("der\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Reader");
  t.type("100\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  expectGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"), areaBlock(100, 1));
}
INSTANTIATE_TEST_SUITE_P(Signals, JobControl,
                         ::testing::Values(JobStopCase{"TerminalStop", SIGTSTP, true},
                                           JobStopCase{"BackgroundRead", SIGTTIN, true},
                                           JobStopCase{"BackgroundWrite", SIGTTOU, true},
                                           JobStopCase{"Stop", SIGSTOP, false}),
                         testing::ByName());

// ---- Keys ------------------------------------------------------------------------

// The keypad's keys give what they give on the PC (NumLock on): Enter 13,
// the digits and + - * / . as characters, in the terminal's application
// keypad mode (ESC O and a letter, which the program's keypad transmit may
// switch on) and in its numeric mode (the characters themselves).
struct KeypadCase {
  const char* name;
  const char* term;
  bool application;
};
void PrintTo(const KeypadCase& c, std::ostream* os) {
  testing::printRow(os, c.name)("term", c.term)("application mode", c.application);
}
// What the keypad sends for a key in the mode.
std::string keypad(char key, bool application) {
  if (!application) return key == '\r' ? "\r" : std::string(1, key);
  static const std::string kKeys = "\r*+,-./0123456789";
  static const std::string kFinals = "Mjklmnopqrstuvwxy";
  return std::string("\x1bO") + kFinals[kKeys.find(key)];
}
std::string onKeypad(std::string_view keys, bool application) {
  std::string s;
  for (char k : keys) s += keypad(k, application);
  return s;
}
class Keypad : public OnItsTerminal, public ::testing::WithParamInterface<KeypadCase> {};
TEST_P(Keypad, GivesWhatThePcKeypadGives) {
  const KeypadCase& c = GetParam();
  TerminalSession t(options(c.term));
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.type(onKeypad("12+3-4*5/6.7890\r", c.application));
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "12+3-4*5/6.7890");
  t.type(onKeypad("42\r", c.application));
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(keypad('\r', c.application));
  EXPECT_EQ(t.waitForExit().code(), 0);
  expectGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"), areaBlock(42, 1, "12+3-4*5/6.7890"));
}
INSTANTIATE_TEST_SUITE_P(
    Terminals, Keypad,
    ::testing::Values(KeypadCase{"Xterm256Application", "xterm-256color", true},
                      KeypadCase{"Xterm256Numeric", "xterm-256color", false},
                      KeypadCase{"Tmux256Application", "tmux-256color", true},
                      KeypadCase{"Tmux256Numeric", "tmux-256color", false},
                      KeypadCase{"ScreenApplication", "screen", true},
                      KeypadCase{"ScreenNumeric", "screen", false},
                      KeypadCase{"LinuxApplication", "linux", true},
                      KeypadCase{"LinuxNumeric", "linux", false},
                      KeypadCase{"Vt220Application", "vt220", true},
                      KeypadCase{"Vt220Numeric", "vt220", false},
                      KeypadCase{"RxvtUnicodeApplication", "rxvt-unicode", true},
                      KeypadCase{"RxvtUnicodeNumeric", "rxvt-unicode", false}),
    testing::ByName());

// Every keypad key in application mode, one row each, under terminals whose
// descriptions give some of the same sequences as function keys as well
// (vt100 and vt102: kf5 to kf10 are ESC O t u v l w x, the keypad's 4 5 6
// , 7 8; xterm-r5: kf0 is ESC O q). While the program has the keypad in
// application mode, such a sequence is the keypad key.
struct KeypadKeyCase {
  std::string name;
  const char* term;
  char key;  // as the PC's keypad gives it (NumLock on); '\r' for Enter
};
void PrintTo(const KeypadKeyCase& c, std::ostream* os) {
  testing::printRow(os, c.name)("term", c.term)("key", std::string(1, c.key));
}
std::vector<KeypadKeyCase> everyKeypadKey() {
  struct Term {
    const char* name;
    const char* term;
  };
  static constexpr Term kTerms[] = {{"Vt100", "vt100"},
                                    {"Vt102", "vt102"},
                                    {"XtermR5", "xterm-r5"},
                                    {"Xterm256", "xterm-256color"}};
  static constexpr struct {
    const char* name;
    char key;
  } kKeys[] = {{"Enter", '\r'}, {"Star", '*'},  {"Plus", '+'}, {"Comma", ','}, {"Minus", '-'},
               {"Dot", '.'},    {"Slash", '/'}, {"Zero", '0'}, {"One", '1'},   {"Two", '2'},
               {"Three", '3'},  {"Four", '4'},  {"Five", '5'}, {"Six", '6'},   {"Seven", '7'},
               {"Eight", '8'},  {"Nine", '9'}};
  std::vector<KeypadKeyCase> rows;
  for (const Term& t : kTerms) {
    for (const auto& k : kKeys) rows.push_back({std::string(t.name) + "_" + k.name, t.term, k.key});
  }
  return rows;
}
class KeypadKey : public OnItsTerminal, public ::testing::WithParamInterface<KeypadKeyCase> {};
TEST_P(KeypadKey, InApplicationModeIsTheKeypadKey) {
  const KeypadKeyCase& c = GetParam();
  TerminalSession t(options(c.term));
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  // The keypad's Enter ends an answer typed before it; every other key is
  // the answer, ended by the Enter key.
  std::string access = c.key == '\r' ? "x" : std::string(1, c.key);
  t.type(c.key == '\r' ? "x" + keypad('\r', true) : keypad(c.key, true) + "\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt)) << t.screenText();
  t.type("1\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), areaBlock(1, 1, access));
}
INSTANTIATE_TEST_SUITE_P(Terminals, KeypadKey, ::testing::ValuesIn(everyKeypadKey()),
                         testing::ByName());

// Esc and the next key typed by a person come in two pieces, and are the Esc
// key (which clears the line) and that key; so are they in the keys typed
// ahead, however they arrive. Only Esc and a key in one piece is Alt and the
// key (the AltKeys tests).
TEST_F(OnItsTerminal, EscTypedAheadIsEsc) {
  SessionOptions o = options();
  o.typedAhead = "xy\x1bReader\r100\r";
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForText(kClosing));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Reader");
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), areaBlock(100, 1));
}
TEST_F(OnItsTerminal, EscAndAQuickNextKeyAreEscAndThatKey) {
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.type("xy");
  ASSERT_TRUE(t.waitForText(kFirstPrompt + "xy"));
  // The next key follows as soon as the program has read the Esc, in a read
  // of its own.
  ASSERT_TRUE(t.typeAndWaitUntilRead("\x1b"));
  t.type("Reader\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Reader");
  t.type("100\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), areaBlock(100, 1));
}

}  // namespace
}  // namespace kavrid
