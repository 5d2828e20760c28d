// The DOS edition, KAVRID.EXE, under DOSBox: keys fed as the BIOS gives
// them, the screen read from the video memory after the run, the files of
// drive C: compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "access_text_cases.h"
#include "dos/dos_run.h"
#include "e2e/console_cases.h"
#include "e2e/rerun_cases.h"
#include "e2e/run_directory.h"
#include "stop_cases.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using dos::DosRun;
using dos::DosRunOptions;
using dos::DosScreen;
using dos::DosService;
using dos::KeyScript;
using e2e::block;
using e2e::kBannerTitle;
using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kOldBlock;
using e2e::kOrigin;
using e2e::kSecondPrompt;
using e2e::kSettings;
using kavrid::testing::ByName;
using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::workedBlock;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
namespace stops = kavrid::testing::stops;
namespace console = e2e::console;
using console::kAppending;
namespace rerun = e2e::rerun;
namespace key = dos::key;

const std::string kSquish =
    "; areas\r\nNetArea NET C:\\NET\r\n" + kWorkedLine + "\r\nEchoArea SECOND C:\\MAIL\\SECOND\r\n";

const std::string kDownload = " Эту программу всегда можно скачать в интернете:";
const std::string kAddress = " kavrid.example.org/files";

// The blocks of kSquish's two echo areas.
std::string squishBlocks(const std::string& access, int first) {
  return workedBlock(first, access) +
         block(first + 1, access, "SECOND", "C:\\MAIL\\SECOND", "SECOND", "");
}

// Both answers and a key at the closing prompt.
KeyScript answers(const std::string& access, const std::string& number) {
  KeyScript k;
  k.line(access).line(number).type(" ");
  return k;
}

// Characters as the program shows them: code page 866.
std::string cp866(const std::string& utf8) {
  return dos::toCp866(utf8);
}

// The number of characters of a UTF-8 text.
int width(const std::string& utf8) {
  return static_cast<int>(cp866(utf8).size());
}

// The stack's reserve (STACK_SIZE of dos.ld) as the linker map gives it,
// and its top (FFF0h).
struct StackReserve {
  std::uint32_t size = 0;
  std::uint32_t top = 0;
};
StackReserve stackReserve() {
  const std::string map = readFile(fs::path(KAVRID_DOS_PROGRAM).parent_path() / "KAVRID.map");
  StackReserve reserve;
  std::smatch m;
  if (std::regex_search(map, m, std::regex("0x([0-9a-f]+)\\s+STACK_SIZE = "))) {
    reserve.size = static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
  }
  if (std::regex_search(map, m, std::regex("0x([0-9a-f]+)\\s+STACK_TOP = "))) {
    reserve.top = static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
  }
  return reserve;
}

// What a real BIOS, DOS, a resident program and the hardware interrupts may
// put on the program's stack beyond what they put there under DOSBox.
constexpr std::uint32_t kStackMargin = 1536;

// The deepest the stack went in a run (the launcher's measure), with the
// margin beside it, lies inside the reserve that the link keeps free.
void expectStackInsideItsReserve(const DosRun& r) {
  static const StackReserve reserve = stackReserve();
  ASSERT_NE(reserve.size, 0u) << "no STACK_SIZE in KAVRID.map";
  ASSERT_GT(reserve.top, r.stackLowest) << r.describe();
  const std::uint32_t depth = reserve.top - r.stackLowest;
  EXPECT_LE(depth + kStackMargin, reserve.size)
      << "the stack went " << depth << " bytes deep; the reserve is " << reserve.size
      << " bytes with a margin of " << kStackMargin << "\n"
      << r.describe();
}

class DosEdition : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = testing::freshDirectory(
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) +
        "." + name);
    c_ = dir_ / "c";
    fs::create_directories(c_);
    writeFile(c_ / "kavrid.cfg", kSettings);
    writeFile(c_ / "SQUISH.CFG", kSquish);
    writeFile(c_ / "MSGAREA.CTL", kOldBlock);
  }

  DosRun run(const KeyScript& keys, DosRunOptions o = {}) { return runIn(c_, keys, o); }
  static DosRun runIn(const fs::path& c, const KeyScript& keys, DosRunOptions o = {}) {
    if (o.program.empty()) o.program = KAVRID_DOS_PROGRAM;
    DosRun r = dos::runUnderDosBox(c, keys, o);
    // What every run must give: an ending of its own, its handlers taken
    // back.
    EXPECT_TRUE(r.finished) << r.describe();
    EXPECT_FALSE(r.watchdogFired) << r.describe();
    EXPECT_FALSE(r.waitedForMoreKeys) << r.describe();
    EXPECT_FALSE(r.leftInt00Hooked);
    EXPECT_FALSE(r.leftInt1BHooked);
    if (o.program == KAVRID_DOS_PROGRAM && r.stackLowest != 0) expectStackInsideItsReserve(r);
    return r;
  }

  // A file of drive C:, found whatever the letter case of its name.
  std::string file(std::string_view name) const {
    auto p = dos::findFile(c_, name);
    return p ? readFile(*p) : "(missing)";
  }
  bool exists(std::string_view name) const { return dos::findFile(c_, name).has_value(); }

  fs::path dir_;
  fs::path c_;
};

// The stop line: "Runtime error NNN at 0000:XXXX." and CR LF; gives the
// code and the offset, or -1 and -1 when the line has another form.
struct StopLine {
  int code = -1;
  int offset = -1;
};
StopLine parseStopLine(const std::string& out) {
  static const std::regex form("Runtime error ([0-9]{3}) at 0000:([0-9A-F]{4})\\.\r\n");
  std::smatch m;
  if (!std::regex_match(out, m, form)) return {};
  return {std::stoi(m[1]), std::stoi(m[2], nullptr, 16)};
}

// Whether a near call ends right in front of the offset of the code
// segment, as the return address that the check pushed does. The header of
// KAVRID.EXE tells where its code segment starts in the load image (its
// initial CS, in paragraphs from the image's start).
bool followsACall(int offset) {
  std::string exe = readFile(KAVRID_DOS_PROGRAM);
  auto byte = [&](long i) {
    return i >= 0 && i < static_cast<long>(exe.size()) ? static_cast<unsigned char>(exe[i]) : 0;
  };
  if (offset < 0 || byte(0) != 'M' || byte(1) != 'Z') return false;
  long header = 16L * (byte(8) | byte(9) << 8);
  auto codeSegment = static_cast<std::int16_t>(byte(0x16) | byte(0x17) << 8);
  long at = header + 16L * codeSegment + offset;
  return (byte(at - 6) == 0x66 && byte(at - 5) == 0xE8) || byte(at - 3) == 0xE8;
}

TEST_F(DosEdition, TheWorkedExampleIsAppendedBehindAnEndMarkByteForByte) {
  writeFile(c_ / "MSGAREA.CTL", kOldBlock + "\x1A");
  DosRun r = run(answers("Reader", "100"));
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.terminationType, 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
  EXPECT_TRUE(file("MSGAREA.CTL").starts_with(kOldBlock + kWorkedBlock));
  EXPECT_FALSE(exists("temp.kvd"));
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(r.scriptWordsTaken, r.scriptWords);
}

void withSettings(const fs::path& c, const std::string& squish, const std::string& msgArea) {
  writeFile(c / "kavrid.cfg", testing::settingsNaming(squish, msgArea));
}

// A stop ends the run with its stop line and its code, after the banner and
// before the closing prompt, the scratch file left as the row says.
class Stops : public DosEdition, public ::testing::WithParamInterface<stops::StopCase> {};

TEST_P(Stops, EndTheRunWithTheStopLineAndTheCode) {
  const stops::StopCase& s = GetParam();
  const bool questionsAsked = s.number != nullptr;
  fs::path d = dir_ / "d";
  fs::create_directories(d);
  s.prepare(stops::StopFolder(c_, d));
  DosRunOptions o;
  o.drives.push_back({'D', d, true});
  DosRun r = run(questionsAsked ? answers("Reader", s.number) : KeyScript(), o);
  EXPECT_EQ(r.exitCode, s.status) << r.describe();
  StopLine stop = parseStopLine(r.standardOutput);
  EXPECT_EQ(stop.code, s.status) << "[" << r.standardOutput << "]";
  EXPECT_TRUE(followsACall(stop.offset)) << std::hex << stop.offset;

  EXPECT_EQ(r.screen.rowText(1), kBannerTitle) << r.describe();  // the banner is shown
  EXPECT_EQ(r.screen.rowText(8).starts_with(kFirstPrompt.substr(0, 20)), questionsAsked)
      << r.describe();
  EXPECT_NE(r.screen.rowText(10), kClosing);
  EXPECT_EQ(exists("temp.kvd"), s.scratch);
  // Nothing is appended, and a read-only MSGAREA.CTL stays as it was.
  for (const fs::path& folder : {c_, d}) {
    if (auto m = dos::findFile(folder, "MSGAREA.CTL")) {
      EXPECT_EQ(readFile(*m), kOldBlock);
    }
  }
  EXPECT_EQ(r.scriptWordsTaken, r.scriptWords - (questionsAsked ? 1 : 0))
      << "the closing key is never read";
}

INSTANTIATE_TEST_SUITE_P(Causes, Stops, ::testing::ValuesIn(stops::stopCasesFor(stops::kDos)),
                         ByName());

// The stop line names the check that stopped the run: two causes at one
// check give one place, checks elsewhere give other places.
TEST_F(DosEdition, TheSameCheckGivesTheSamePlace) {
  struct Case {
    const char* name;
    std::string squish, msgArea;
  };
  const std::vector<Case> cases = {{"squish2", "NOSUCH.CFG", "MSGAREA.CTL"},
                                   {"squish3", "NODIR\\SQUISH.CFG", "MSGAREA.CTL"},
                                   {"msgarea2", "SQUISH.CFG", "NOSUCH.CTL"},
                                   {"msgarea3", "SQUISH.CFG", "NODIR\\MSGAREA.CTL"}};
  std::vector<std::future<DosRun>> runs;
  for (const Case& k : cases) {
    fs::path c = dir_ / k.name;
    fs::create_directories(c);
    withSettings(c, k.squish, k.msgArea);
    writeFile(c / "SQUISH.CFG", kSquish);
    runs.push_back(
        std::async(std::launch::async, [c] { return runIn(c, answers("Reader", "1")); }));
  }
  std::vector<StopLine> stops;
  for (auto& f : runs) stops.push_back(parseStopLine(f.get().standardOutput));
  EXPECT_EQ(stops[0].code, 2);
  EXPECT_EQ(stops[1].code, 3);
  EXPECT_EQ(stops[2].code, 2);
  EXPECT_EQ(stops[3].code, 3);
  EXPECT_NE(stops[0].offset, -1);
  EXPECT_NE(stops[2].offset, -1);
  EXPECT_EQ(stops[0].offset, stops[1].offset);
  EXPECT_EQ(stops[2].offset, stops[3].offset);
  EXPECT_NE(stops[0].offset, stops[2].offset);
}

