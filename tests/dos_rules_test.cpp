// The DOS edition's rules that need no DOS, checked on this machine.
#include "text/dos/dos_rules.h"

#include <gtest/gtest.h>

namespace kavrid::dos {
namespace {

struct CallCase {
  const char* name;
  bool carry;
  uint16_t ax;
  CallEvents events;
  int expected;
};
class DosCallResult : public ::testing::TestWithParam<CallCase> {};

TEST_P(DosCallResult, GivesTheProgramsCode) {
  const CallCase& c = GetParam();
  EXPECT_EQ(callResult(c.carry, c.ax, c.events), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DosCallResult,
    ::testing::Values(CallCase{"SuccessIsZeroWhateverAxHolds", false, 0x1234, {}, 0},
                      CallCase{"FileNotFoundPassesThrough", true, 2, {}, 2},
                      CallCase{"AccessDeniedPassesThrough", true, 5, {}, 5},
                      CallCase{"AnyOtherDosNumberPassesThrough", true, 32, {}, 32},
                      // A critical error that the handler failed: DOS answers 83, the run
                      // reports the device fault itself.
                      CallCase{"WriteProtectedIs150", true, 83, {1, false}, 150},
                      CallCase{"DriveNotReadyIs152", true, 83, {3, false}, 152},
                      CallCase{"GeneralFailureIs162", true, 83, {13, false}, 162},
                      // Where failing was not allowed the handler ignored the fault, and
                      // DOS may answer success: the fault still fails the call.
                      CallCase{"AnIgnoredFaultStillFails", false, 0, {8, false}, 157},
                      CallCase{
                          "CtrlCInsideTheCallInterrupts", false, 0, {0, true}, sys::kInterrupted},
                      CallCase{"CtrlCOutranksAFault", true, 83, {1, true}, sys::kInterrupted}),
    [](const ::testing::TestParamInfo<CallCase>& row) { return std::string(row.param.name); });

TEST(DosScreen, KeepsTheTextModesOnly) {
  for (int mode : {0, 1, 2, 3, 7}) EXPECT_TRUE(isTextMode(static_cast<uint8_t>(mode))) << mode;
  for (int mode : {4, 5, 6, 8, 0x0D, 0x12, 0x13, 0x6A}) {
    EXPECT_FALSE(isTextMode(static_cast<uint8_t>(mode))) << mode;
  }
}

TEST(DosScreen, MonochromeMemoryOnlyInMode7) {
  EXPECT_EQ(videoSegment(7), 0xB000);
  EXPECT_EQ(videoSegment(3), 0xB800);
  EXPECT_EQ(videoSegment(0), 0xB800);
}

TEST(DosScreen, CellsLieRowByRowTwoBytesEach) {
  EXPECT_EQ(cellOffset(0, 0, 80), 0);
  EXPECT_EQ(cellOffset(79, 0, 80), 158);
  EXPECT_EQ(cellOffset(0, 1, 80), 160);
  EXPECT_EQ(cellOffset(39, 24, 40), 2 * (24 * 40 + 39));
  EXPECT_EQ(cellWord('A', 0x1E), 0x1E41);  // character low, attribute high
}

TEST(DosScreen, RowsFromTheFontInformation) {
  EXPECT_EQ(screenRows(0), 25);  // a BIOS without it leaves DL alone
  EXPECT_EQ(screenRows(24), 25);
  EXPECT_EQ(screenRows(49), 50);
}

}  // namespace
}  // namespace kavrid::dos
