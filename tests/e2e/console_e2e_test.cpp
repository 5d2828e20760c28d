// The built program on a pseudo-terminal: the screen read through a terminal
// emulator, typed at as an operator would, the files compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/console_cases.h"
#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"

namespace kavrid {
namespace {

using e2e::kBannerStart;
using e2e::kBannerTitle;
using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kSecondPrompt;
using e2e::ScreenCell;
using e2e::SessionOptions;
using e2e::TerminalKey;
using e2e::TerminalSession;
using kavrid::testing::ByName;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::workedBlock;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
namespace console = e2e::console;

class OnTerminal : public e2e::RunDirectory {
 protected:
  void SetUp() override {
    prepare("EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1\r\n", "");
  }
  SessionOptions options(std::string_view term = "xterm-256color") {
    return sessionOptions(KAVRID_BINARY, term);
  }
  // Answers both questions, waiting for each prompt.
  static bool answer(TerminalSession& t, const std::string& access, const std::string& number) {
    if (!t.waitForText(kFirstPrompt)) return false;
    t.type(access + "\r");
    if (!t.waitForText(kSecondPrompt)) return false;
    t.type(number + "\r");
    return t.waitForText(kClosing);
  }
  // The terminal is given back as it was found.
  static void expectGivenBack(TerminalSession& t) {
    expectModesGivenBack(t);
    EXPECT_FALSE(t.keypadTransmit());
    EXPECT_FALSE(t.usedAlternateScreen());
  }
};

void expectColour(const TerminalSession& t, int row, int column, int foreground, bool bold) {
  ScreenCell c = t.cell(row, column);
  EXPECT_EQ(c.foreground, foreground) << "row " << row << ", column " << column;
  EXPECT_EQ(c.bold, bold) << "row " << row << ", column " << column;
  EXPECT_EQ(c.background, -1) << "row " << row << ", column " << column;
  EXPECT_FALSE(c.blink) << "row " << row << ", column " << column;
}

// The banner's places and colours on a terminal of 16 or more colours, and
// on one of 8, where the bright half is bold.
struct BannerCase {
  const char* name;
  const char* term;
  // The terminal colours the banner's PC colours stand in.
  int lightGreen, lightCyan, green, cyan;
  bool brightIsBold;
};
void PrintTo(const BannerCase& c, std::ostream* os) {
  printRow(os, c.name)("term", c.term)("lightGreen", c.lightGreen)("lightCyan", c.lightCyan)(
      "green", c.green)("cyan", c.cyan)("brightIsBold", c.brightIsBold);
}
constexpr BannerCase kManyColours{"ManyColours", "xterm-256color", 10, 14, 2, 6, false};
constexpr BannerCase kEightColours{"EightColours", "xterm", 2, 6, 2, 6, true};

// The cell in the colour that its PC colour is on the terminal.
void expectColour(const TerminalSession& t, const BannerCase& terminal,
                  const console::ColouredCell& cell) {
  const bool bright = static_cast<int>(cell.colour) >= 8;
  int shown = terminal.cyan;
  if (cell.colour == console::PcColour::LightGreen) shown = terminal.lightGreen;
  if (cell.colour == console::PcColour::LightCyan) shown = terminal.lightCyan;
  expectColour(t, cell.row, cell.column, shown, bright && terminal.brightIsBold);
}

class Banner : public OnTerminal, public ::testing::WithParamInterface<BannerCase> {};
TEST_P(Banner, StandsAtItsPlacesInItsColours) {
  const BannerCase& c = GetParam();
  TerminalSession t(options(c.term));
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  for (const console::ScreenRow& r : console::kBannerRows) {
    EXPECT_EQ(t.rowText(r.row), r.text) << "row " << r.row;
  }
  EXPECT_EQ(t.cursor(), (e2e::CursorPosition{8, 44}));
  for (const console::ColouredCell& cell : console::kBannerCells) expectColour(t, c, cell);
  // Cleared cells keep the terminal's own background.
  EXPECT_EQ(t.cell(4, 40).background, -1);
  EXPECT_EQ(t.cell(25, 80).background, -1);

  ASSERT_TRUE(answer(t, "Reader", "100"));
  ASSERT_TRUE(t.waitForCursor(11, 1));
  for (const console::ScreenRow& r : console::kAnsweredRows) {
    EXPECT_EQ(t.rowText(r.row), r.text) << "row " << r.row;
  }
  for (const console::ColouredCell& cell : console::kAnsweredCells) expectColour(t, c, cell);
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), workedBlock(100, "Reader"));
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  // The screen stays as it was, and the shell's prompt is not coloured.
  EXPECT_EQ(t.rowText(10), kClosing);
  EXPECT_TRUE(t.output().ends_with("\x1b(B\x1b[m\x1b[?1l\x1b>"))
      << "the last bytes are not the reset of attributes and keypad";
  expectGivenBack(t);
}
INSTANTIATE_TEST_SUITE_P(Terminals, Banner, ::testing::Values(kManyColours, kEightColours),
                         ByName());

