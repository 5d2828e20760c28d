// The facts of the PC's text screen: the text modes, their video memory and
// their size. Kept apart from the units that call the BIOS so that the tests
// of this machine can check them.
#pragma once

#include <cstdint>

namespace kavrid::dos {

// What the display tells of a mode above 7, whose number alone says nothing
// (132-column text modes and graphics modes are the adapter maker's choice).
struct ModeFacts {
  // The VESA BIOS's mode information (4F01h) answered for the mode, and its
  // mode attributes: bit 4 set for a graphics mode.
  bool vesaAnswered = false;
  uint16_t vesaAttributes = 0;
  // A VGA (1A00h) and its graphics controller's miscellaneous register
  // (index 6): bit 0 set while the adapter shows graphics.
  bool vga = false;
  uint8_t graphicsMiscellaneous = 0;
};
inline constexpr uint16_t kVesaGraphics = 0x0010;
inline constexpr uint8_t kVgaGraphics = 0x01;

// The text modes, which are kept: of the PC's first modes 0 to 3 (40 and 80
// columns, grey or colour) and the monochrome mode 7; a mode above 7 when the
// VESA mode information, or else a VGA's own register, says text (such as an
// SVGA card's 132 by 25 or 132 by 43). Any other mode is replaced by mode 3.
constexpr bool isTextMode(uint8_t mode, ModeFacts facts = {}) {
  if (mode <= 7) return mode <= 3 || mode == 7;
  if (facts.vesaAnswered) return (facts.vesaAttributes & kVesaGraphics) == 0;
  if (facts.vga) return (facts.graphicsMiscellaneous & kVgaGraphics) == 0;
  return false;
}
inline constexpr uint8_t kColourTextMode = 3;

// The segment of the text video memory for a mode.
constexpr uint16_t videoSegment(uint8_t mode) {
  return mode == 7 ? 0xB000 : 0xB800;
}

// The offset of a cell in the video memory, column and row counted from 0.
constexpr uint16_t cellOffset(int column, int row, int columns) {
  return static_cast<uint16_t>(2 * (row * columns + column));
}

// The rows of the screen from the font information of the video service
// (DL, the last row, left at 0 by a BIOS that gives none).
constexpr int screenRows(uint8_t lastRow) {
  return lastRow == 0 ? 25 : lastRow + 1;
}

// A cell as the video memory holds it: the character in the low byte, the
// attribute in the high byte.
constexpr uint16_t cellWord(unsigned char character, unsigned char attribute) {
  return static_cast<uint16_t>(character | attribute << 8);
}

}  // namespace kavrid::dos