// The banner's places and colours, the dialogue's rows and the cleared
// cells, from the video memory after a whole run.
// A whole dialogue of the rows that every console edition runs, those that
// the PC's screen of 80 columns and 25 rows holds with the standard streams
// on the console. The keyboard gives the access text in code page 866.
std::vector<console::DialogueCase> dialoguesOnThePc() {
  std::vector<console::DialogueCase> rows;
  for (const console::DialogueCase& c : console::kDialogues) {
    if (c.rows == 25 && c.columns == 80 && !c.outputToFile && !c.errorToFile &&
        c.standardInput == nullptr)
      rows.push_back(c);
  }
  return rows;
}
class DosDialogue : public DosEdition,
                    public ::testing::WithParamInterface<console::DialogueCase> {};
TEST_P(DosDialogue, AppendsTheBlocksAndLeavesTheScreen) {
  const console::DialogueCase& c = GetParam();
  KeyScript keys;
  keys.line(c.stored).line(c.number).type(c.closingKey);
  DosRun r = run(keys);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  for (const console::ScreenRow& row : c.screen) {
    EXPECT_EQ(r.screen.rowText(row.row), row.text) << "row " << row.row;
  }
  EXPECT_EQ(r.screen.attribute(c.closingRow, 1) & 0x0F,
            static_cast<int>(console::PcColour::LightCyan));
  EXPECT_EQ(r.screen.cursorRow, c.closingRow + 1);
  EXPECT_EQ(r.screen.cursorColumn, 1);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks(c.stored, std::stoi(c.number)));
  EXPECT_FALSE(exists("temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(Rows, DosDialogue, ::testing::ValuesIn(dialoguesOnThePc()), ByName());

class Banner : public DosEdition, public ::testing::WithParamInterface<int> {};

TEST_P(Banner, StandsAtItsPlacesInItsColours) {
  DosRunOptions o;
  if (GetParam() != 0x07) o.attributeAtStart = GetParam();  // DOSBox starts at 07h
  DosRun r = run(answers("Reader", "100"), o);
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  const DosScreen& s = r.screen;
  ASSERT_EQ(s.mode, 3);
  ASSERT_EQ(s.columns, 80);
  ASSERT_EQ(s.rows, 25);

  const int start = GetParam() & 0x7F;  // what was under the cursor, blink cleared
  const int background = start & 0x70;
  // The texts, where they start and in which colour.
  struct Text {
    int row, column;
    std::string text;
    int colour;
  };
  const std::vector<Text> texts = {{1, 1, kBannerTitle, 10},
                                   {2, 3, kDownload, 10},
                                   {2, 51, kAddress, 11},
                                   {6, 1, kAppending, 3},
                                   {8, 1, kFirstPrompt + "Reader", 10},
                                   {9, 1, kSecondPrompt + "100", 10},
                                   {10, 1, kClosing, 11}};
  // Every cell as it must be: the texts' characters in their colours, every
  // other cell a blank in the attribute of the clearing.
  std::vector<std::uint16_t> expected(80 * 25, static_cast<std::uint16_t>(start << 8 | ' '));
  for (const Text& t : texts) {
    std::string bytes = cp866(t.text);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      expected[static_cast<std::size_t>((t.row - 1) * 80 + t.column - 1) + i] =
          static_cast<std::uint16_t>((background | t.colour) << 8 |
                                     static_cast<unsigned char>(bytes[i]));
    }
  }
  std::ostringstream wrong;
  for (std::size_t at = 0; at < expected.size(); ++at) {
    if (at < s.cells.size() && s.cells[at] == expected[at]) continue;
    wrong << "row " << at / 80 + 1 << ", column " << at % 80 + 1 << ": " << std::hex
          << (at < s.cells.size() ? s.cells[at] : 0) << " instead of " << expected[at] << std::dec
          << "\n";
  }
  EXPECT_EQ(wrong.str(), "") << s.text();
  EXPECT_EQ(width(kBannerTitle), 75);
  EXPECT_EQ(width(kDownload), 48);
  EXPECT_EQ(width(kAddress), 25);
  // The cursor behind the closing line, in the BIOS data area and in the
  // CRT controller.
  EXPECT_EQ(s.cursorRow, 11);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_EQ(s.controllerCursor, 10 * 80);
}

INSTANTIATE_TEST_SUITE_P(StartAttributes, Banner, ::testing::Values(0x07, 0x9E), [](const auto& p) {
  return p.param == 0x07 ? std::string("LightGreyOnBlack") : std::string("BlinkingYellowOnBlue");
});

// An answer that fills its row to the last column moves the cursor to the
// next row, so the Enter behind it leaves an empty row.
TEST_F(DosEdition, AnAnswerThatFillsItsRowLeavesAnEmptyRow) {
  std::string access(80 - cp866(kFirstPrompt).size(), 'a');
  DosRun r = run(answers(access, "100"));
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.screen.rowText(8), kFirstPrompt + access) << r.describe();
  EXPECT_EQ(r.screen.rowText(9), "");
  EXPECT_EQ(r.screen.rowText(10), kSecondPrompt + "100");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks(access, 100));
}

// A line end on the bottom row scrolls the screen up by one row; the new
// bottom row is blank in the colour of that moment.
TEST_F(DosEdition, TheBottomRowScrollsTheScreenUp) {
  KeyScript keys;
  keys.line("Reader");
  for (int i = 0; i < 16; ++i) keys.key(key::kEnter);  // an empty answer: the next row
  keys.line("5").type(" ");
  DosRun r = run(keys);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  const DosScreen& s = r.screen;
  // Scrolled twice: by the Enter of "5" and by the line end of the closing
  // line.
  EXPECT_EQ(s.rowText(4), kAppending) << s.text();
  EXPECT_EQ(s.rowText(7), kSecondPrompt.substr(0, kSecondPrompt.size() - 1));
  EXPECT_EQ(s.rowText(23), "5");
  EXPECT_EQ(s.rowText(24), kClosing);
  EXPECT_EQ(s.attribute(24, 80), 0x0A) << "the row that the Enter of \"5\" scrolled in";
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(s.cells[24 * 80 + column - 1], 0x0B20) << "column " << column;
  }
  EXPECT_EQ(s.cursorRow, 25);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 5));
}

// A text mode stays; any other mode is replaced by the colour text mode 3.
struct DisplayMode {
  const char* name;
  const char* machine;
  int modeBefore;
  int modeAfter;
  int columns;
  std::uint16_t segment;
};

void PrintTo(const DisplayMode& m, std::ostream* os) {
  printRow(os, m.name)("machine", m.machine)("modeBefore", m.modeBefore)("modeAfter", m.modeAfter)(
      "columns", m.columns)("segment", m.segment);
}

class DisplayModes : public DosEdition, public ::testing::WithParamInterface<DisplayMode> {};

TEST_P(DisplayModes, AreKeptOrReplaced) {
  const DisplayMode& m = GetParam();
  DosRunOptions o;
  o.machine = m.machine;
  o.displayMode = m.modeBefore;
  DosRun r = run(answers("Reader", "100"), o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.screen.mode, m.modeAfter);
  EXPECT_EQ(r.screen.columns, m.columns);
  EXPECT_EQ(r.screen.segment, m.segment);
  std::string title = cp866(kBannerTitle);
  EXPECT_EQ(cp866(r.screen.rowText(1)), title.substr(0, static_cast<std::size_t>(m.columns)))
      << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayModes,
                         ::testing::Values(DisplayMode{.name = "ColourText80",
                                                       .machine = "svga_s3",
                                                       .modeBefore = 3,
                                                       .modeAfter = 3,
                                                       .columns = 80,
                                                       .segment = 0xB800},
                                           DisplayMode{.name = "ColourText40",
                                                       .machine = "svga_s3",
                                                       .modeBefore = 1,
                                                       .modeAfter = 1,
                                                       .columns = 40,
                                                       .segment = 0xB800},
                                           DisplayMode{.name = "GraphicsReplacedByText",
                                                       .machine = "svga_s3",
                                                       .modeBefore = 0x13,
                                                       .modeAfter = 3,
                                                       .columns = 80,
                                                       .segment = 0xB800},
                                           DisplayMode{.name = "Text132By25Kept",
                                                       .machine = "svga_s3",
                                                       .modeBefore = 0x55,
                                                       .modeAfter = 0x55,
                                                       .columns = 132,
                                                       .segment = 0xB800},
                                           DisplayMode{.name = "Text132By43Kept",
                                                       .machine = "svga_s3",
                                                       .modeBefore = 0x54,
                                                       .modeAfter = 0x54,
                                                       .columns = 132,
                                                       .segment = 0xB800},
                                           DisplayMode{.name = "Graphics640By480Replaced",
                                                       .machine = "svga_s3",
                                                       .modeBefore = 0x12,
                                                       .modeAfter = 3,
                                                       .columns = 80,
                                                       .segment = 0xB800},
                                           DisplayMode{.name = "MonochromeText",
                                                       .machine = "hercules",
                                                       .modeBefore = 7,
                                                       .modeAfter = 7,
                                                       .columns = 80,
                                                       .segment = 0xB000}),
                         ByName());

// The line editor, key by key: what the keys of both answers give.
struct Editing {
  const char* name;
  KeyScript first;
  KeyScript second;
  std::string access;
  int number;
};

std::vector<Editing> editingCases() {
  std::string x126(126, 'x');
  return {
      {"BackspaceRemovesTheLastCharacter",
       KeyScript().type("Rex").key(key::kBackspace).line("ader"), KeyScript().line("100"), "Reader",
       100},
      {"CtrlSRemovesTheLastCharacter", KeyScript().type("Rex").key(key::kCtrlS).line("ader"),
       KeyScript().line("100"), "Reader", 100},
      {"BackspaceOnAnEmptyLineDoesNothing",
       KeyScript().key(key::kBackspace).key(key::kCtrlS).line("Reader"), KeyScript().line("100"),
       "Reader", 100},
      {"EscRemovesAll", KeyScript().type("junk").key(key::kEsc).line("Reader"),
       KeyScript().line("100"), "Reader", 100},
      {"CtrlARemovesAll", KeyScript().type("junk").key(key::kCtrlA).line("Reader"),
       KeyScript().line("100"), "Reader", 100},
      {"CtrlFTakesBackWhatWasRubbedOut",
       KeyScript().type("Reader").key(key::kEsc).key(key::kCtrlF).key(key::kEnter),
       KeyScript().line("100"), "Reader", 100},
      {"CtrlDTakesBackOneCharacter",
       KeyScript().type("Reader").key(key::kEsc).key(key::kCtrlD).key(key::kCtrlD).line("x"),
       KeyScript().line("100"), "Rex", 100},
      {"CtrlFTakesBackThePreviousLine", KeyScript().line("12345"),
       KeyScript().key(key::kCtrlF).key(key::kEnter), "12345", 12345},
      {"CtrlDTakesBackThePreviousLineCharacterByCharacter", KeyScript().line("12345"),
       KeyScript().key(key::kCtrlD).key(key::kCtrlD).key(key::kEnter), "12345", 12},
      {"The127thKeyIsIgnored", KeyScript().type(x126).line("yz"), KeyScript().line("7"), x126, 7},
      {"CtrlZAndOtherControlKeysAreIgnored",
       KeyScript().type("Re").key(key::kCtrlZ).key(key::kCtrlC).key(key::kTab).line("ader"),
       KeyScript().line("100"), "Reader", 100},
      {"ExtendedKeysAreIgnored",
       KeyScript()
           .type("Re")
           .key(key::kF1)
           .key(key::kUp)
           .key(key::kLeft)
           .key(key::kHome)
           .key(key::kDelete)
           .key(key::kF12)
           .key(key::kAltX)
           .line("ader"),
       KeyScript().line("100"), "Reader", 100},
      {"Cp866LettersPassAsTheyAre", KeyScript().line(cp866("Читатель")), KeyScript().line("100"),
       cp866("Читатель"), 100},
      {"EnterOnAnEmptySecondAnswerWaitsForANumber", KeyScript().line(""),
       KeyScript().key(key::kEnter).line("  5 and more"), "", 5},
  };
}