// A whole dialogue of the rows that every console edition runs.
class Dialogue : public OnTerminal, public ::testing::WithParamInterface<console::DialogueCase> {};
TEST_P(Dialogue, AppendsTheBlockAndLeavesTheScreen) {
  const console::DialogueCase& c = GetParam();
  SessionOptions o = options();
  console::setUpSession(o, c, dir_);
  TerminalSession t(o);
  if (c.standardInput != nullptr) {
    ASSERT_TRUE(t.waitForText(kFirstPrompt));
    t.settle();  // the standard input does not answer
    EXPECT_EQ(t.rowText(8), kFirstPrompt.substr(0, kFirstPrompt.size() - 1));
  }
  ASSERT_TRUE(answer(t, c.access, c.number));
  ASSERT_TRUE(t.waitForTextAt(c.closingRow, 1, kClosing));
  expectColour(t, kManyColours, {c.closingRow, 1, console::PcColour::LightCyan});
  // Cleared and scrolled-in rows keep the terminal's own background.
  for (const console::ScreenRow& r : c.screen) {
    if (r.text.empty()) {
      EXPECT_EQ(t.cell(r.row, 1).background, -1) << "row " << r.row;
    }
  }
  console::expectTheRest(t, c, dir_, workedBlock(std::stoi(c.number), c.stored));
}
INSTANTIATE_TEST_SUITE_P(Rows, Dialogue, ::testing::ValuesIn(console::kDialogues), ByName());

TEST_F(OnTerminal, EightyCharactersThenALineEndLeaveAnEmptyRow) {
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  // 43 characters of prompt and 37 of answer fill row 8 to its last column.
  std::string access(37, 'a');
  access.back() = 'z';
  t.type(access);
  ASSERT_TRUE(t.waitForCursor(9, 1));
  EXPECT_EQ(t.cell(8, 80).character, U'z');
  t.type("\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  EXPECT_EQ(t.rowText(9), "");
  EXPECT_EQ(t.rowText(10), kSecondPrompt.substr(0, kSecondPrompt.size() - 1));
  t.type("1\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), workedBlock(1, access));
}

// The folder of the system's character-set converters, empty when none is
// found.
fs::path converterFolder() {
  std::vector<fs::path> candidates = {"/usr/lib/gconv", "/usr/lib64/gconv"};
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("/usr/lib", ignored))
    candidates.push_back(entry.path() / "gconv");
  for (const fs::path& folder : candidates) {
    if (fs::exists(folder / "gconv-modules", ignored)) return folder;
  }
  return {};
}

// Makes the program find the converter folder empty; false when that cannot
// be done here.
bool hideConverters(SessionOptions& o) {
  fs::path folder = converterFolder();
  if (folder.empty() || !e2e::canHideFolders()) return false;
  o.hiddenFolders = {folder};
  return true;
}

// The terminal's character set comes from the locale, or from the locale's
// name when that locale is not installed; UTF-8 and ASCII need no converter.
struct CharsetCase {
  const char* name;
  const char* locale;
  bool withoutConverters;
  const char* typed;   // the first answer as the terminal sends it
  const char* shown;   // the first answer on the UTF-8 screen (nullptr: not read)
  const char* access;  // as written to MSGAREA.CTL
};
void PrintTo(const CharsetCase& c, std::ostream* os) {
  printRow(os, c.name)("locale", c.locale)("withoutConverters", c.withoutConverters)(
      "typed", c.typed)("shown", c.shown)("access", c.access);
}
class CharacterSets : public OnTerminal, public ::testing::WithParamInterface<CharsetCase> {};
TEST_P(CharacterSets, ShowTheGlyphsAndTakeTheKeys) {
  const CharsetCase& c = GetParam();
  SessionOptions o = options();
  o.environment = e2e::terminalEnvironment("xterm-256color", c.locale);
  if (c.withoutConverters && !hideConverters(o))
    GTEST_SKIP() << "needs root and a mount namespace to hide the converters";
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForCursor(8, 44));  // behind the first prompt, in any character set
  t.type(c.typed);
  t.type("\r7\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  if (c.shown != nullptr) {
    EXPECT_TRUE(t.rowText(1).starts_with(kBannerStart)) << t.rowText(1);
    EXPECT_EQ(t.rowText(8), kFirstPrompt + c.shown);
  }
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), workedBlock(7, c.access));
}
INSTANTIATE_TEST_SUITE_P(
    Locales, CharacterSets,
    ::testing::Values(CharsetCase{.name = "Utf8",
                                  .locale = "C.UTF-8",
                                  .withoutConverters = false,
                                  .typed = "Читатель",
                                  .shown = "Читатель",
                                  .access = "\x97\xa8\xe2\xa0\xe2\xa5\xab\xec"},
                      CharsetCase{.name = "Utf8NotInstalled",
                                  .locale = "ru_XX.UTF-8",
                                  .withoutConverters = false,
                                  .typed = "Читатель",
                                  .shown = "Читатель",
                                  .access = "\x97\xa8\xe2\xa0\xe2\xa5\xab\xec"},
                      CharsetCase{.name = "Utf8WithoutConverters",
                                  .locale = "C.UTF-8",
                                  .withoutConverters = true,
                                  .typed = "Читатель",
                                  .shown = "Читатель",
                                  .access = "\x97\xa8\xe2\xa0\xe2\xa5\xab\xec"},
                      CharsetCase{.name = "Utf8NotInstalledWithoutConverters",
                                  .locale = "ru_XX.utf8",
                                  .withoutConverters = true,
                                  .typed = "Жук",
                                  .shown = "Жук",
                                  .access = "\x86\xe3\xaa"},
                      CharsetCase{.name = "AsciiWithoutConverters",
                                  .locale = "C",
                                  .withoutConverters = true,
                                  .typed = "Reader",
                                  .shown = nullptr,
                                  .access = "Reader"},
                      // KOI8-R bytes: the screen of the test speaks UTF-8, so it is not read.
                      CharsetCase{.name = "Koi8NotInstalled",
                                  .locale = "ru_XX.KOI8-R",
                                  .withoutConverters = false,
                                  .typed = "\xea\xd6\xcb",
                                  .shown = nullptr,
                                  .access = "\x89\xa6\xaa"}),
    ByName());

