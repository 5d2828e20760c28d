// The console's rules on its screen model, driven by a scripted keyboard.
#include "text/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scripted_console.h"
#include "support/table_rows.h"

namespace kavrid {
namespace {

using kavrid::testing::ByName;
using kavrid::testing::printRow;
using kavrid::testing::runCaught;
using kavrid::testing::ScriptedConsole;

// The body of a run: a function without captures. Tests hand it values
// through these.
ScriptedConsole* console = nullptr;
// Bodies given to run() cannot capture, so values travel between a test and its body through
// variables of static storage like this one. They outlive each test and keep their old contents
// until something assigns them again.
std::string text;
// Holds what a body read, so that the test can compare it once the run is over. A body that
// appends to it has to clear it first, because an earlier test may have left text here.
std::string lineRead;

// Publishes the console through the global pointer before the body starts, since a plain function
// pointer carries no state of its own. The pointer stays set after the return and then refers to a
// local of the finished test, so only bodies started by this function may use it.
int run(ScriptedConsole& c, void (*body)()) {
  console = &c;
  // The result tells how the run ended: the tests below expect 255 after a break and -1 when the
  // body came to its own end.
  return runCaught(c, body);
}

struct ColourCase {
  const char* name;
  // Foreground in the low four bits, background in the three bits above them, blink in the top
  // bit.
  unsigned char start;  // the attribute the console starts in
  // Bits 0 to 3 choose the foreground and bit 4 (16) asks for blink. The background cannot be set
  // this way.
  int colour;
  unsigned char expected;
};
// GoogleTest finds this overload through the namespace of the argument and uses it to describe the
// case in a failure message, so it must stay in the same namespace as the struct.
void PrintTo(const ColourCase& c, std::ostream* os) {
  // The casts make the attributes print as numbers; an unsigned char would go to the stream as a
  // character.
  printRow(os, c.name)("start", static_cast<int>(c.start))("colour", c.colour)(
      "expected", static_cast<int>(c.expected));
}
class SetTextColor : public ::testing::TestWithParam<ColourCase> {};
TEST_P(SetTextColor, KeepsTheBackgroundAndSetsForegroundAndBlink) {
  // Static because the body below may only name variables of static storage.
  static ColourCase c;
  // Assigned apart from the declaration on purpose: a static is initialised once, so an
  // initialiser would keep the first case for all the later ones.
  c = GetParam();
  ScriptedConsole sc(80, 25, c.start);
  // Carries the attribute out of the body. It is taken while the run is still going and compared
  // afterwards.
  static unsigned char result;
  run(sc, [] {
    setTextColor(c.colour);
    result = textAttr();
  });
  EXPECT_EQ(result, c.expected);
}
// Colour 27 over 0x1F: 27 is 16 + 11, so blink gives 0x80, the background 0x10 stays and the
// foreground becomes 0x0B, together 0x9B. Colour 255 is first cut to its low five bits, 31, which
// over 0x47 gives 0x80 + 0x40 + 0x0F = 0xCF. A blink bit in the starting attribute does not
// survive a colour without 16: 0x87 with colour 3 ends as 0x03.
INSTANTIATE_TEST_SUITE_P(
    Rules, SetTextColor,
    ::testing::Values(
        ColourCase{.name = "BrightForeground", .start = 0x07, .colour = 10, .expected = 0x0A},
        ColourCase{
            .name = "SixteenIsBlinkAndForeground0", .start = 0x07, .colour = 16, .expected = 0x80},
        ColourCase{.name = "BackgroundKept", .start = 0x1F, .colour = 2, .expected = 0x12},
        ColourCase{.name = "BlinkAndBrightForegroundOverBackground",
                   .start = 0x1F,
                   .colour = 27,
                   .expected = 0x9B},
        ColourCase{.name = "StartBlinkIsCleared", .start = 0x87, .colour = 3, .expected = 0x03},
        ColourCase{.name = "BitsAbove31Ignored", .start = 0x47, .colour = 255, .expected = 0xCF}),
    ByName());

// 0x9E is blink (0x80) with foreground and background 0x1E. The console takes over the colours it
// finds but drops the top bit, so text does not start out blinking.
TEST(Console, StartsInTheAttributeUnderTheCursorWithoutBlink) {
  ScriptedConsole sc(80, 25, 0x9E);
  static unsigned char result;
  run(sc, [] { result = textAttr(); });
  EXPECT_EQ(result, 0x1E);
}

// Columns and rows are bytes: of a larger window the console uses 255 by 255
// cells, whatever device reports the size.
struct SizeCase {
  const char* name;
  // The size as the device reports it, possibly zero or far beyond what a byte can hold.
  int columns, rows;
  // The size the console must settle on.
  int expectColumns, expectRows;
};
void PrintTo(const SizeCase& c, std::ostream* os) {
  printRow(os, c.name)("columns", c.columns)("rows", c.rows)("expectColumns", c.expectColumns)(
      "expectRows", c.expectRows);
}
class ScreenSize : public ::testing::TestWithParam<SizeCase> {};
// Reads the size during the run and then writes at the highest place a byte can name, which
// exercises the cell addressing at its limit.
TEST_P(ScreenSize, IsAtMost255By255) {
  const SizeCase& c = GetParam();
  ScriptedConsole sc(c.columns, c.rows);
  // Copies taken during the run, for the comparisons after it.
  static int columns, rows;
  run(sc, [] {
    columns = screen().columns;
    rows = screen().rows;
    // In a 255 by 255 window this is the last cell, so the write also has to wrap and scroll
    // there. In a smaller window the move is ignored and the letter goes where the cursor already
    // was.
    gotoXY(255, 255);
    write(consoleOutput, "x");
  });
  EXPECT_EQ(columns, c.expectColumns);
  EXPECT_EQ(rows, c.expectRows);
  // The cell store has to match the reduced size and not the reported one. The cast on the first
  // factor makes the product a size_t, the type that size() is compared in: 255 * 255 = 65025 for
  // the largest screen.
  EXPECT_EQ(screen().cells.size(), static_cast<size_t>(c.expectColumns) * c.expectRows);
}
// Each dimension is limited by itself: 1000 by 40 becomes 255 by 40. A device that reports 0 by 0
// gets the usual 80 by 25 instead of an empty screen.
INSTANTIATE_TEST_SUITE_P(Devices, ScreenSize,
                         ::testing::Values(SizeCase{"Huge", 65535, 65535, 255, 255},
                                           SizeCase{"WideOnly", 1000, 40, 255, 40},
                                           SizeCase{"Largest", 255, 255, 255, 255},
                                           SizeCase{"NoSize", 0, 0, 80, 25}),
                         ByName());

struct GotoCase {
  const char* name;
  // The target of the second move, counted from 1.
  int column, row;
  int expectColumn, expectRow;  // where the cursor is then (it was at 10, 5)
};
void PrintTo(const GotoCase& c, std::ostream* os) {
  printRow(os, c.name)("column", c.column)("row", c.row)("expectColumn", c.expectColumn)(
      "expectRow", c.expectRow);
}
class GotoXY : public ::testing::TestWithParam<GotoCase> {};
// A move with one bad coordinate must change neither of them, so both are checked: for column 0,
// row 3 the cursor stays at 10, 5 and does not go to row 3.
TEST_P(GotoXY, IgnoresPlacesOutsideTheWindow) {
  static GotoCase c;
  c = GetParam();
  ScriptedConsole sc;
  run(sc, [] {
    // A starting place that differs from every target in the table, so that an ignored move can be
    // told from one that was carried out.
    gotoXY(10, 5);
    gotoXY(c.column, c.row);
  });
  EXPECT_EQ(sc.shown().cursorColumn, c.expectColumn);
  EXPECT_EQ(sc.shown().cursorRow, c.expectRow);
}
// The default console is 80 by 25, so 80 and 25 are the last valid values, and 0, 81 and 26 lie
// just outside on either side.
INSTANTIATE_TEST_SUITE_P(
    Rules, GotoXY,
    ::testing::Values(
        GotoCase{.name = "TopLeft", .column = 1, .row = 1, .expectColumn = 1, .expectRow = 1},
        GotoCase{
            .name = "BottomRight", .column = 80, .row = 25, .expectColumn = 80, .expectRow = 25},
        GotoCase{.name = "ColumnZeroIsIgnored",
                 .column = 0,
                 .row = 3,
                 .expectColumn = 10,
                 .expectRow = 5},
        GotoCase{.name = "ColumnPastTheRightEdgeIsIgnored",
                 .column = 81,
                 .row = 3,
                 .expectColumn = 10,
                 .expectRow = 5},
        GotoCase{
            .name = "RowZeroIsIgnored", .column = 3, .row = 0, .expectColumn = 10, .expectRow = 5},
        GotoCase{.name = "RowBelowTheBottomIsIgnored",
                 .column = 3,
                 .row = 26,
                 .expectColumn = 10,
                 .expectRow = 5}),
    ByName());

// The cursor wraps as soon as column 80 is filled, not when the next character comes. It already
// stands at the start of row 2 when the line end moves it on to row 3, which leaves row 2 empty.
TEST(Console, EightyCharactersThenALineEndLeaveAnEmptyRow) {
  ScriptedConsole sc;
  run(sc, [] {
    clearScreen();
    write(consoleOutput, std::string(80, 'x'));
    endLine(consoleOutput);
    write(consoleOutput, "next");
  });
  EXPECT_EQ(sc.row(1), std::string(80, 'x'));
  EXPECT_EQ(sc.row(2), "");
  EXPECT_EQ(sc.row(3), "next");
  // "next" fills columns 1 to 4, so the cursor waits in column 5.
  EXPECT_EQ(sc.shown().cursorColumn, 5);
}

// Three rows are filled, then the colour changes and one more line end follows. The row that comes
// in at the bottom takes the new attribute, while the rows that move up keep theirs.
TEST(Console, ALineFeedOnTheBottomRowScrollsWithABlankRowInTextAttr) {
  ScriptedConsole sc(40, 3);
  run(sc, [] {
    clearScreen();
    // Both bytes are needed here: a line feed alone goes down but keeps the column.
    write(consoleOutput, "one\r\ntwo\r\nthree");
    setTextColor(4);
    endLine(consoleOutput);
  });
  EXPECT_EQ(sc.row(1), "two");
  EXPECT_EQ(sc.row(2), "three");
  EXPECT_EQ(sc.row(3), "");
  EXPECT_EQ(sc.shown().at(1, 3).attribute, 0x04);
  // Cells are addressed by column, then row. This one holds the "t" of "three", written before the
  // colour change.
  EXPECT_EQ(sc.shown().at(1, 2).attribute, 0x07);
  EXPECT_EQ(sc.shown().cursorRow, 3);
}

// On 4 by 2 cells, "abcd" fills row 1 and "efgh" row 2. The "h" in the last cell wraps at once, so
// the screen scrolls without any further output: "abcd" is gone and the cursor stands at the start
// of a blank row 2.
TEST(Console, AWrapOnTheBottomCornerScrolls) {
  ScriptedConsole sc(4, 2);
  run(sc, [] {
    clearScreen();
    write(consoleOutput, "abcdefgh");
  });
  EXPECT_EQ(sc.row(1), "efgh");
  EXPECT_EQ(sc.row(2), "");
  EXPECT_EQ(sc.shown().cursorColumn, 1);
  EXPECT_EQ(sc.shown().cursorRow, 2);
}

struct BytesCase {
  const char* name;
  std::string bytes;
  // The top row as text; the blanks behind the last character are not part of it.
  std::string row1;
  int column;  // of the cursor afterwards
  int bells;
};
void PrintTo(const BytesCase& c, std::ostream* os) {
  printRow(os, c.name)("bytes", c.bytes)("row1", c.row1)("column", c.column)("bells", c.bells);
}
class ShowingBytes : public ::testing::TestWithParam<BytesCase> {};
// Four control bytes act on the cursor or the bell, and the rest must each take up one cell. The
// cursor column shows the difference where the row text alone would not.
TEST_P(ShowingBytes, ActOnBellBackspaceCrAndLf) {
  static BytesCase c;
  c = GetParam();
  ScriptedConsole sc;
  run(sc, [] {
    clearScreen();
    write(consoleOutput, c.bytes);
  });
  EXPECT_EQ(sc.row(1), c.row1);
  EXPECT_EQ(sc.shown().cursorColumn, c.column);
  EXPECT_EQ(sc.bells, c.bells);
}
// For "ab\ncd" the line feed goes from column 3 of row 1 to column 3 of row 2, so "cd" ends with
// the cursor in column 5 and row 1 keeps only "ab". Backspace moves without erasing: "abc" and two
// of them leave the text whole and the cursor in column 2. 0x1A and 0x1B are plain glyphs on
// output, neither an end of data nor the start of a sequence.
INSTANTIATE_TEST_SUITE_P(
    Rules, ShowingBytes,
    ::testing::Values(
        BytesCase{.name = "BellRings", .bytes = "ab\a", .row1 = "ab", .column = 3, .bells = 1},
        BytesCase{.name = "BackspaceMovesBack",
                  .bytes = "abc\b\b",
                  .row1 = "abc",
                  .column = 2,
                  .bells = 0},
        BytesCase{.name = "BackspaceAtTheLeftEdgeStays",
                  .bytes = "\bx",
                  .row1 = "x",
                  .column = 2,
                  .bells = 0},
        BytesCase{.name = "CrGoesToTheLineStart",
                  .bytes = "abc\rX",
                  .row1 = "Xbc",
                  .column = 2,
                  .bells = 0},
        BytesCase{
            .name = "LfKeepsTheColumn", .bytes = "ab\ncd", .row1 = "ab", .column = 5, .bells = 0},
        BytesCase{.name = "OtherControlsAreGlyphs",
                  .bytes = "\x01\x1A\x1B",
                  .row1 = "\x01\x1A\x1B",
                  .column = 4,
                  .bells = 0},
        BytesCase{.name = "BytesAbove127AreGlyphs",
                  .bytes = "\xB0\xFE",
                  .row1 = "\xB0\xFE",
                  .column = 3,
                  .bells = 0}),
    ByName());

TEST(Console, ClearScreenBlanksInTextAttrAndHomesTheCursor) {
  ScriptedConsole sc;
  run(sc, [] {
    // Gives the clearing something to remove and moves the cursor away from the home position.
    write(consoleOutput, "junk");
    setTextColor(0x12);  // 18: colour 2 with blink
    clearScreen();
  });
  EXPECT_EQ(sc.row(1), "");
  // The far corner was never written to, so its attribute shows that the whole screen is filled
  // and not just the cells in use.
  EXPECT_EQ(sc.shown().at(80, 25).attribute, 0x82);
  EXPECT_EQ(sc.shown().cursorColumn, 1);
  EXPECT_EQ(sc.shown().cursorRow, 1);
}

// An extended key arrives as two results: first 0, then its scan code from the next call. Whoever
// gets 0 has to call again, or the scan code is taken for a typed character.
TEST(Console, ReadKeyGivesZeroThenTheScanCode) {
  ScriptedConsole sc;
  sc.typeExtended(59);  // F1
  sc.type("a");
  static int keys[3];
  run(sc, [] {
    keys[0] = readKey();
    keys[1] = readKey();
    keys[2] = readKey();
  });
  EXPECT_EQ(keys[0], 0);
  EXPECT_EQ(keys[1], 59);
  EXPECT_EQ(keys[2], 'a');
  EXPECT_EQ(sc.keysRead, 2);  // the scan code came without a wait
}

struct EditCase {
  std::string name;
  // Its line stays behind in the edit buffer, which is where Ctrl-D and Ctrl-F of the second line
  // take characters back from.
  std::string first;   // keys of a first line ("" for none)
  std::string second;  // keys of the line whose result is checked
  std::string expected;
};
void PrintTo(const EditCase& c, std::ostream* os) {
  printRow(os, c.name)("first", c.first)("second", c.second)("expected", c.expected);
}
class LineEditor : public ::testing::TestWithParam<EditCase> {};
// All keys are queued before the run starts, and the one or two reads then use them up in order.
TEST_P(LineEditor, GivesTheLine) {
  static EditCase c;
  c = GetParam();
  ScriptedConsole sc;
  if (!c.first.empty()) sc.type(c.first);
  sc.type(c.second);
  run(sc, [] {
    // Must go by the same condition as the typing above: an extra read here would swallow the
    // second line, and the read after it would find no keys.
    if (!c.first.empty()) readLine(consoleInput);
    lineRead = readLine(consoleInput).str();
  });
  EXPECT_EQ(lineRead, c.expected);
}
// Rubbing out shortens the line but leaves the bytes in the buffer: "abc" with two backspaces is
// "a", and Ctrl-D brings back the "b". Ctrl-F goes on from the current length, so "PR" over
// "previous" takes the rest from the third character and gives "PRevious". Past 126 characters
// further ones are dropped, while Enter still ends the line. The literal for BackspaceOnEmpty is
// split because "\x13a" would be read as one longer hex escape.
INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditor,
    ::testing::Values(
        EditCase{.name = "Plain", .first = "", .second = "Reader\r", .expected = "Reader"},
        EditCase{.name = "Backspace", .first = "", .second = "abc\b\bX\r", .expected = "aX"},
        EditCase{.name = "CtrlS", .first = "", .second = "abc\x13X\r", .expected = "abX"},
        EditCase{.name = "BackspaceOnEmpty",
                 .first = "",
                 .second = "\b\x13"
                           "a\r",
                 .expected = "a"},
        EditCase{.name = "Esc", .first = "", .second = "abc\x1BX\r", .expected = "X"},
        EditCase{.name = "CtrlA", .first = "", .second = "abc\x01Y\r", .expected = "Y"},
        EditCase{.name = "CtrlZAndOtherControlsIgnored",
                 .first = "",
                 .second = "a\x1A\x02\x05\tb\r",
                 .expected = "ab"},
        EditCase{.name = "Limit126",
                 .first = "",
                 .second = std::string(130, 'k') + "\r",
                 .expected = std::string(126, 'k')},
        EditCase{.name = "CtrlDTakesBackOne",
                 .first = "previous\r",
                 .second = "\x04\x04\r",
                 .expected = "pr"},
        EditCase{.name = "CtrlFTakesBackTheRest",
                 .first = "previous\r",
                 .second = "pre\x06\r",
                 .expected = "previous"},
        EditCase{.name = "CtrlFOverTypedText",
                 .first = "previous\r",
                 .second = "PR\x06\r",
                 .expected = "PRevious"},
        EditCase{.name = "CtrlFStopsAtTheLineEnd",
                 .first = "ab\r",
                 .second = "\x06\x04x\r",
                 .expected = "abx"},
        EditCase{
            .name = "CtrlDAfterRubOut", .first = "", .second = "abc\b\b\x04\r", .expected = "ab"},
        EditCase{
            .name = "NothingToTakeBack", .first = "", .second = "\x04\x06z\r", .expected = "z"},
        // the first line left "long line" in the buffer, the second "ab" and
        // its CR LF over it: what stands behind the CR LF is not reached
        EditCase{.name = "CtrlFStopsAtTheOldLineEnd",
                 .first = "long line\r",
                 .second = "ab\r",
                 .expected = "ab"}),
    ByName());

// A file read from the standard input while that is the console's keyboard:
// typed lines, where Ctrl-Z is the end of the data, as in DOS's read of the
// console. It shows as ^Z, is rubbed out as a character, and the line it
// stands in is handed on at Enter: the characters in front of it are the
// last line.
struct TypedFileCase {
  const char* name;
  std::string keys;
  std::string lines;  // the lines read, each followed by "|"
  // What the echo leaves on the screen, including text that never becomes data.
  std::string firstRow, secondRow;
};
void PrintTo(const TypedFileCase& c, std::ostream* os) {
  printRow(os, c.name)("keys", c.keys)("lines", c.lines);
}
class TypedFile : public ::testing::TestWithParam<TypedFileCase> {};
// Reads lines until the end of data, just as a program would read a disk file, and then compares
// both the data and the echo.
TEST_P(TypedFile, EndsAtCtrlZAndEnter) {
  const TypedFileCase& c = GetParam();
  ScriptedConsole sc;
  sc.keyboardIsStandardInput = true;
  sc.type(c.keys);
  // Keys that run out end the run as a break: the data must end first.
  EXPECT_EQ(run(sc,
                [] {
                  // One object serves all the cases, so each of them binds and opens it again
                  // before reading.
                  static TextFile typed;
                  bindName(typed, "");
                  openForReading(typed);
                  // The loop below only appends, and the previous case has left its lines here.
                  lineRead.clear();
                  while (!atEnd(typed)) lineRead += readLine(typed).str() + "|";
                }),
            -1);
  EXPECT_EQ(lineRead, c.lines);
  // The body does not clear the screen; the echo starts in row 1 because a new console begins
  // there.
  EXPECT_EQ(sc.row(1), c.firstRow);
  EXPECT_EQ(sc.row(2), c.secondRow);
}
// Keys typed behind Ctrl-Z are still echoed but do not count: "ab^Zxy" yields only "ab". In the
// Ctrl-F case both the ^Z and the "a" are rubbed out; Ctrl-F then brings back the "a" without the
// ^Z, so a second line can follow before the data ends.
INSTANTIATE_TEST_SUITE_P(Keys, TypedFile,
                         ::testing::Values(TypedFileCase{.name = "AloneOnItsLine",
                                                         .keys = "a\r\x1a\r",
                                                         .lines = "a|",
                                                         .firstRow = "a",
                                                         .secondRow = "^Z"},
                                           TypedFileCase{.name = "BehindTheLastLine",
                                                         .keys = "ab\x1a\r",
                                                         .lines = "ab|",
                                                         .firstRow = "ab^Z",
                                                         .secondRow = ""},
                                           TypedFileCase{.name = "KeysBehindItNotRead",
                                                         .keys = "ab\x1axy\r",
                                                         .lines = "ab|",
                                                         .firstRow = "ab^Zxy",
                                                         .secondRow = ""},
                                           TypedFileCase{.name = "RubbedOutByBackspace",
                                                         .keys = "\x1a\bc\r\x1a\r",
                                                         .lines = "c|",
                                                         .firstRow = "c",
                                                         .secondRow = "^Z"},
                                           TypedFileCase{.name = "ClearedByEsc",
                                                         .keys = "a\x1a\x1bz\r\x1a\r",
                                                         .lines = "z|",
                                                         .firstRow = "z",
                                                         .secondRow = "^Z"},
                                           TypedFileCase{.name = "NotTakenBackByCtrlF",
                                                         .keys = "a\x1a\b\b\x06\rb\r\x1a\r",
                                                         .lines = "a|b|",
                                                         .firstRow = "a",
                                                         .secondRow = "b"}),
                         ByName());

TEST(LineEditor, ExtendedKeysAreIgnored) {
  ScriptedConsole sc;
  sc.type("a");
  // As characters these scan codes would be ";HKMPS". An editor that skipped only the leading 0
  // would put them between "a" and "b".
  for (unsigned char scan : {59, 72, 75, 77, 80, 83}) sc.typeExtended(scan);
  sc.type("b\r");
  run(sc, [] { lineRead = readLine(consoleInput).str(); });
  EXPECT_EQ(lineRead, "ab");
}

// The line starts behind a prompt, so echo and rubbing out have to work from the cursor and not
// from column 1. Enter then takes the cursor to the start of the next row.
TEST(LineEditor, EchoesAndRubsOutAtTheCursor) {
  ScriptedConsole sc;
  sc.type("abc\b\r");
  run(sc, [] {
    clearScreen();
    write(consoleOutput, "Q: ");
    lineRead = readLine(consoleInput).str();
  });
  EXPECT_EQ(sc.row(1), "Q: ab");
  EXPECT_EQ(sc.shown().cursorRow, 2);
  EXPECT_EQ(sc.shown().cursorColumn, 1);
}

// An empty line and one of blanks only are passed over without an error. In the third line the
// leading blank is skipped, the number ends at the next blank and the words behind it are dropped.
TEST(LineEditor, ReadIntegerLineWaitsOverEmptyLines) {
  ScriptedConsole sc;
  sc.type("\r  \r 100 and more\r");
  static int32_t value;
  run(sc, [] { value = readIntegerLine(consoleInput); });
  EXPECT_EQ(value, 100);
  EXPECT_EQ(ioError, 0);
}

TEST(BreakCheck, ABreakDuringAKeyWaitShowsCaretCAndEnds255) {
  ScriptedConsole sc;
  sc.type("ab");
  // The break comes once both letters have been read, while the editor waits for a third key.
  sc.breakAfterKeys();
  int status = run(sc, [] {
    clearScreen();
    readLine(consoleInput);
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(sc.row(1), "ab^C");
  EXPECT_EQ(sc.shown().cursorRow, 2);
  // The closing work must happen exactly once, also on this way out.
  EXPECT_EQ(sc.finished, 1);
}

// A break pressed during the file work is acted on at the end of the next
// write statement, whole: behind its line end when it has one.
struct StatementCase {
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  void (*statement)();
  const char* row1;
  const char* row2;
};
void PrintTo(const StatementCase& c, std::ostream* os) {
  printRow(os, c.name)("row1", c.row1)("row2", c.row2);
}
class BreakAfterStatement : public ::testing::TestWithParam<StatementCase> {};
// The break is already pending when the statement starts. Its whole output must appear before ^C,
// and nothing that follows it may run.
TEST_P(BreakAfterStatement, ShowsCaretCBehindTheWholeStatement) {
  static StatementCase c;
  c = GetParam();
  ScriptedConsole sc;
  std::string out;
  // Called directly and not through run(), because this test also wants the output text. The
  // global console pointer is therefore not set for this body.
  int status = runCaught(
      sc,
      [] {
        clearScreen();
        // Set after the clearing, so that the statement under test is the first write to meet it.
        breakPending = 1;  // pressed during the file work
        c.statement();
        // Must not be reached: the run ends inside the statement before it.
        write(consoleOutput, "never");
      },
      &out);
  EXPECT_EQ(status, 255);
  EXPECT_EQ(sc.row(1), c.row1);
  EXPECT_EQ(sc.row(2), c.row2);
  EXPECT_EQ(out, "");  // no stop line
}
// With several items the break must wait for the last one: "shown^C", not "sh^Cown". When the
// statement has a line end, ^C stands in row 2. The empty item in the middle must not pass for the
// end of the statement.
INSTANTIATE_TEST_SUITE_P(
    Statements, BreakAfterStatement,
    ::testing::Values(StatementCase{"Write", [] { write(consoleOutput, "shown"); }, "shown^C", ""},
                      StatementCase{"WriteOfItems",
                                    [] {
                                      write(consoleOutput, {"sh", "own"});
                                    },
                                    "shown^C", ""},
                      StatementCase{"WriteLine", [] { writeLine(consoleOutput, "shown"); }, "shown",
                                    "^C"},
                      StatementCase{"WriteLineOfItems",
                                    [] {
                                      writeLine(consoleOutput, {"sh", "", "own"});
                                    },
                                    "shown", "^C"},
                      StatementCase{"EndLine", [] { endLine(consoleOutput); }, "", "^C"}),
    ByName());

// Three items and a line end may refresh the device only once. The counter is read before and
// after, so refreshes from starting the console do not matter.
TEST(Console, AWriteStatementIsShownOnceAtItsEnd) {
  ScriptedConsole sc;
  static int showsBefore;
  static int showsAfter;
  run(sc, [] {
    showsBefore = console->shows;
    writeLine(consoleOutput, {"a", "b", "c"});
    showsAfter = console->shows;
  });
  EXPECT_EQ(showsAfter - showsBefore, 1);
  EXPECT_EQ(sc.row(1), "abc");
  EXPECT_EQ(sc.shown().cursorRow, 2);
  EXPECT_EQ(sc.shown().cursorColumn, 1);
}

// With no key to come, a wait could go on for ever. It ends the run with the status of a break
// instead.
TEST(BreakCheck, AKeyboardThatIsGoneEndsTheRunLikeABreak) {
  ScriptedConsole sc;  // no keys at all
  int status = run(sc, [] { readKey(); });
  EXPECT_EQ(status, 255);
}

// A device scrolls by each step once, and never by more than the screen.
TEST(ScrollFollower, GivesEachStepOnceAndAtMostTheRows) {
  ScreenModel model;
  model.rows = 25;
  ScrollFollower follower;
  EXPECT_EQ(follower.take(model), 0);
  model.scrolled = 3;
  EXPECT_EQ(follower.take(model), 3);
  EXPECT_EQ(follower.take(model), 0);
  // The total grew by 40 since the last call, but after 25 lines nothing of the old screen is
  // left, so the answer stops at the row count.
  model.scrolled = 3 + 40;
  EXPECT_EQ(follower.take(model), 25);
  model.scrolled = 50;
  // Moves the mark to the current total without reporting any steps, for a device that already
  // shows this state.
  follower.follow(model);
  EXPECT_EQ(follower.take(model), 0);
  // A console started anew counts from 0 again: nothing shown stays.
  model.scrolled = 0;
  // The total is now below the mark of 50. A difference would be negative, so a total that went
  // back counts as a full screen of scrolling.
  EXPECT_EQ(follower.take(model), 25);
}

}  // namespace
}  // namespace kavrid