void PrintTo(const Editing& e, std::ostream* os) {
  printRow(os, e.name)("access", e.access)("number", e.number);
}

class LineEditor : public DosEdition, public ::testing::WithParamInterface<Editing> {};

TEST_P(LineEditor, GivesTheAnswerAsEdited) {
  const Editing& e = GetParam();
  KeyScript keys = e.first;
  for (std::uint16_t w : e.second.words()) keys.key(w);
  keys.type(" ");
  DosRun r = run(keys);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks(e.access, e.number));
  if (kFirstPrompt.size() + e.access.size() <= 80) {
    // The echo on the screen shows the answer as it was taken.
    std::string echo = kFirstPrompt + dos::fromCp866(e.access);
    while (echo.ends_with(' ')) echo.pop_back();
    EXPECT_EQ(r.screen.rowText(8), echo) << r.describe();
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditor, ::testing::ValuesIn(editingCases()), ByName());

// The closing key wait takes one key press, whatever key it is.
struct ClosingKey {
  const char* name;
  std::uint16_t key;
};

void PrintTo(const ClosingKey& k, std::ostream* os) {
  printRow(os, k.name)("key", k.key);
}

class ClosingPrompt : public DosEdition, public ::testing::WithParamInterface<ClosingKey> {};

TEST_P(ClosingPrompt, TakesOneKeyAndEnds0) {
  KeyScript keys;
  keys.line("Reader").line("100").key(GetParam().key);
  DosRun r = run(keys);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  // An extended key gives 0 and keeps its scan code for the next key read,
  // so no second key is waited for.
  EXPECT_EQ(r.scriptWordsTaken, r.scriptWords);
  EXPECT_EQ(r.screen.rowText(10), kClosing);
  EXPECT_EQ(r.screen.rowText(11), "");  // Ctrl-C is an ordinary key: no "^C"
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
  EXPECT_FALSE(exists("temp.kvd"));
}

INSTANTIATE_TEST_SUITE_P(Keys, ClosingPrompt,
                         ::testing::Values(ClosingKey{"Letter", 0x2D78}, ClosingKey{"F1", key::kF1},
                                           ClosingKey{"CtrlC", key::kCtrlC}),
                         ByName());

// Ctrl-Break at a prompt: "^C" at the cursor, status 255, no stop line.
struct BreakAt {
  const char* name;
  KeyScript keys;
  int row;  // where "^C" is shown, behind what stood there
  std::string before;
  bool blocksWritten;
};

void PrintTo(const BreakAt& b, std::ostream* os) {
  printRow(os, b.name)("row", b.row)("before", b.before)("blocksWritten", b.blocksWritten);
}

class CtrlBreak : public DosEdition, public ::testing::WithParamInterface<BreakAt> {};

TEST_P(CtrlBreak, AtAPromptShowsTheBreakAndEnds255) {
  const BreakAt& b = GetParam();
  DosRun r = run(b.keys);
  EXPECT_EQ(r.exitCode, 255) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(r.breaksRaised, 1);
  EXPECT_EQ(r.screen.rowText(b.row), b.before + "^C") << r.describe();
  EXPECT_EQ(r.screen.cursorRow, b.row + 1);
  EXPECT_EQ(r.screen.cursorColumn, 1);
  // Keys typed ahead are discarded with the break.
  EXPECT_EQ(r.scriptWordsTaken, r.scriptWords);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + (b.blocksWritten ? squishBlocks("Reader", 100) : ""));
  // Only a complete run erases the scratch file.
  EXPECT_EQ(exists("temp.kvd"), b.blocksWritten);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, CtrlBreak,
    ::testing::Values(
        BreakAt{.name = "AtTheFirstQuestion",
                .keys = KeyScript().ctrlBreak(),
                .row = 8,
                .before = kFirstPrompt,
                .blocksWritten = false},
        BreakAt{
            .name = "InTheMiddleOfTheFirstAnswer",
            .keys = KeyScript().type("Rea").ctrlBreak().type("der").key(key::kEnter).line("100"),
            .row = 8,
            .before = kFirstPrompt + "Rea",
            .blocksWritten = false},
        BreakAt{.name = "AtTheSecondQuestion",
                .keys = KeyScript().line("Reader").ctrlBreak(),
                .row = 9,
                .before = kSecondPrompt,
                .blocksWritten = false},
        BreakAt{.name = "AtTheClosingPrompt",
                .keys = KeyScript().line("Reader").line("100").ctrlBreak(),
                .row = 11,
                .before = "",
                .blocksWritten = true}),
    ByName());

// Every file read ends its lines at CR LF, at a lone CR and at a lone LF.
struct LineEnd {
  const char* name;
  const char* bytes;
};

void PrintTo(const LineEnd& e, std::ostream* os) {
  printRow(os, e.name)("bytes", e.bytes);
}

class LineEnds : public DosEdition, public ::testing::WithParamInterface<LineEnd> {};

TEST_P(LineEnds, EndTheLinesOfTheSettingsAndOfSquishCfg) {
  const std::string end = GetParam().bytes;
  writeFile(c_ / "kavrid.cfg", "SQUISH_PATH=SQUISH.CFG" + end + "MSGAREA_CTL=MSGAREA.CTL" + end +
                                   "ORIGIN=" + kOrigin + end);
  writeFile(c_ / "SQUISH.CFG",
            "; areas" + end + kWorkedLine + end + "EchoArea SECOND C:\\MAIL\\SECOND" + end);
  DosRun r = run(answers("Reader", "100"));
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
}

INSTANTIATE_TEST_SUITE_P(Files, LineEnds,
                         ::testing::Values(LineEnd{"CrLf", "\r\n"}, LineEnd{"LoneCr", "\r"},
                                           LineEnd{"LoneLf", "\n"}),
                         ByName());

// Many echo areas: the numbered blocks of a long SQUISH.CFG, with comments
// and other lines between them.
struct LongScan {
  std::string squish;
  std::string blocks;
  int areas = 0;
};
LongScan longScan(int lines, int first) {
  LongScan s;
  std::int16_t number = static_cast<std::int16_t>(first);
  for (int i = 1; i <= lines; ++i) {
    std::string n = std::to_string(i);
    if (i % 10 == 0) {
      s.squish += "; area " + n + " is gone\r\n";
    } else if (i % 10 == 5) {
      s.squish += "EchoArea AREA" + n + " C:\\MAIL\\A" + n + " ; with a comment\r\n";
    } else {
      s.squish += "EchoArea AREA" + n + " C:\\MAIL\\A" + n + " -$ \"Area " + n + "\" -p2:5020/" +
                  n + "\r\n";
      s.blocks +=
          block(number, "Reader", "Area " + n, "C:\\MAIL\\A" + n, "AREA" + n, "2:5020/" + n);
      number = static_cast<std::int16_t>(number + 1);
      ++s.areas;
    }
  }
  return s;
}