// A character set without a converter is reported in one line on the
// standard error, with status 1, before the terminal is touched.
struct NoConverterCase {
  const char* name;
  const char* locale;
  bool withoutConverters;
};
void PrintTo(const NoConverterCase& c, std::ostream* os) {
  printRow(os, c.name)("locale", c.locale)("withoutConverters", c.withoutConverters);
}
class NoConverter : public OnTerminal, public ::testing::WithParamInterface<NoConverterCase> {};
TEST_P(NoConverter, SaysSoAndEndsWith1) {
  const NoConverterCase& c = GetParam();
  SessionOptions o = options();
  o.environment = e2e::terminalEnvironment("xterm-256color", c.locale);
  o.standardError = dir_ / "stderr.txt";
  if (c.withoutConverters && !hideConverters(o))
    GTEST_SKIP() << "needs root and a mount namespace to hide the converters";
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), 1);
  std::string message = readFile(dir_ / "stderr.txt");
  EXPECT_TRUE(message.starts_with("kavrid: ")) << message;
  EXPECT_NE(message.find("character set"), std::string::npos) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  // The set's name comes from the environment: its controls are escaped.
  EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
  EXPECT_EQ(t.output(), "");  // the terminal was not touched
  expectModesGivenBack(t);
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(
    Locales, NoConverter,
    ::testing::Values(NoConverterCase{"UnknownSet", "ru_XX.NO-SUCH-SET", false},
                      NoConverterCase{"AnEscapeInTheSetsName", "ru_XX.\x1b[2JX", false},
                      NoConverterCase{"Koi8WithoutConverters", "ru_XX.KOI8-R", true},
                      // Sets whose converters exist but that give ASCII in
                      // other bytes: the terminal's sequences and keys could
                      // not be spoken in them.
                      NoConverterCase{"Utf16", "xx_XX.UTF-16", false},
                      NoConverterCase{"Utf32", "xx_XX.UTF-32", false},
                      NoConverterCase{"Ebcdic", "xx_XX.IBM037", false}),
    ByName());

