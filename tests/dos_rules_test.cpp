// The DOS edition's rules that need no DOS, checked on this machine. The
// rows are shared with DOSUNIT.EXE, which checks them under DOS.
#include <gtest/gtest.h>

#include <string>

#include "dos_rules_cases.h"
#include "support/table_rows.h"
#include "text/dos/dos_call_result.h"
#include "text/dos/dos_screen.h"

// The rows' printouts stand beside the rows' types, where GoogleTest looks
// for them; the shared rows themselves stay free of any stream.
namespace kavrid::dos::cases {

using kavrid::testing::printRow;

// Each call in the chain adds one labelled value to the row's printout, so a failing row shows its
// inputs beside the expected code.
void PrintTo(const CallCase& c, std::ostream* os) {
  printRow(os, c.name)("carry", c.carry)("ax", c.ax)("criticalError",
                                                     static_cast<int>(c.events.criticalError))(
      "interrupted", c.events.interrupted)("expected", c.expected);
}
// The mode is a uint8_t, which a stream writes as a character: without the cast mode 7 would print
// as a control character instead of 7.
void PrintTo(const ModeCase& c, std::ostream* os) {
  printRow(os, c.name)("mode", static_cast<int>(c.mode))("text", c.text)("segment", c.segment)(
      "vesaAnswered", c.facts.vesaAnswered)("vesaAttributes", c.facts.vesaAttributes)(
      "vga", c.facts.vga)("graphicsMiscellaneous", static_cast<int>(c.facts.graphicsMiscellaneous));
}
void PrintTo(const CellCase& c, std::ostream* os) {
  printRow(os, c.name)("column", c.column)("row", c.row)("columns", c.columns)("offset", c.offset);
}
void PrintTo(const RowsCase& c, std::ostream* os) {
  printRow(os, c.name)("lastRow", static_cast<int>(c.lastRow))("rows", c.rows);
}
// Both bytes go out as numbers, so 'A' shows as 65 and 0xE0 as 224.
void PrintTo(const CellWordCase& c, std::ostream* os) {
  printRow(os, c.name)("character", static_cast<int>(c.character))(
      "attribute", static_cast<int>(c.attribute))("word", c.word);
}

}  // namespace kavrid::dos::cases

namespace kavrid::dos {
namespace {

using kavrid::testing::ByName;

class DosCallResult : public ::testing::TestWithParam<cases::CallCase> {};
TEST_P(DosCallResult, GivesTheProgramsCode) {
  const cases::CallCase& c = GetParam();
  // The events can override what DOS answered: carry with AX 83 and critical error 1 must give
  // 150, and the same row with interrupted set must give kInterrupted.
  EXPECT_EQ(callResult(c.carry, c.ax, c.events), c.expected);
}
// GoogleTest needs the generated names to be unique within the suite and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Answers, DosCallResult, ::testing::ValuesIn(cases::kCallResults),
                         ByName());

class DosDisplayMode : public ::testing::TestWithParam<cases::ModeCase> {};
TEST_P(DosDisplayMode, IsKeptOnlyWhenTextAndHasItsVideoMemory) {
  const cases::ModeCase& c = GetParam();
  // The same mode number can go either way by its facts: 0x6A with default facts is not text, but
  // with a VESA answer of attributes 0x0007 it is.
  EXPECT_EQ(isTextMode(c.mode, c.facts), c.text);
  // The segment is checked for the graphics rows too, and it depends on the mode alone, without
  // the facts.
  EXPECT_EQ(videoSegment(c.mode), c.segment);
}
INSTANTIATE_TEST_SUITE_P(Modes, DosDisplayMode, ::testing::ValuesIn(cases::kModes), ByName());

class DosCellOffset : public ::testing::TestWithParam<cases::CellCase> {};
TEST_P(DosCellOffset, LiesRowByRowTwoBytesEach) {
  const cases::CellCase& c = GetParam();
  // Column 79, row 49 of 80 columns gives (49 * 80 + 79) * 2 = 7998.
  EXPECT_EQ(cellOffset(c.column, c.row, c.columns), c.offset);
}
INSTANTIATE_TEST_SUITE_P(Cells, DosCellOffset, ::testing::ValuesIn(cases::kCells), ByName());

class DosCellWord : public ::testing::TestWithParam<cases::CellWordCase> {};
TEST_P(DosCellWord, HoldsTheCharacterLowAndTheAttributeHigh) {
  const cases::CellWordCase& c = GetParam();
  // Attribute 0x1E with 'A' (0x41) gives 0x1E41.
  EXPECT_EQ(cellWord(c.character, c.attribute), c.word);
}
INSTANTIATE_TEST_SUITE_P(Cells, DosCellWord, ::testing::ValuesIn(cases::kCellWords), ByName());

class DosScreenRows : public ::testing::TestWithParam<cases::RowsCase> {};
TEST_P(DosScreenRows, ComeFromTheFontInformation) {
  const cases::RowsCase& c = GetParam();
  // The last row counts from 0, so 42 means 43 rows, but 0 stands for no information and gives 25,
  // not 1.
  EXPECT_EQ(screenRows(c.lastRow), c.rows);
}
INSTANTIATE_TEST_SUITE_P(Font, DosScreenRows, ::testing::ValuesIn(cases::kRows), ByName());

}  // namespace
}  // namespace kavrid::dos