TEST_F(DosEdition, ALongScanAppendsEveryBlockByteForByte) {
  // 4000 lines, 3200 areas numbered from 32000: the numbers pass 32767 and go
  // on from -32768.
  LongScan s = longScan(4000, 32000);
  writeFile(c_ / "SQUISH.CFG", s.squish);
  DosRunOptions o;
  o.watchdogTicks = 100 * 18;
  DosRun r = run(answers("Reader", "32000"), o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  std::string got = file("MSGAREA.CTL");
  EXPECT_EQ(got.size(), kOldBlock.size() + s.blocks.size());
  EXPECT_TRUE(got == kOldBlock + s.blocks);
  EXPECT_NE(got.find("MsgArea -32768\r\n"), std::string::npos);
  EXPECT_FALSE(exists("temp.kvd"));
}

// Ctrl-Break during the file work: acted upon between two lines of the
// scan, so that MSGAREA.CTL holds whole blocks only.
TEST_F(DosEdition, CtrlBreakDuringTheScanStopsItBetweenTwoLines) {
  LongScan s = longScan(300, 1);
  writeFile(c_ / "SQUISH.CFG", s.squish);
  KeyScript keys;
  keys.line("Reader").line("1").ctrlBreakAtOpen(60).type(" ");
  DosRun r = run(keys);
  EXPECT_EQ(r.exitCode, 255) << r.describe();
  EXPECT_EQ(r.breaksRaised, 1);
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(r.screen.rowText(10), "^C") << r.describe();  // not behind the closing prompt
  std::string got = file("MSGAREA.CTL");
  ASSERT_TRUE(got.starts_with(kOldBlock));
  std::string appended = got.substr(kOldBlock.size());
  EXPECT_LT(appended.size(), s.blocks.size());
  EXPECT_GT(appended.size(), 0u);
  EXPECT_EQ(s.blocks.substr(0, appended.size()), appended);
  EXPECT_TRUE(appended.ends_with("End MsgArea\r\n \r\n")) << "a block cut in its middle";
  EXPECT_TRUE(exists("temp.kvd"));
}

// A device fault, raised as DOS raises one (DOSBox itself never calls the
// critical-error handler): the handler fails the call at once, nobody is
// asked, and the run stops with 150 plus the critical-error number.
struct DeviceFault {
  const char* name;
  DosService service;
  int number;
  bool scratchFileLeft;
};

void PrintTo(const DeviceFault& f, std::ostream* os) {
  printRow(os, f.name)("service", static_cast<int>(f.service))("number", f.number)(
      "scratchFileLeft", f.scratchFileLeft);
}

class CriticalError : public DosEdition, public ::testing::WithParamInterface<DeviceFault> {};

TEST_P(CriticalError, FailsTheCallAndStopsWith150PlusItsNumber) {
  const DeviceFault& f = GetParam();
  KeyScript keys;
  keys.line("Reader").line("100").criticalError(f.service, 1, f.number).type(" ");
  DosRun r = run(keys);
  const int code = 150 + f.number;
  EXPECT_TRUE(r.criticalErrorRaised);
  EXPECT_EQ(r.criticalErrorAnswer, 3) << "the handler must answer: fail";
  EXPECT_EQ(r.exitCode, code) << r.describe();
  EXPECT_EQ(parseStopLine(r.standardOutput).code, code) << "[" << r.standardOutput << "]";
  EXPECT_EQ(exists("temp.kvd"), f.scratchFileLeft);
  // MSGAREA.CTL holds whole blocks only.
  std::string got = file("MSGAREA.CTL");
  ASSERT_TRUE(got.starts_with(kOldBlock));
  std::string all = squishBlocks("Reader", 100);
  std::string appended = got.substr(kOldBlock.size());
  EXPECT_TRUE(appended.empty() || appended == all.substr(0, kWorkedBlock.size()) || appended == all)
      << appended;
}

INSTANTIATE_TEST_SUITE_P(Faults, CriticalError,
                         ::testing::Values(DeviceFault{.name = "DriveNotReadyAtTheOpenOfSquishCfg",
                                                       .service = DosService::Open,
                                                       .number = 2,
                                                       .scratchFileLeft = false},
                                           DeviceFault{.name = "WriteProtectedAtTheScratchFile",
                                                       .service = DosService::Create,
                                                       .number = 0,
                                                       .scratchFileLeft = false},
                                           DeviceFault{.name = "GeneralFailureAtAWrite",
                                                       .service = DosService::Write,
                                                       .number = 12,
                                                       .scratchFileLeft = true}),
                         ByName());

// A Ctrl-C that DOS sees inside one of the run's calls (DOSBox itself never
// calls int 23h): the run ends as a break does, with no stop line, and
// MSGAREA.CTL holds whole blocks only.
// A row of the Ctrl-C tests: the DOS service whose call sees it.
struct ServiceCase {
  const char* name;
  DosService service;
};

void PrintTo(const ServiceCase& c, std::ostream* os) {
  printRow(os, c.name)("service", static_cast<int>(c.service));
}

class CtrlCSeenByDos : public DosEdition, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(CtrlCSeenByDos, EndsTheRunWith255) {
  KeyScript keys;
  keys.line("Reader").line("100").ctrlCAtCall(GetParam().service, 1).type(" ");
  DosRun r = run(keys);
  EXPECT_TRUE(r.ctrlCRaised);
  EXPECT_FALSE(r.ctrlCTakenByPreviousHandler);
  EXPECT_EQ(r.exitCode, 255) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_NE(r.screen.rowText(10), kClosing);
  std::string got = file("MSGAREA.CTL");
  ASSERT_TRUE(got.starts_with(kOldBlock));
  std::string all = squishBlocks("Reader", 100);
  std::string appended = got.substr(kOldBlock.size());
  EXPECT_TRUE(appended.empty() || appended == all.substr(0, kWorkedBlock.size())) << appended;
}

INSTANTIATE_TEST_SUITE_P(Calls, CtrlCSeenByDos,
                         ::testing::Values(ServiceCase{"AtTheOpenOfSquishCfg", DosService::Open},
                                           ServiceCase{"AtAWriteDuringTheScan", DosService::Write}),
                         ByName());

// A Ctrl-C that DOS sees at a call of a block's own (its open, the writes of
// its two 128-byte pieces, its close): DOS carries the call out, and the run
// ends with 255 only once the block is whole. One at the block's open ends
// the run before the block begins. Counted from the second answer on: the
// opens of SQUISH.CFG and of the scratch file come first, then for each of
// kSquish's four lines the scratch file's two re-opens (each closing it
// first, the close handing its last line on in a write from the second line
// on) and MSGAREA.CTL's open and close.
struct CallInABlock {
  const char* name;
  DosService service;
  int n;
  int blocksLeft;  // whole blocks appended when the run has ended
};

void PrintTo(const CallInABlock& c, std::ostream* os) {
  printRow(os, c.name)("service", static_cast<int>(c.service))("n", c.n)("blocksLeft",
                                                                         c.blocksLeft);
}

class CtrlCInABlock : public DosEdition, public ::testing::WithParamInterface<CallInABlock> {};

TEST_P(CtrlCInABlock, EndsTheRunWith255OnceTheBlockIsWhole) {
  const CallInABlock& c = GetParam();
  KeyScript keys;
  keys.line("Reader").line("100").ctrlCAtCall(c.service, c.n).type(" ");
  DosRun r = run(keys);
  EXPECT_TRUE(r.ctrlCRaised);
  EXPECT_FALSE(r.ctrlCTakenByPreviousHandler);
  EXPECT_EQ(r.exitCode, 255) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_NE(r.screen.rowText(10), kClosing) << r.describe();
  const std::string blocks[] = {"", kWorkedBlock, squishBlocks("Reader", 100)};
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + blocks[c.blocksLeft]);
  EXPECT_TRUE(exists("temp.kvd"));
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CtrlCInABlock,
    ::testing::Values(CallInABlock{"TheFirstBlocksOpen", DosService::Open, 11, 0},
                      CallInABlock{"TheFirstBlocksFirstPiece", DosService::Write, 3, 1},
                      CallInABlock{"TheFirstBlocksSecondPiece", DosService::Write, 4, 1},
                      CallInABlock{"TheFirstBlocksClose", DosService::Close, 9, 1},
                      CallInABlock{"TheSecondBlocksOpen", DosService::Open, 14, 1},
                      CallInABlock{"TheSecondBlocksFirstPiece", DosService::Write, 6, 2},
                      CallInABlock{"TheSecondBlocksSecondPiece", DosService::Write, 7, 2},
                      CallInABlock{"TheSecondBlocksClose", DosService::Close, 12, 2}),
    ByName());

// The same in a run without a dialogue, swept over every open, write and
// close of the run, counted from its start: wherever DOS sees the Ctrl-C,
// MSGAREA.CTL holds the blocks before it whole (none, the first, both) and
// the run ends with 255; once the calls of that service are over, it ends
// with 0 and both blocks.
class CtrlCAtEveryCall : public DosEdition, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(CtrlCAtEveryCall, LeavesWholeBlocksWithoutADialogue) {
  const DosService service = GetParam().service;
  const std::string whole[] = {kOldBlock, kOldBlock + kWorkedBlock,
                               kOldBlock + squishBlocks("Reader", 100)};
  int before = 0;       // blocks whole at the Ctrl-C before
  bool inside = false;  // a Ctrl-C came with the first block whole
  for (int n = 1;; ++n) {
    ASSERT_LE(n, 40) << "the calls never ended";
    writeFile(c_ / "MSGAREA.CTL", kOldBlock);
    fs::remove(c_ / "temp.kvd");
    DosRunOptions o;
    o.arguments = "--access=Reader --first=100";
    KeyScript keys;
    keys.ctrlCAtCall(service, n);
    DosRun r = run(keys, o);
    const std::string f = file("MSGAREA.CTL");
    if (!r.ctrlCRaised) {
      EXPECT_EQ(r.exitCode, 0) << "call " << n << r.describe();
      EXPECT_EQ(f, whole[2]) << "call " << n;
      break;
    }
    EXPECT_FALSE(r.ctrlCTakenByPreviousHandler) << "call " << n;
    EXPECT_EQ(r.exitCode, 255) << "call " << n << r.describe();
    int blocks = -1;
    for (int b = 0; b < 3; ++b) {
      if (f == whole[b]) blocks = b;
    }
    ASSERT_GE(blocks, before) << "call " << n << ": MSGAREA.CTL is\n" << f;
    if (blocks == 1) inside = true;
    before = blocks;
  }
  EXPECT_TRUE(inside) << "no Ctrl-C came between the first block and the second";
}

INSTANTIATE_TEST_SUITE_P(Services, CtrlCAtEveryCall,
                         ::testing::Values(ServiceCase{"Opens", DosService::Open},
                                           ServiceCase{"Writes", DosService::Write},
                                           ServiceCase{"Closes", DosService::Close}),
                         ByName());

// The dialogue is held on the keyboard and the screen themselves: a
// redirected standard input answers nothing, and with MSGAREA_CTL empty the
// blocks go to the standard output, here a file.
TEST_F(DosEdition, ARedirectedStandardInputAnswersNoQuestion) {
  DosRunOptions o;
  o.standardInput = "Wrong\r\n5\r\n";
  DosRun r = run(answers("Reader", "100"), o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
}

TEST_F(DosEdition, AnEmptyMsgAreaCtlSettingSendsTheBlocksToTheStandardOutput) {
  withSettings(c_, "SQUISH.CFG", "");
  DosRun r = run(answers("Reader", "100"));
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.standardOutput, squishBlocks("Reader", 100));
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_EQ(r.screen.rowText(10), kClosing);
}

// Blocks that DOS writes to the screen itself, through CON, stay there: the
// console writes only its own cells and takes the cursor from the BIOS, so
// the closing prompt follows the blocks on the next row.
struct BlocksOnTheScreen {
  const char* name;
  const char* msgAreaCtl;
  bool standardOutputToFile;
};

void PrintTo(const BlocksOnTheScreen& b, std::ostream* os) {
  printRow(os, b.name)("msgAreaCtl", b.msgAreaCtl)("standardOutputToFile", b.standardOutputToFile);
}

class BlocksThroughCon : public DosEdition,
                         public ::testing::WithParamInterface<BlocksOnTheScreen> {};

TEST_P(BlocksThroughCon, StayOnTheScreenAndTheClosingPromptFollowsThem) {
  const BlocksOnTheScreen& b = GetParam();
  withSettings(c_, "SQUISH.CFG", b.msgAreaCtl);
  DosRunOptions o;
  o.standardOutputToFile = b.standardOutputToFile;
  DosRun r = run(answers("Reader", "100"), o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  const DosScreen& s = r.screen;
  std::vector<std::string> lines;
  std::string blocks = squishBlocks("Reader", 100);
  for (std::size_t at = 0, end; (end = blocks.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    std::string line = blocks.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  // The closing line and its line end came last: the cursor stands below it.
  const int prompt = s.cursorRow - 1;
  EXPECT_EQ(s.cursorColumn, 1) << s.text();
  ASSERT_GT(prompt, static_cast<int>(lines.size())) << s.text();
  EXPECT_EQ(s.rowText(prompt), kClosing) << s.text();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(s.rowText(prompt - static_cast<int>(lines.size()) + static_cast<int>(i)), lines[i])
        << "block line " << i << "\n"
        << s.text();
  }
}

INSTANTIATE_TEST_SUITE_P(Names, BlocksThroughCon,
                         ::testing::Values(BlocksOnTheScreen{"Con", "CON", true},
                                           BlocksOnTheScreen{"EmptyNameWithoutRedirection", "",
                                                             false}),
                         ByName());

TEST_F(DosEdition, EachEchoLineMakesOnlyTheCallsTheRulesNeed) {
  auto callsFor = [&](int lines) {
    writeFile(c_ / "SQUISH.CFG", dos::echoLines(lines));
    writeFile(c_ / "MSGAREA.CTL", kOldBlock);
    DosRun r = run(answers("Reader", "1000"));
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    const std::string appended = file("MSGAREA.CTL");
    EXPECT_EQ(std::count(appended.begin(), appended.end(), '\n'), 4 + 9 * lines);
    return static_cast<double>(r.dosCalls);
  };
  ASSERT_EQ(dos::echoLines(1).size(), 32u);
  const std::size_t blockBytes =
      e2e::block(1000, "Reader", "A0000", "C:\\MAIL\\A0000", "A0000", "").size();
  const double perLine = (callsFor(300) - callsFor(100)) / 200;
  EXPECT_EQ(perLine, dos::callsPerEchoLineTheRulesNeed(blockBytes, 32));
}

// A file name goes to DOS whole: cut at 79 bytes, the longer name would name
// the existing MSGAREA.CTL; whole, DOS finds no such path.
TEST_F(DosEdition, AFileNameLongerThan79BytesIsNotCut) {
  std::string name;
  while (name.size() < 79 - 11) name += ".\\";
  name += "MSGAREA.CTL";
  ASSERT_EQ(name.size(), 79u);
  withSettings(c_, "SQUISH.CFG", name);
  DosRun whole = run(answers("Reader", "100"));
  EXPECT_EQ(whole.exitCode, 0) << whole.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));

  withSettings(c_, "SQUISH.CFG", name + "\\OTHER.CTL");
  DosRun longer = run(answers("Reader", "100"));
  EXPECT_EQ(longer.exitCode, 3) << longer.describe();
  EXPECT_EQ(parseStopLine(longer.standardOutput).code, 3);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
}