TEST_F(OnTerminal, EditingKeysArriveAsThePcGivesThem) {
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  EXPECT_TRUE(t.keypadTransmit());
  t.type("junk");
  ASSERT_TRUE(t.waitForText(kFirstPrompt + "junk"));
  t.press(TerminalKey::Escape);  // Esc alone, after the wait: the whole line goes
  ASSERT_TRUE(t.waitUntil([&] { return t.rowText(8) + " " == kFirstPrompt; }, "an empty answer"));
  t.type("Re");
  // Keys that the line editor ignores: arrows, function keys, Ctrl-Z (which
  // does not suspend) and Ctrl-\ (which does not end the program); a
  // character without a code page 866 byte.
  for (TerminalKey k : {TerminalKey::Up, TerminalKey::Left, TerminalKey::F1, TerminalKey::F12,
                        TerminalKey::Delete, TerminalKey::PageDown, TerminalKey::Home})
    t.press(k);
  t.type("\x1a\x1c€");
  t.type("adx");
  t.press(TerminalKey::Backspace);
  t.type("er\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Reader");
  t.type("3\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.press(TerminalKey::F1);  // one key: 0 and the scan code waits unread
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), workedBlock(3, "Reader"));
}

// Esc and a key at once is how a terminal sends Alt and that key: an
// extended key, which the line editor ignores. Esc alone clears the line.
struct AltCase {
  const char* name;
  const char* between;  // typed between "abc" and "def"
  const char* shown;    // the answer on the screen once it is taken
  const char* answer;
};
void PrintTo(const AltCase& c, std::ostream* os) {
  printRow(os, c.name)("between", c.between)("shown", c.shown)("answer", c.answer);
}
class AltKeys : public OnTerminal, public ::testing::WithParamInterface<AltCase> {};
TEST_P(AltKeys, AreIgnoredByTheLineEditor) {
  const AltCase& c = GetParam();
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.type("abc");
  ASSERT_TRUE(t.waitForText(kFirstPrompt + "abc"));
  t.type(c.between);
  ASSERT_TRUE(t.waitUntil([&] { return t.rowText(8) + " " == kFirstPrompt + c.shown; },
                          std::string("the answer \"") + c.shown + "\""));
  t.type("def\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + c.answer);
  t.type("1\r");
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type("\x1bx");  // Alt-X is a key press as well
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), workedBlock(1, c.answer));
}
INSTANTIATE_TEST_SUITE_P(Keys, AltKeys,
                         ::testing::Values(AltCase{"AltX", "\x1bx", "abc ", "abcdef"},
                                           AltCase{"AltShiftX", "\x1bX", "abc ", "abcdef"},
                                           AltCase{"AltDigit",
                                                   "\x1b"
                                                   "1",
                                                   "abc ", "abcdef"},
                                           AltCase{"AltWithoutPcCode", "\x1b!", "abc ", "abcdef"},
                                           AltCase{"AltCyrillic", "\x1bй", "abc ", "abcdef"},
                                           AltCase{"EscAlone", "\x1b", "", "def"}),
                         ByName());

// Keys typed before the program has set up the terminal passed the
// terminal's input translation: where it maps CR to LF, an Enter among them
// arrives as LF and still ends the answer. An LF typed during the run is
// Ctrl-J, an ignored key.
struct TypeAheadCase {
  const char* name;
  bool crToLf;             // the terminal's start modes map CR to LF
  const char* typedAhead;  // before the program starts
  const char* typed;       // once the first prompt stands
};
void PrintTo(const TypeAheadCase& c, std::ostream* os) {
  printRow(os, c.name)("crToLf", c.crToLf)("typedAhead", c.typedAhead)("typed", c.typed);
}
class TypeAhead : public OnTerminal, public ::testing::WithParamInterface<TypeAheadCase> {};
TEST_P(TypeAhead, KeepsItsEnters) {
  const TypeAheadCase& c = GetParam();
  SessionOptions o = options();
  o.typedAhead = c.typedAhead;
  if (!c.crToLf) o.startModes = [](termios& m) { m.c_iflag &= ~static_cast<tcflag_t>(ICRNL); };
  TerminalSession t(o);
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.type(c.typed);
  ASSERT_TRUE(t.waitForText(kClosing));
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Reader");
  EXPECT_EQ(t.rowText(9), kSecondPrompt + "1");
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), workedBlock(1, "Reader"));
  expectGivenBack(t);
}
INSTANTIATE_TEST_SUITE_P(
    Keys, TypeAhead,
    ::testing::Values(TypeAheadCase{"BothAnswers", true, "Reader\r1\r", ""},
                      TypeAheadCase{"TheFirstAnswer", true, "Reader\r", "1\r"},
                      TypeAheadCase{"WithoutCrToLf", false, "Rea\nder\r1\r", ""},
                      TypeAheadCase{"LfDuringTheRun", true, "", "Rea\nder\r1\n\r"}),
    ByName());

