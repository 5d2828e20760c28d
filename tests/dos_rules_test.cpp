// The DOS edition's rules that need no DOS, checked on this machine. The
// rows are shared with DOSUNIT.EXE, which checks them under DOS.
#include <gtest/gtest.h>

#include <string>

#include "dos_rules_cases.h"
#include "text/dos/dos_screen.h"

namespace kavrid::dos {
namespace {

struct ByName {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& row) const {
    return row.param.name;
  }
};

class DosCallResult : public ::testing::TestWithParam<cases::CallCase> {};
TEST_P(DosCallResult, GivesTheProgramsCode) {
  const cases::CallCase& c = GetParam();
  EXPECT_EQ(callResult(c.carry, c.ax, c.events), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Answers, DosCallResult, ::testing::ValuesIn(cases::kCallResults),
                         ByName());

class DosDisplayMode : public ::testing::TestWithParam<cases::ModeCase> {};
TEST_P(DosDisplayMode, IsKeptOnlyWhenTextAndHasItsVideoMemory) {
  const cases::ModeCase& c = GetParam();
  EXPECT_EQ(isTextMode(c.mode, c.facts), c.text);
  EXPECT_EQ(videoSegment(c.mode), c.segment);
}
INSTANTIATE_TEST_SUITE_P(Modes, DosDisplayMode, ::testing::ValuesIn(cases::kModes), ByName());

class DosCellOffset : public ::testing::TestWithParam<cases::CellCase> {};
TEST_P(DosCellOffset, LiesRowByRowTwoBytesEach) {
  const cases::CellCase& c = GetParam();
  EXPECT_EQ(cellOffset(c.column, c.row, c.columns), c.offset);
}
INSTANTIATE_TEST_SUITE_P(Cells, DosCellOffset, ::testing::ValuesIn(cases::kCells), ByName());

class DosCellWord : public ::testing::TestWithParam<cases::CellWordCase> {};
TEST_P(DosCellWord, HoldsTheCharacterLowAndTheAttributeHigh) {
  const cases::CellWordCase& c = GetParam();
  EXPECT_EQ(cellWord(c.character, c.attribute), c.word);
}
INSTANTIATE_TEST_SUITE_P(Cells, DosCellWord, ::testing::ValuesIn(cases::kCellWords), ByName());

class DosScreenRows : public ::testing::TestWithParam<cases::RowsCase> {};
TEST_P(DosScreenRows, ComeFromTheFontInformation) {
  const cases::RowsCase& c = GetParam();
  EXPECT_EQ(screenRows(c.lastRow), c.rows);
}
INSTANTIATE_TEST_SUITE_P(Font, DosScreenRows, ::testing::ValuesIn(cases::kRows), ByName());

}  // namespace
}  // namespace kavrid::dos