// The handles of a run: the settings file and SQUISH.CFG stay open all run,
// the scratch file and MSGAREA.CTL take one each while they are open, so
// four beside DOS's five standard ones. With 11 handles inherited a
// program's table of 20 has exactly those four left.
TEST_F(DosEdition, FourHandlesBesideTheStandardOnesAreEnough) {
  DosRunOptions o;
  o.handlesLeftOpen = 11;
  DosRun r = run(answers("Reader", "100"), o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
  EXPECT_FALSE(exists("temp.kvd"));
}

// A report kept in a file takes no fifth handle: the file is checked at the
// start and closed, and opened again to append the report at the end.
TEST_F(DosEdition, AReportKeptInAFileTakesNoFifthHandle) {
  DosRunOptions o;
  o.handlesLeftOpen = 11;
  o.arguments = "--report=KAVRID.LOG";
  DosRun r = run(answers("Reader", "100"), o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
  const std::string log = file("KAVRID.LOG");
  EXPECT_TRUE(
      log.ends_with("SQUISH.CFG:4: 4 lines read\r\nMSGAREA.CTL:5: 2 blocks appended, "
                    "areas 100 to 101, from byte 42: cutting the file to 42 bytes "
                    "undoes the run\r\n"))
      << log;
}

// One more handle taken and the fourth open fails: the run stops with DOS's
// 4 (too many open files) at MSGAREA.CTL's open, which is left as it was.
TEST_F(DosEdition, AFifthHandleMissingStopsTheRunWith4) {
  DosRunOptions o;
  o.handlesLeftOpen = 12;
  DosRun r = run(answers("Reader", "100"), o);
  EXPECT_EQ(r.exitCode, 4) << r.describe();
  EXPECT_EQ(parseStopLine(r.standardOutput).code, 4);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

// A divide error in another program's code while the run calls DOS (a
// resident program's, here the launcher's) is that program's: it goes to
// the handler that was there before, and the run goes on.
TEST_F(DosEdition, ADivideErrorOutsideTheProgramGoesToThePreviousHandler) {
  KeyScript keys;
  keys.line("Reader").line("100").divideErrorAtCall(DosService::Open, 1).type(" ");
  DosRun r = run(keys);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_TRUE(r.divideErrorPassedOn) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
  EXPECT_FALSE(exists("temp.kvd"));
}

// The start code up to the processor check, read from the linker map and
// disassembled: the entry of the executable's header is _start, and every
// instruction from there to kavridCpuChecked is one that an 8086 has (no
// 0Fh opcode, no operand- or address-size prefix, no FS or GS, none of the
// 186's and 286's additions).
std::uint32_t mapAddress(const std::string& map, const std::string& symbol) {
  std::smatch m;
  std::regex line("\\n\\s+0x([0-9a-f]+)\\s+" + symbol + "\\n");
  if (!std::regex_search(map, m, line)) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
}

// The deepest path the tests know, a stop at the open of MSGAREA.CTL: the
// launcher measures the stack, and it stays inside its reserve.
TEST_F(DosEdition, TheStackOfAStopStaysInsideItsReserve) {
  fs::remove(c_ / "MSGAREA.CTL");
  DosRun r = run(answers("Reader", "100"));
  EXPECT_EQ(r.exitCode, 2) << r.describe();
  EXPECT_NE(r.stackLowest, 0) << r.describe();
}

// ---- The operator's options, from the command tail -----------------------------

class DosOptions : public DosEdition {
 protected:
  DosRun runWith(const std::string& arguments) {
    DosRunOptions o;
    o.arguments = arguments;
    return run(KeyScript{}, o);
  }
};

TEST_F(DosOptions, TheAnswersAsOptionsRunWithoutTheDialogue) {
  DosRun r = runWith("--access=\"Sysop only\" --first 100");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.scriptWordsTaken, 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Sysop only", 100));
  EXPECT_EQ(r.screen.text().find("Zelmorin"), std::string::npos) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(DosOptions, FirstNextNumbersBehindTheHighestAreaHeld) {
  writeFile(c_ / "MSGAREA.CTL", kOldBlock + "msgarea\t41\r\n");
  DosRun r = runWith("--first=next --access=Reader");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "msgarea\t41\r\n" + squishBlocks("Reader", 42));
}

TEST_F(DosOptions, ADryRunPrintsWhatTheRealRunAppends) {
  writeFile(c_ / "MSGAREA.CTL", kOldBlock + "\x1A");
  DosRun r = runWith("--dry-run --access=Reader --first=100");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + "\x1A");
  EXPECT_EQ(r.standardOutput, squishBlocks("Reader", 100));
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(DosOptions, ASecondMonthlyRunAppendsNothing) {
  const std::string monthly = "--new-only --first=next --access=Reader";
  DosRun first = runWith(monthly);
  ASSERT_EQ(first.exitCode, 0) << first.describe();
  // "MsgArea 1" is the highest number held, and neither tag of SQUISH.CFG.
  const std::string once = kOldBlock + squishBlocks("Reader", 2);
  ASSERT_EQ(file("MSGAREA.CTL"), once);
  DosRun second = runWith(monthly);
  EXPECT_EQ(second.exitCode, 0) << second.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), once);
  EXPECT_EQ(second.standardOutput, "");
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(DosOptions, NewOnlyPassesOverTagsHeldAndTagsGivenTwice) {
  // OLD stands in MSGAREA.CTL, SECOND earlier in SQUISH.CFG: another letter
  // case is the same tag.
  writeFile(c_ / "SQUISH.CFG", kSquish + "EchoArea old C:\\O\r\nEchoArea second C:\\2\r\n");
  DosRun r = runWith("--new-only --access=Reader --first=100");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
}

// Lines that the program wrote through DOS onto the screen, each on as many
// rows as it takes, one below the other (so each ended in CR LF).
void expectScreenLines(const dos::DosScreen& s, const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  for (const std::string& l : lines) {
    for (std::size_t at = 0; at == 0 || at < l.size(); at += static_cast<std::size_t>(s.columns)) {
      std::string row = l.substr(at, static_cast<std::size_t>(s.columns));
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
  }
  int first = 0;
  for (int row = 1; row <= s.rows && first == 0; ++row) {
    if (s.rowText(row) == rows.front()) first = row;
  }
  ASSERT_NE(first, 0) << "no row reads \"" << rows.front() << "\"\n" << s.text();
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(s.rowText(first + static_cast<int>(i)), rows[i]) << s.text();
}

// MSGAREA.CTL on a full FAT floppy image: its last cluster has room for the
// block's first 128-byte piece, not for the second. DOS takes the piece, the
// second write only in part (101), and the zero-byte write that cuts the
// block back leaves the file as it was on a full disk: the cut is checked
// by a seek to the end, and the line under the stop line says how many of
// the block's bytes remain.
TEST_F(DosOptions, ACutBackThatDoesNotTakeOnAFullDiskIsTold) {
  const fs::path image = dir_ / "floppy.img";
  const std::string old =
      kOldBlock + std::string(3 * 512 - 150 - kOldBlock.size() - 2, '.') + "\r\n";
  writeFile(dir_ / "old.ctl", old);
  const std::string made =
      "cd '" + dir_.string() +
      "' && mformat -i floppy.img -C -f 1440 :: && mcopy -i floppy.img old.ctl "
      "::MSGAREA.CTL && mdir -i floppy.img :: > free.txt";
  ASSERT_EQ(std::system(made.c_str()), 0) << "mtools (make setup dos) makes the image";
  std::smatch m;
  const std::string listing = readFile(dir_ / "free.txt");
  ASSERT_TRUE(std::regex_search(listing, m, std::regex("([0-9 ]+) bytes free"))) << listing;
  std::string digits = m[1].str();
  std::erase(digits, ' ');
  writeFile(dir_ / "filler", std::string(std::stoul(digits), 'f'));
  const std::string filled = "cd '" + dir_.string() + "' && mcopy -i floppy.img filler ::FILLER";
  ASSERT_EQ(std::system(filled.c_str()), 0);
  writeFile(c_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=A:\\MSGAREA.CTL\r\nORIGIN=" + kOrigin + "\r\n");
  writeFile(c_ / "SQUISH.CFG", kWorkedLine + "\r\n");
  DosRunOptions o;
  o.arguments = "--access=Reader --first=100";
  o.drives.push_back({.letter = 'A', .folder = image, .readOnly = false, .floppyImage = true});
  DosRun r = run(KeyScript{}, o);
  EXPECT_EQ(r.exitCode, 101) << r.describe();
  const std::string back =
      "cd '" + dir_.string() + "' && mcopy -n -i floppy.img ::MSGAREA.CTL after.ctl";
  ASSERT_EQ(std::system(back.c_str()), 0);
  const std::string after = readFile(dir_ / "after.ctl");
  ASSERT_TRUE(after.starts_with(old)) << after;
  const size_t left = after.size() - old.size();
  EXPECT_GE(left, 128u);
  EXPECT_EQ(after.substr(old.size()), kWorkedBlock.substr(0, left));
  EXPECT_TRUE(r.standardOutput.starts_with("Runtime error 101 at ")) << r.describe();
  expectScreenLines(r.screen, {"kavrid: MSGAREA.CTL \"A:\\MSGAREA.CTL\": the block could not be "
                               "taken back: " +
                               std::to_string(left) + " of its bytes remain, from byte " +
                               std::to_string(old.size())});
}

TEST_F(DosOptions, TheReportTellsWhatWasDoneAndWhatWasPassedOver) {
  writeFile(c_ / "SQUISH.CFG", kSquish + "  EchoArea IND C:\\I\r\nEchoArea old C:\\O\r\n");
  DosRun r = runWith("--report --new-only --first=next --access=Reader");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  expectScreenLines(
      r.screen,
      {"SQUISH.CFG:5: no block: indented: \"  EchoArea IND C:\\I\"",
       "SQUISH.CFG:4: the block of area 3 (\"SECOND\") has no address: no \"-p\" behind the "
       "description",
       "kavrid: 1 area already in MSGAREA.CTL was passed over", "SQUISH.CFG:6: 6 lines read",
       "MSGAREA.CTL:5: 2 blocks appended, areas 2 to 3, from byte 42: cutting the file to 42 "
       "bytes undoes the run"});
  EXPECT_EQ(r.standardOutput, "");
  ASSERT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 2));
  // The undo that the report names.
  fs::resize_file(c_ / "MSGAREA.CTL", 42);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

// A DOS shell cannot redirect the standard error: --report=KAVRID.LOG keeps
// the report, every line of it with --verbose, in CR LF lines behind a line
// with the date and time (DOS knows no offset from UTC) and the options.
TEST_F(DosOptions, ReportToAFileKeepsTheReportWholeInCrLfLines) {
  // Areas that MSGAREA.CTL holds, each a line of the verbose report: 200
  // lines, kept whole in the report's store in memory taken from DOS.
  constexpr int kHeld = 200;
  std::string squish, held;
  for (int i = 1; i <= kHeld; ++i) {
    const std::string tag = "RU.AREA" + std::to_string(i);
    squish += "EchoArea " + tag + " C:\\MAIL\\A" + std::to_string(i) + " -p2:5020/1\r\n";
    held += "MsgArea " + std::to_string(i) + "\r\n    Tag   " + tag + "\r\nEnd MsgArea\r\n";
  }
  writeFile(c_ / "SQUISH.CFG", squish);
  writeFile(c_ / "MSGAREA.CTL", held);
  writeFile(c_ / "KAVRID.LOG", "older\r\n");
  const std::string arguments =
      "--new-only --first=next --access=Reader --report=KAVRID.LOG --verbose";
  DosRun r = runWith(arguments);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), held);
  std::string expected;
  for (int i = 1; i <= kHeld; ++i) {
    expected += "SQUISH.CFG:" + std::to_string(i) + ": no block: the tag \"RU.AREA" +
                std::to_string(i) + "\" is already in MSGAREA.CTL:" + std::to_string(3 * i - 1) +
                "\r\n";
  }
  expected += "kavrid: " + std::to_string(kHeld) +
              " areas already in MSGAREA.CTL were passed over\r\n"
              "SQUISH.CFG:" +
              std::to_string(kHeld) + ": " + std::to_string(kHeld) +
              " lines read\r\nkavrid: no block appended\r\n";
  const std::string log = file("KAVRID.LOG");
  ASSERT_TRUE(log.starts_with("older\r\n")) << log;
  const size_t headEnd = log.find("\r\n", 7);
  ASSERT_NE(headEnd, std::string::npos) << log;
  EXPECT_TRUE(std::regex_match(
      log.substr(7, headEnd - 7),
      std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} kavrid " + arguments)))
      << log;
  EXPECT_EQ(log.substr(headEnd + 2), expected);
  // Nothing on the screen: the report went to the file.
  EXPECT_EQ(r.screen.text().find("already in"), std::string::npos) << r.describe();
}

TEST_F(DosOptions, TheReportOfADialogueFollowsTheClosingPrompt) {
  DosRunOptions o;
  o.arguments = "--report";
  DosRun r = run(answers("Reader", "100"), o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.screen.rowText(10), kClosing) << r.describe();
  expectScreenLines(
      r.screen,
      {"SQUISH.CFG:4: the block of area 101 (\"SECOND\") has no address: no \"-p\" behind the "
       "description",
       "SQUISH.CFG:4: 4 lines read",
       "MSGAREA.CTL:5: 2 blocks appended, areas 100 to 101, from byte 42: cutting the file to 42 "
       "bytes undoes the run"});
  EXPECT_EQ(r.screen.rowText(11).substr(0, 14), "SQUISH.CFG:4: ") << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
}

TEST_F(DosOptions, TheReportOfAStopTellsWhatCameBefore) {
  fs::remove(c_ / "MSGAREA.CTL");
  DosRun r = runWith("--report --new-only --first=next --access=Reader");
  EXPECT_EQ(r.exitCode, 2) << r.describe();
  EXPECT_TRUE(r.standardOutput.starts_with("Runtime error 002 at 0000:")) << r.standardOutput;
  expectScreenLines(r.screen, {"SQUISH.CFG:0: 0 lines read before the run stopped",
                               "kavrid: no block appended before the run stopped"});
  EXPECT_FALSE(exists("MSGAREA.CTL"));
}

// ---- The monthly re-run: what MSGAREA.CTL holds, and what a run finds again --------

class DosHeldAreas : public DosOptions, public ::testing::WithParamInterface<rerun::HeldCase> {};
TEST_P(DosHeldAreas, AreReadFromEveryByteAndNumberedWithoutWrapping) {
  const rerun::HeldCase& c = GetParam();
  writeFile(c_ / "SQUISH.CFG", c.squish);
  writeFile(c_ / "MSGAREA.CTL", c.msgArea);
  if (c.scratchBefore) writeFile(c_ / "temp.kvd", *c.scratchBefore);
  DosRun r = runWith(c.arguments);
  EXPECT_EQ(r.exitCode, c.status) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), c.after);
  if (!c.told.empty()) expectScreenLines(r.screen, {c.told});
  EXPECT_EQ(exists("temp.kvd"), c.scratchLeft);
  if (c.scratchLeft && c.scratchBefore) {
    EXPECT_EQ(file("temp.kvd"), *c.scratchBefore);
  }
}
INSTANTIATE_TEST_SUITE_P(Rows, DosHeldAreas, ::testing::ValuesIn(rerun::heldCases()), ByName());