TEST_F(OnTerminal, CtrlCAtTheClosingPromptShowsTheBreakAndEnds255) {
  SessionOptions o = options();
  o.standardOutput = dir_ / "stdout.txt";
  TerminalSession t(o);
  ASSERT_TRUE(answer(t, "Reader", "100"));
  t.type("\x03");
  EXPECT_EQ(t.waitForExit().code(), 255);
  EXPECT_EQ(t.rowText(11), "^C");
  EXPECT_EQ(t.cursor(), (e2e::CursorPosition{12, 1}));
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");  // no stop line
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), workedBlock(100, "Reader"));
  EXPECT_TRUE(fs::exists(dir_ / "temp.kvd"));  // the run ended before the erase
  expectGivenBack(t);
}

// A break that comes while the terminal holds back the last echo of the
// second answer waits until that echo, a whole statement with its line end,
// is shown, and is then acted upon as the file work begins: "^C" stands at
// the start of the next row, and the closing prompt never comes.
TEST_F(OnTerminal, ABreakDuringTheLastEchoEndsTheRunBeforeTheScan) {
  testing::writeFile(dir_ / "SQUISH.CFG", "");
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.type("Reader\r");
  ASSERT_TRUE(t.waitForText(kSecondPrompt));
  t.type("100");
  ASSERT_TRUE(t.waitForText(kSecondPrompt + "100"));
  t.stopOutput();
  t.type("\r");
  // The Enter has been taken; its echo waits for the terminal.
  bool stalled = t.waitUntilStalled();
  t.sendSignal(SIGINT);
  t.resumeOutput();
  ASSERT_TRUE(stalled);
  EXPECT_EQ(t.waitForExit().code(), 255);
  EXPECT_EQ(t.rowText(9), kSecondPrompt + "100");
  EXPECT_EQ(t.rowText(10), "^C");
  EXPECT_EQ(t.cursor(), (e2e::CursorPosition{11, 1}));
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), "");
  expectGivenBack(t);
}

// Every way out gives the terminal back as it was and leaves the screen.
enum class Way { Break, Terminate, HangUpSignal, Stop };
class WayOut : public OnTerminal, public ::testing::WithParamInterface<Way> {};
TEST_P(WayOut, GivesTheTerminalBack) {
  if (GetParam() == Way::Stop) fs::remove(dir_ / "kavrid.cfg");
  TerminalSession t(options());
  if (GetParam() == Way::Stop) {
    ASSERT_TRUE(t.waitForText("Runtime error 002"));
    EXPECT_EQ(t.waitForExit().code(), 2);
    EXPECT_TRUE(t.rowText(1).starts_with(kBannerStart)) << t.rowText(1);
    expectGivenBack(t);
    return;
  }
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.type("Rea");
  ASSERT_TRUE(t.waitForText("Rea"));
  switch (GetParam()) {
    case Way::Break:
      t.type("\x03");
      break;
    case Way::Terminate:
      t.sendSignal(SIGTERM);
      break;
    default:
      t.sendSignal(SIGHUP);
      break;
  }
  EXPECT_EQ(t.waitForExit().code(), 255);
  EXPECT_EQ(t.rowText(8), kFirstPrompt + "Rea^C");
  EXPECT_TRUE(t.rowText(1).starts_with(kBannerStart)) << t.rowText(1);
  expectGivenBack(t);
}
const char* wayName(Way way) {
  static const char* const kNames[] = {"Break", "Terminate", "HangUpSignal", "Stop"};
  return kNames[static_cast<int>(way)];
}
void PrintTo(Way way, std::ostream* os) {
  *os << wayName(way);
}
INSTANTIATE_TEST_SUITE_P(
    Ways, WayOut, ::testing::Values(Way::Break, Way::Terminate, Way::HangUpSignal, Way::Stop),
    [](const ::testing::TestParamInfo<Way>& p) { return std::string(wayName(p.param)); });

TEST_F(OnTerminal, ATerminalThatGoesAwayEndsTheRun) {
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText(kFirstPrompt));
  t.hangUp();
  EXPECT_EQ(t.waitForExit().code(), 255);
}

TEST_F(OnTerminal, WithoutATerminalOneLineGoesToStandardErrorAndTheStatusIs1) {
  // A new session without a controlling terminal.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  std::string out = (dir_ / "stdout.txt").string(), err = (dir_ / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&files, dir_.c_str());
  std::string program = KAVRID_BINARY;
  char* argv[] = {program.data(), nullptr};
  std::vector<std::string> env = e2e::terminalEnvironment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, &attr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string message = readFile(err);
  EXPECT_TRUE(message.starts_with("kavrid: ")) << message;
  EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  EXPECT_EQ(readFile(out), "");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

}  // namespace
}  // namespace kavrid
