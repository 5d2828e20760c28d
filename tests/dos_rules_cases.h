// The rows of the DOS edition's rules (dos_call_result.h and dos_screen.h), shared by the native
// unit tests and by DOSUNIT.EXE, which checks the same rows in real mode
// under DOS. Plain constant tables: the DOS checker is freestanding.
#pragma once

#include <cstdint>

#include "text/dos/dos_call_result.h"
#include "text/dos/dos_screen.h"

namespace kavrid::dos::cases {

struct CallCase {
  const char* name;
  bool carry;
  uint16_t ax;
  CallEvents events = {};  // what the handlers saw during the call
  ErrorCode expected;
};

inline constexpr CallCase kCallResults[] = {
    {.name = "SuccessIsZeroWhateverAxHolds", .carry = false, .ax = 0x1234, .expected = 0},
    {.name = "FileNotFoundPassesThrough", .carry = true, .ax = 2, .expected = 2},
    {.name = "AccessDeniedPassesThrough", .carry = true, .ax = 5, .expected = 5},
    {.name = "AnyOtherDosNumberPassesThrough", .carry = true, .ax = 32, .expected = 32},
    // A critical error that the handler failed: DOS answers 83, the run
    // reports the device fault itself.
    {.name = "WriteProtectedIs150",
     .carry = true,
     .ax = 83,
     .events = {.criticalError = 1},
     .expected = 150},
    {.name = "DriveNotReadyIs152",
     .carry = true,
     .ax = 83,
     .events = {.criticalError = 3},
     .expected = 152},
    {.name = "GeneralFailureIs162",
     .carry = true,
     .ax = 83,
     .events = {.criticalError = 13},
     .expected = 162},
    // Where failing was not allowed the handler ignored the fault, and DOS
    // may answer success: the fault still fails the call.
    {.name = "AnIgnoredFaultStillFails",
     .carry = false,
     .ax = 0,
     .events = {.criticalError = 8},
     .expected = 157},
    {.name = "CtrlCInsideTheCallInterrupts",
     .carry = false,
     .ax = 0,
     .events = {.interrupted = true},
     .expected = kInterrupted},
    {.name = "CtrlCOutranksAFault",
     .carry = true,
     .ax = 83,
     .events = {.criticalError = 1, .interrupted = true},
     .expected = kInterrupted},
};

struct ModeCase {
  const char* name;
  uint8_t mode;
  bool text;
  uint16_t segment;
  // What the display tells of a mode above 7.
  ModeFacts facts = {};
};

inline constexpr ModeCase kModes[] = {
    {"Mode0Grey40ColumnsIsText", 0, true, 0xB800},
    {"Mode1Colour40ColumnsIsText", 1, true, 0xB800},
    {"Mode2Grey80ColumnsIsText", 2, true, 0xB800},
    {"Mode3Colour80ColumnsIsText", 3, true, 0xB800},
    {"Mode7MonochromeIsTextAtB000", 7, true, 0xB000},
    {"Mode4GraphicsIsReplaced", 4, false, 0xB800},
    {"Mode5GraphicsIsReplaced", 5, false, 0xB800},
    {"Mode6GraphicsIsReplaced", 6, false, 0xB800},
    {"Mode8IsReplaced", 8, false, 0xB800},
    {"Mode0DhIsReplaced", 0x0D, false, 0xB800},
    {"Mode12hIsReplaced", 0x12, false, 0xB800},
    {"Mode13hIsReplaced", 0x13, false, 0xB800},
    {"Mode6AhIsReplaced", 0x6A, false, 0xB800},
    {.name = "Mode55hTextOnAVgaIsKept",
     .mode = 0x55,
     .text = true,
     .segment = 0xB800,
     .facts = {.vga = true, .graphicsMiscellaneous = 0x0E}},
    {.name = "Mode54hTextOnAVgaIsKept",
     .mode = 0x54,
     .text = true,
     .segment = 0xB800,
     .facts = {.vga = true, .graphicsMiscellaneous = 0x0E}},
    {.name = "Mode13hGraphicsOnAVgaIsReplaced",
     .mode = 0x13,
     .text = false,
     .segment = 0xB800,
     .facts = {.vga = true, .graphicsMiscellaneous = 0x05}},
    {.name = "VesaTextModeIsKept",
     .mode = 0x6A,
     .text = true,
     .segment = 0xB800,
     .facts = {.vesaAnswered = true, .vesaAttributes = 0x0007}},
    {.name = "VesaGraphicsOutweighsTheVgaRegister",
     .mode = 0x55,
     .text = false,
     .segment = 0xB800,
     .facts = {.vesaAnswered = true,
               .vesaAttributes = 0x001B,
               .vga = true,
               .graphicsMiscellaneous = 0x0E}},
    {.name = "Mode7IsTextWhateverTheRegisterSays",
     .mode = 7,
     .text = true,
     .segment = 0xB000,
     .facts = {.vga = true, .graphicsMiscellaneous = 0x01}},
};

struct CellCase {
  const char* name;
  int column, row;  // from 0
  int columns;      // of the screen
  uint16_t offset;
};

inline constexpr CellCase kCells[] = {
    {.name = "TopLeftIsZero", .column = 0, .row = 0, .columns = 80, .offset = 0},
    {.name = "EndOfTheFirstRow", .column = 79, .row = 0, .columns = 80, .offset = 158},
    {.name = "StartOfTheSecondRow", .column = 0, .row = 1, .columns = 80, .offset = 160},
    {.name = "BottomRightOf40By25", .column = 39, .row = 24, .columns = 40, .offset = 1998},
    {.name = "BottomRightOf80By50", .column = 79, .row = 49, .columns = 80, .offset = 7998},
};

struct RowsCase {
  const char* name;
  uint8_t lastRow;
  int rows;
};

inline constexpr RowsCase kRows[] = {
    {"NoFontInformationIs25", 0, 25},  // a BIOS without it leaves DL alone
    {"LastRow24Is25", 24, 25},
    {"LastRow42Is43", 42, 43},
    {"LastRow49Is50", 49, 50},
};

struct CellWordCase {
  const char* name;
  unsigned char character, attribute;
  uint16_t word;
};

// The character in the low byte, the attribute in the high byte.
inline constexpr CellWordCase kCellWords[] = {
    {"YellowOnBlueA", 'A', 0x1E, 0x1E41},
    {"BlinkingCp866Letter", 0xE0, 0x9E, 0x9EE0},
    {"BlankOnBlack", ' ', 0x00, 0x0020},
};

}  // namespace kavrid::dos::cases