class DosFoundAgain : public DosOptions, public ::testing::WithParamInterface<rerun::FormCase> {};
TEST_P(DosFoundAgain, ByTheNextMonthlyRunWhichAppendsOnlyTheNewArea) {
  const rerun::FormCase& c = GetParam();
  writeFile(c_ / "SQUISH.CFG", c.line);
  writeFile(c_ / "MSGAREA.CTL", c.msgArea);
  DosRun first = runWith(c.options + " --access=R --first=7");
  ASSERT_EQ(first.exitCode, 0) << first.describe();
  const std::string written = file("MSGAREA.CTL");
  ASSERT_NE(written.find("MsgArea 7\r\n"), std::string::npos) << written;
  writeFile(c_ / "SQUISH.CFG",
            (c.lineAgain.empty() ? c.line : c.lineAgain) + rerun::areaLine("NEXT.AREA"));
  DosRun next = runWith(c.options + " --new-only --first=next --access=R");
  EXPECT_EQ(next.exitCode, 0) << next.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), written + rerun::areaBlock(8, "NEXT.AREA"));
}
INSTANTIATE_TEST_SUITE_P(Forms, DosFoundAgain, ::testing::ValuesIn(rerun::formCases()), ByName());

// A device as MSGAREA.CTL holds no tags and no numbers: the reading before
// the scan opens it and reads nothing from it (CON would wait for keys).
class DosDeviceHeld : public DosOptions, public ::testing::WithParamInterface<const char*> {};
TEST_P(DosDeviceHeld, HoldsNothing) {
  const std::string device = GetParam();
  writeFile(c_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=" + device + "\r\nORIGIN=x\r\n");
  writeFile(c_ / "SQUISH.CFG", "; no areas\r\n");
  DosRun r = runWith("--report --new-only --first=next --access=R");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  expectScreenLines(r.screen,
                    {device + ": not a regular file: read as holding no tags and no numbers"});
}
INSTANTIATE_TEST_SUITE_P(Names, DosDeviceHeld, ::testing::Values("NUL", "CON"),
                         [](const auto& row) { return std::string(row.param); });
// A Ctrl-C that DOS sees while the stop's report or its stop line is
// written reaches the program's own int 23h handler, not DOS's: the vectors
// go back to DOS only at the exit, also after the dialogue's console has
// ended, so the stop ends with its own code and its whole line. The run
// stops at MSGAREA.CTL's open for the first line, before which nothing is
// written; counted from the second answer on, or from the start of a run
// without a dialogue.
struct CallOfTheStop {
  const char* name;
  bool dialogue;
  DosService service;
  int n;
};

void PrintTo(const CallOfTheStop& c, std::ostream* os) {
  printRow(os, c.name)("dialogue", c.dialogue)("service", static_cast<int>(c.service))("n", c.n);
}

class CtrlCAtTheStop : public DosOptions, public ::testing::WithParamInterface<CallOfTheStop> {};

TEST_P(CtrlCAtTheStop, GoesToTheProgramsOwnHandler) {
  const CallOfTheStop& c = GetParam();
  fs::remove(c_ / "MSGAREA.CTL");
  DosRunOptions o;
  KeyScript keys;
  if (c.dialogue) {
    o.arguments = "--report";
    keys.line("Reader").line("1");
  } else {
    o.arguments = "--report --first=1 --access=Reader";
  }
  keys.ctrlCAtCall(c.service, c.n);
  DosRun r = run(keys, o);
  EXPECT_TRUE(r.ctrlCRaised) << r.describe();
  EXPECT_FALSE(r.ctrlCTakenByPreviousHandler) << r.describe();
  EXPECT_EQ(r.exitCode, 2) << r.describe();
  EXPECT_EQ(parseStopLine(r.standardOutput).code, 2) << "[" << r.standardOutput << "]";
  expectScreenLines(r.screen, {"SQUISH.CFG:0: 0 lines read before the run stopped",
                               "kavrid: no block appended before the run stopped"});
}

INSTANTIATE_TEST_SUITE_P(Calls, CtrlCAtTheStop,
                         ::testing::Values(CallOfTheStop{"TheReportsFirstWriteAfterTheDialogue",
                                                         true, DosService::Write, 1},
                                           CallOfTheStop{"TheStopLinesFirstByteAfterTheDialogue",
                                                         true, DosService::OutputCharacter, 1},
                                           CallOfTheStop{"TheStopLinesLastByteAfterTheDialogue",
                                                         true, DosService::OutputCharacter, 33},
                                           CallOfTheStop{"TheStopLinesFirstByteWithoutADialogue",
                                                         false, DosService::OutputCharacter, 1}),
                         ByName());

// The scratch file's name given to one of the run's other files, under any
// spelling that DOS resolves to the same file: the run stops with 32 before
// the scratch file is emptied, and every file stays as it was.
struct ScratchCase {
  const char* name;
  const char* squishPath;
  const char* msgAreaPath;
  const char* config;    // --config's file, or empty for kavrid.cfg
  const char* contents;  // what TEMP.KVD holds
};
void PrintTo(const ScratchCase& c, std::ostream* os) {
  printRow(os, c.name)("squishPath", c.squishPath)("msgAreaPath", c.msgAreaPath)("config",
                                                                                 c.config);
}
class DosScratch : public DosOptions, public ::testing::WithParamInterface<ScratchCase> {};
TEST_P(DosScratch, NamedAsAnotherFileStopsWith32AndEmptiesNothing) {
  const ScratchCase& c = GetParam();
  const std::string settings = std::string("SQUISH_PATH=") + c.squishPath +
                               "\r\nMSGAREA_CTL=" + c.msgAreaPath + "\r\nORIGIN=" + kOrigin +
                               "\r\n";
  const std::string contents = *c.contents == 'S' ? settings : c.contents;
  writeFile(c_ / "kavrid.cfg", settings);
  writeFile(c_ / "TEMP.KVD", contents);
  std::string arguments = "--access=Reader --first=100";
  if (*c.config != '\0') arguments += std::string(" --config=") + c.config;
  DosRun r = runWith(arguments);
  EXPECT_EQ(r.exitCode, 32) << r.describe();
  EXPECT_EQ(parseStopLine(r.standardOutput).code, 32) << "[" << r.standardOutput << "]";
  EXPECT_EQ(file("TEMP.KVD"), contents);
  EXPECT_EQ(file("kavrid.cfg"), settings);
  EXPECT_EQ(file("SQUISH.CFG"), kSquish);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}
INSTANTIATE_TEST_SUITE_P(
    Names, DosScratch,
    ::testing::Values(
        ScratchCase{"SquishCfgNamedAsIt", "temp.kvd", "MSGAREA.CTL", "", kWorkedLine.c_str()},
        ScratchCase{"MsgAreaCtlNamedAsIt", "SQUISH.CFG", "TEMP.KVD", "", kOldBlock.c_str()},
        ScratchCase{"MsgAreaCtlUnderAnotherSpelling", "SQUISH.CFG", "C:.\\temp.KVD", "",
                    kOldBlock.c_str()},
        // "S": TEMP.KVD holds the settings themselves.
        ScratchCase{"TheSettingsFileNamedAsIt", "SQUISH.CFG", "MSGAREA.CTL", "Temp.Kvd", "S"}),
    ByName());

TEST_F(DosOptions, AMsgAreaCtlThatIsTheScratchFileStopsWith32AtTheFirstBlock) {
  // No such file before the run: the name reaches the scratch file itself.
  writeFile(c_ / "kavrid.cfg",
            std::string("SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=C:TEMP.KVD\r\nORIGIN=") + kOrigin +
                "\r\n");
  DosRun r = runWith("--access=Reader --first=100");
  EXPECT_EQ(r.exitCode, 32) << r.describe();
  EXPECT_EQ(parseStopLine(r.standardOutput).code, 32) << "[" << r.standardOutput << "]";
  // The stop leaves the scratch file, as any stop does, and no block in it.
  ASSERT_TRUE(exists("TEMP.KVD"));
  EXPECT_EQ(file("TEMP.KVD").find("MsgArea"), std::string::npos) << file("TEMP.KVD");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

// MSGAREA.CTL named as a file that the run reads, under another spelling
// that DOS resolves to it: the run stops with 32 at the first block's open,
// before anything is cut or written, and that file stays as it was.
struct ReadFileAsMsgArea {
  const char* name;
  const char* msgAreaName;  // MSGAREA_CTL=
  const char* file;         // on drive C:
};

void PrintTo(const ReadFileAsMsgArea& m, std::ostream* os) {
  printRow(os, m.name)("msgAreaName", m.msgAreaName)("file", m.file);
}

class DosMsgAreaRead : public DosOptions,
                       public ::testing::WithParamInterface<ReadFileAsMsgArea> {};

TEST_P(DosMsgAreaRead, StopsWith32AtTheFirstBlockAndLeavesItAsItWas) {
  const ReadFileAsMsgArea& m = GetParam();
  writeFile(c_ / "kavrid.cfg", std::string("SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=") +
                                   m.msgAreaName + "\r\nORIGIN=" + kOrigin + "\r\n");
  // The file ends in an end mark, which an open for appending would cut.
  const std::string before = file(m.file) + "\x1A";
  writeFile(c_ / m.file, before);
  DosRun r = runWith("--access=Reader --first=100");
  EXPECT_EQ(r.exitCode, 32) << r.describe();
  EXPECT_EQ(parseStopLine(r.standardOutput).code, 32) << "[" << r.standardOutput << "]";
  EXPECT_EQ(file(m.file), before);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DosMsgAreaRead,
    ::testing::Values(ReadFileAsMsgArea{"TheSettingsFile", ".\\KAVRID.CFG", "kavrid.cfg"},
                      ReadFileAsMsgArea{"SquishCfg", "C:\\squish.cfg", "SQUISH.CFG"}),
    ByName());

// The rows of the screen that begin a line of the program's own.
int linesOfTheProgram(const DosScreen& s) {
  int lines = 0;
  for (int row = 1; row <= s.rows; ++row) lines += s.rowText(row).starts_with("kavrid");
  return lines;
}

// A usage error: status 64, one line on the standard error (the screen on
// DOS), no file touched.
struct DosUsage {
  const char* name;
  const char* arguments;
  const char* words;
};
void PrintTo(const DosUsage& u, std::ostream* os) {
  *os << u.name << " (" << u.arguments << ")";
}
class DosUsageError : public DosOptions, public ::testing::WithParamInterface<DosUsage> {};
TEST_P(DosUsageError, Gives64InOneLineAndTouchesNothing) {
  DosRun r = runWith(GetParam().arguments);
  EXPECT_EQ(r.exitCode, 64) << r.describe();
  EXPECT_NE(r.screen.text().find(GetParam().words), std::string::npos) << r.describe();
  EXPECT_EQ(linesOfTheProgram(r.screen), 1) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(
    Arguments, DosUsageError,
    ::testing::Values(DosUsage{"OneAnswerAlone", "--first=5",
                               "kavrid: --access and --first are given together or not at all"},
                      DosUsage{"UnknownArgument", "--frist=5",
                               "kavrid: unknown argument \"--frist=5\""},
                      DosUsage{"AnOptionGivenTwice", "--report --new-only --report",
                               "kavrid: --report is given twice"}),
    ByName());

// A tab in front of the blank that ends the path: the dialogue gives the
// line no block and no number; --tabs gives it its right block.
TEST_F(DosOptions, ATabBetweenTheItemsGivesNoBlockAndWithTabsItsOwn) {
  const std::string tabLine = "EchoArea TEST.GENERAL\tC:\\MAIL\\GEN -$ \"G\" -p9:999/1\r\n";
  writeFile(c_ / "SQUISH.CFG", tabLine + kSquish);
  DosRun dialogue = run(answers("Reader", "100"));
  EXPECT_EQ(dialogue.exitCode, 0) << dialogue.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 100));
  writeFile(c_ / "MSGAREA.CTL", kOldBlock);
  DosRun tabs = runWith("--tabs --access=Reader --first=100");
  EXPECT_EQ(tabs.exitCode, 0) << tabs.describe();
  EXPECT_EQ(file("MSGAREA.CTL"),
            kOldBlock + block(100, "Reader", "G", "C:\\MAIL\\GEN", "TEST.GENERAL", "9:999/1") +
                squishBlocks("Reader", 101));
}

// An access text with a byte below 32 is a usage error here too, named
// escaped. The PSP's tail is given as it stands (DOSBox's shell drops most
// such bytes from a command line), the text in double quotes, which keep a
// tab in the word.
class DosAccessText : public DosOptions,
                      public ::testing::WithParamInterface<testing::AccessTextCase> {};
TEST_P(DosAccessText, WithAControlByteIsAUsageError) {
  const std::string tail = " --access=\"" + std::string(GetParam().text) + "\" --first=1";
  DosRunOptions o;
  o.commandTail = dos::pspTail(tail, static_cast<int>(tail.size()));
  DosRun r = run(KeyScript{}, o);
  EXPECT_EQ(r.exitCode, 64) << r.describe();
  expectScreenLines(r.screen, {"kavrid: " + std::string(GetParam().problem) +
                               "; usage: kavrid [--access=TEXT --first=NUMBER|next] [--new-only] "
                               "[--dry-run] [--report[=FILE] [--verbose]] [--tabs] "
                               "[--config=FILE] | --help | --version"});
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}
std::vector<testing::AccessTextCase> commandTailRows() {
  std::vector<testing::AccessTextCase> rows;
  for (const testing::AccessTextCase& c : testing::kControlBytesInAccess) {
    if (c.fitsACommandTail) rows.push_back(c);
  }
  return rows;
}
INSTANTIATE_TEST_SUITE_P(ControlBytes, DosAccessText, ::testing::ValuesIn(commandTailRows()),
                         ByName());

TEST_F(DosOptions, AnEmptyAccessTextIsTheEmptyAnswer) {
  for (const char* arguments : {"--access= --first=100", "--first=100 --access \"\""}) {
    writeFile(c_ / "MSGAREA.CTL", kOldBlock);
    DosRun r = runWith(arguments);
    EXPECT_EQ(r.exitCode, 0) << arguments << r.describe();
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("", 100)) << arguments;
  }
}

// A command line longer than DOS's tail: DOS keeps its first 126 or 127
// bytes (the length byte says 126 or 127), and the shells that pass longer
// ones put the whole line into CMDLINE. It is taken from CMDLINE when the
// text there behind the program's name begins with the tail's bytes; a cut
// tail without such a CMDLINE is a usage error, never a cut value used.
const std::string kLongAccess = "Normal/1 Privil/2 AsstSysop Sysop/99";
// 128 bytes: the blanks in front of --first fill it up, so that a cut at 126
// leaves "--first=10" and at 127 "--first=100".
std::string longCommandLine() {
  std::string head = " --config=KAVRID.CFG --access=\"" + kLongAccess + "\" --new-only --report";
  std::string first = " --first=1000";
  return head + std::string(128 - head.size() - first.size(), ' ') + first;
}

struct LongTail {
  const char* name;
  int tailBytes;        // of longCommandLine(), in the PSP's tail
  int lengthByte;       // as the shell set it
  const char* cmdLine;  // CMDLINE's text; "*": "KAVRID" and longCommandLine(); nullptr: none
  bool taken;           // the run appends the blocks from 1000; otherwise 64
};

void PrintTo(const LongTail& t, std::ostream* os) {
  printRow(os, t.name)("tailBytes", t.tailBytes)("lengthByte", t.lengthByte)("cmdLine", t.cmdLine)(
      "taken", t.taken);
}

class DosLongCommandLine : public DosOptions, public ::testing::WithParamInterface<LongTail> {};

TEST_P(DosLongCommandLine, IsTakenWholeFromCmdLineOrRefused) {
  const LongTail& t = GetParam();
  ASSERT_EQ(longCommandLine().size(), 128u);
  DosRunOptions o;
  o.commandTail =
      dos::pspTail(longCommandLine().substr(0, static_cast<size_t>(t.tailBytes)), t.lengthByte);
  o.environment = std::vector<std::string>{"PATH=X:\\"};
  if (t.cmdLine != nullptr) {
    o.environment->push_back(std::string("CMDLINE=") + (std::string(t.cmdLine) == "*"
                                                            ? "KAVRID" + longCommandLine()
                                                            : std::string(t.cmdLine)));
  }
  DosRun r = run(KeyScript{}, o);
  if (t.taken) {
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks(kLongAccess, 1000));
    return;
  }
  EXPECT_EQ(r.exitCode, 64) << r.describe();
  EXPECT_NE(r.screen.text().find("kavrid: the command line may have been cut"), std::string::npos)
      << r.describe();
  EXPECT_EQ(linesOfTheProgram(r.screen), 1) << r.describe();
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}

INSTANTIATE_TEST_SUITE_P(
    Tails, DosLongCommandLine,
    ::testing::Values(LongTail{"CutAt126WithCmdLine", 126, 126, "*", true},
                      LongTail{"CutAt127WithCmdLine", 127, 127, "*", true},
                      LongTail{"CutAt126WithoutCmdLine", 126, 126, nullptr, false},
                      LongTail{"CutAt127WithoutCmdLine", 127, 127, nullptr, false},
                      LongTail{"CutWithTheCmdLineOfAnotherCommand", 126, 126,
                               "KAVRID --access=Other --first=1", false},
                      LongTail{"CutWithACmdLineThatDiffersLate", 126, 126,
                               "KAVRID --config=KAVRID.CFG --access=\"Normal/1 Privil/2 AsstSysop "
                               "Sysop/98\" --new-only --report --first=1000",
                               false}),
    ByName());

// CMDLINE is taken up to 511 bytes behind the program's name; a longer one
// is refused whole, never taken in part: cut at 511 bytes, the 512-byte
// line would end in "--first=100".
struct CmdLineLength {
  const char* name;
  size_t bytes;  // behind the program's name, "--first=1000" last
  bool taken;
};

void PrintTo(const CmdLineLength& c, std::ostream* os) {
  printRow(os, c.name)("bytes", c.bytes)("taken", c.taken);
}

class DosLongCmdLine : public DosOptions, public ::testing::WithParamInterface<CmdLineLength> {};

TEST_P(DosLongCmdLine, IsTakenUpTo511BytesAndRefusedBeyond) {
  const CmdLineLength& c = GetParam();
  std::string line = longCommandLine();
  line.insert(line.size() - std::string(" --first=1000").size(), c.bytes - line.size(), ' ');
  ASSERT_EQ(line.size(), c.bytes);
  DosRunOptions o;
  o.commandTail = dos::pspTail(line.substr(0, 126), 126);
  o.environment = std::vector<std::string>{"PATH=X:\\", "CMDLINE=KAVRID" + line};
  DosRun r = run(KeyScript{}, o);
  if (c.taken) {
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks(kLongAccess, 1000));
    return;
  }
  EXPECT_EQ(r.exitCode, 64) << r.describe();
  EXPECT_NE(r.screen.text().find("kavrid: the command line may have been cut"), std::string::npos)
      << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}

INSTANTIATE_TEST_SUITE_P(Lengths, DosLongCmdLine,
                         ::testing::Values(CmdLineLength{"OfTheLongestTaken", 511, true},
                                           CmdLineLength{"LongerThanThatRefused", 512, false}),
                         ByName());

// A tail of fewer than 126 bytes is whole: a CMDLINE beside it (one left by
// a parent program) is not read.
TEST_F(DosOptions, AWholeTailIsTakenAsItStandsWhateverCmdLineSays) {
  DosRunOptions o;
  const std::string tail = " --access=Reader --first=7";
  o.commandTail = dos::pspTail(tail, static_cast<int>(tail.size()));
  o.environment = std::vector<std::string>{"CMDLINE=KAVRID --access=Other --first=9"};
  DosRun r = run(KeyScript{}, o);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 7));
}

// On DOS the option names and the value next are taken in any letter case,
// as DOS programs take their switches.
TEST_F(DosOptions, OptionNamesAndNextAreTakenInAnyLetterCase) {
  DosRun r = runWith("--ACCESS=Reader --First=NEXT --New-Only");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + squishBlocks("Reader", 2));
}

TEST_F(DosOptions, SlashQuestionMarkGivesTheHelpInCrLfLines) {
  DosRun r = runWith("/?");
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_TRUE(r.standardOutput.starts_with("Usage: kavrid [OPTION]...\r\n")) << r.standardOutput;
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

TEST(StartCode, HoldsOnly8086InstructionsBeforeTheProcessorCheck) {
  const std::string program = KAVRID_DOS_PROGRAM;
  const std::string map = readFile(fs::path(program).parent_path() / "KAVRID.map");
  const std::uint32_t start = mapAddress(map, "_start");
  const std::uint32_t checked = mapAddress(map, "kavridCpuChecked");
  ASSERT_EQ(start, 0u) << "no _start in the map";
  ASSERT_NE(checked, 0xFFFFFFFFu) << "no kavridCpuChecked in the map";
  ASSERT_GT(checked, start);
  const std::string exe = readFile(program);
  ASSERT_GE(exe.size(), 0x18u);
  EXPECT_EQ(static_cast<unsigned char>(exe[0x14]) | static_cast<unsigned char>(exe[0x15]) << 8,
            static_cast<int>(start))
      << "the header's entry";

  fs::path listing = testing::freshDirectory("StartCode") / "start.txt";
  std::ostringstream command;
  command << KAVRID_OBJDUMP << " -d -M i8086 --insn-width=16 --start-address=" << start
          << " --stop-address=" << checked << " " << program << ".elf > " << listing.string();
  ASSERT_EQ(std::system(command.str().c_str()), 0) << command.str();
  std::istringstream text(readFile(listing));
  std::regex instruction("^\\s*([0-9a-f]+):\\t((?:[0-9a-f]{2} )+)\\s*\\t(.*)$");
  int instructions = 0;
  std::uint32_t next = start;
  bool pushesFlags = false, popsFlags = false;
  for (std::string line; std::getline(text, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, instruction)) continue;
    ++instructions;
    EXPECT_EQ(std::stoul(m[1].str(), nullptr, 16), next) << "a gap before: " << line;
    const std::string bytes = m[2].str();
    next += static_cast<std::uint32_t>(bytes.size() / 3);
    const unsigned first = static_cast<unsigned>(std::stoul(bytes.substr(0, 2), nullptr, 16));
    const bool eighty86 = first != 0x0F && (first < 0x60 || first > 0x6F) && first != 0xC0 &&
                          first != 0xC1 && first != 0xC8 && first != 0xC9 && first != 0xF1;
    EXPECT_TRUE(eighty86) << line;
    EXPECT_EQ(m[3].str().find("%e"), std::string::npos) << line;
    pushesFlags = pushesFlags || m[3].str().starts_with("pushf");
    popsFlags = popsFlags || m[3].str().starts_with("popf");
  }
  EXPECT_EQ(next, checked) << "the listing ends before the check";
  EXPECT_GT(instructions, 10);
  EXPECT_TRUE(pushesFlags && popsFlags) << "the check reads the flags";
}

// The size table of docs/dos.md against the build: the executable's bytes,
// and the code, the constants and initialised data, the BSS and the stack
// from the linker map. The failure message gives the table as it must read.
std::uint32_t mapSection(const std::string& map, const std::string& section) {
  std::smatch m;
  std::regex line("\\n\\" + section + "\\s+0x([0-9a-f]+)\\s+0x([0-9a-f]+)");
  if (!std::regex_search(map, m, line)) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(std::stoul(m[2].str(), nullptr, 16));
}

std::uint32_t mapSymbol(const std::string& map, const std::string& symbol) {
  std::smatch m;
  std::regex line("\\n\\s+0x([0-9a-f]+)\\s+" + symbol + " = ");
  if (!std::regex_search(map, m, line)) return 0xFFFFFFFF;
  return static_cast<std::uint32_t>(std::stoul(m[1].str(), nullptr, 16));
}

// 25952 as "25 952".
std::string grouped(std::uint32_t n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
    digits.insert(static_cast<std::size_t>(at), " ");
  return digits;
}

TEST(DosSize, TheTableOfTheDocumentIsTheBuilds) {
  const std::string program = KAVRID_DOS_PROGRAM;
  const std::string map = readFile(fs::path(program).parent_path() / "KAVRID.map");
  const std::uint32_t code = mapSection(map, ".text");
  const std::uint32_t codeEnd = mapSymbol(map, "__code_end");
  const std::uint32_t imageEnd = mapSymbol(map, "__image_end");
  const std::uint32_t bssStart = mapSymbol(map, "__bss_start");
  const std::uint32_t bssEnd = mapSymbol(map, "__bss_end");
  for (std::uint32_t v : {code, codeEnd, imageEnd, bssStart, bssEnd})
    ASSERT_NE(v, 0xFFFFFFFFu) << map;
  // The data segment begins at offset 0, as the code segment does.
  const std::vector<std::pair<std::string, std::uint32_t>> rows = {
      {"KAVRID.EXE", static_cast<std::uint32_t>(fs::file_size(program))},
      {"code (the code segment, to its last paragraph)", code},
      {"constants and initialised data", imageEnd},
      {"BSS (of it the screen's cell store)", bssEnd - bssStart},
      {"stack (what is left of the data segment, up to FFF0h)", 0xFFF0 - bssEnd},
      {"memory taken from DOS beside the 256-byte PSP: the code and 64 KB", codeEnd + 0x10000},
  };
  std::string table;
  for (const auto& [what, bytes] : rows) table += "| " + what + " | " + grouped(bytes) + " |\n";
  const std::string document = readFile(KAVRID_DOS_DOCUMENT);
  EXPECT_NE(document.find(table), std::string::npos) << "docs/dos.md's size table must read:\n"
                                                     << table;
}

// The launcher itself, on a stand-in program: a hung run and a run that
// waits for a key nobody types still end, with their screen.
DosRun runStandIn(const fs::path& c, const KeyScript& keys) {
  DosRunOptions o;
  o.program = KAVRID_DOS_STAND_IN;
  o.watchdogTicks = 18;
  return dos::runUnderDosBox(c, keys, o);
}

class Launcher : public DosEdition {};

TEST_F(Launcher, TheWatchdogEndsAHungRunWithItsScreen) {
  DosRun r = runStandIn(c_, KeyScript().type("h"));
  ASSERT_TRUE(r.finished) << r.describe();
  EXPECT_TRUE(r.watchdogFired);
  EXPECT_FALSE(r.waitedForMoreKeys);
  EXPECT_EQ(r.screen.rowText(r.screen.cursorRow), "hung") << r.describe();
}

TEST_F(Launcher, AKeyWaitBehindTheLastKeyEndsTheRun) {
  DosRun r = runStandIn(c_, KeyScript().type("k").line("ab"));
  ASSERT_TRUE(r.finished) << r.describe();
  EXPECT_TRUE(r.waitedForMoreKeys);
  EXPECT_FALSE(r.watchdogFired);
  EXPECT_EQ(r.scriptWordsTaken, 4);
  EXPECT_EQ(r.screen.rowText(r.screen.cursorRow), "ab") << r.describe();
}

}  // namespace
}  // namespace kavrid
