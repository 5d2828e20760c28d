// The console on the PC's own text screen and keyboard.
//
// What of the machine this unit uses, and why:
//   - The BIOS video service, interrupt 10h: 0Fh for the mode at the start;
//     for a mode above 7, 4F01h (the VESA mode information: graphics or
//     text) and 1A00h (a VGA, whose graphics controller's register 6 at
//     port 3CEh tells graphics from text where the VESA BIOS gives nothing);
//     00h to set the colour text mode 3 when the display is in any other
//     mode (after bit 0 of the BIOS byte at 0040:0087 is cleared); 1130h,
//     the font information, for the rows (25 when it gives none); 1200h
//     (BL 10h) to tell an EGA or VGA BIOS from a plain colour adapter; 08h
//     for the attribute under the cursor, which textAttr starts from; 06h,
//     scroll up, for clearing the screen and for the one-row scroll; 02h
//     for placing the cursor by gotoXY; 0Eh, teletype output, for the bell.
//   - The BIOS data area at 0040h: the mode (0049h), the columns (004Ah),
//     the cursor (0050h), which a write statement stores and which the
//     console takes back after output of others, and the CRT controller's
//     base port (0063h).
//   - The text video memory, B800h or B000h in the monochrome mode 7: the
//     bytes written are stored straight into their cells; on a colour
//     adapter without EGA or VGA BIOS each store waits for the horizontal
//     retrace (the status port at the base port plus 6), so that it shows
//     no snow.
//   - The CRT controller's cursor registers 14 and 15, set with the cursor
//     of the data area after each write statement.
//   - The BIOS keyboard service, interrupt 16h: 00h waits for a key, 01h
//     looks whether one waits (to empty the buffer at a break).
//   - The program's own Ctrl-Break handler on interrupt 1Bh (the DOS side
//     installs it with the run's other handlers and removes them all at the
//     exit): it sets
//     breakPending. Ctrl-C is an ordinary key, 3.
// The console model of the text layer holds the screen; this device makes
// the video memory and the cursor hold the model. Before the model changes,
// it takes in what DOS and resident programs wrote to the screen meanwhile
// (learnScreen), so that only the program's own cells are stored.
#include <algorithm>

#include "text/console.h"
#include "text/dos/dos_calls.h"
#include "text/system_console.h"

namespace kavrid {

namespace dos {
namespace {

constexpr uint16_t kModeByte = 0x49, kColumnsWord = 0x4A, kCursorWord = 0x50, kCrtcPort = 0x63,
                   kVideoControl = 0x87;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint8_t kGraphicsMiscellaneous = 6;

void video(Registers& r) {
  kavridInt10(&r);
}

class DosConsole final : public ConsoleDevice {
 public:
  // Keeps a text mode, or sets mode 3, and takes the screen's facts.
  void start() {
    Registers r;
    r.ax = 0x0F00;
    video(r);
    uint8_t mode = static_cast<uint8_t>(r.ax & 0x7F);
    if (!isTextMode(mode, modeFacts(mode))) {
      poke<uint8_t>(kBiosData, kVideoControl, peek<uint8_t>(kBiosData, kVideoControl) & 0xFE);
      Registers set;
      set.ax = kColourTextMode;
      video(set);
      mode = kColourTextMode;
    }
    segment_ = videoSegment(peek<uint8_t>(kBiosData, kModeByte));
    columns_ = peek<uint16_t>(kBiosData, kColumnsWord);
    Registers font;
    font.ax = 0x1130;
    video(font);
    rows_ = screenRows(static_cast<uint8_t>(font.dx));
    crtc_ = peek<uint16_t>(kBiosData, kCrtcPort);
    Registers ega;
    ega.ax = 0x1200;
    ega.bx = 0x0010;
    video(ega);
    waitRetrace_ = segment_ == 0xB800 && (ega.bx & 0xFF) == 0x10;
  }

  // For a mode above 7: the VESA mode information, and on a VGA its
  // graphics controller's register 6 (the index register put back after).
  static ModeFacts modeFacts(uint8_t mode) {
    ModeFacts facts;
    if (mode <= 7) return facts;
    uint8_t information[256];
    Registers vesa;
    vesa.ax = 0x4F01;
    vesa.cx = mode;
    vesa.di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(information));
    video(vesa);
    facts.vesaAnswered = vesa.ax == 0x004F;
    facts.vesaAttributes = static_cast<uint16_t>(information[0] | information[1] << 8);
    Registers display;
    display.ax = 0x1A00;
    video(display);
    facts.vga = (display.ax & 0xFF) == 0x1A;
    if (facts.vga) {
      const uint8_t index = inPort(kGraphicsIndex);
      outPort(kGraphicsIndex, kGraphicsMiscellaneous);
      facts.graphicsMiscellaneous = inPort(static_cast<uint16_t>(kGraphicsIndex + 1));
      outPort(kGraphicsIndex, index);
    }
    return facts;
  }

  void screenSize(int& columns, int& rows) override {
    columns = columns_;
    rows = rows_;
  }

  unsigned char startAttribute() override {
    Registers r;
    r.ax = 0x0800;
    video(r);
    return static_cast<unsigned char>(r.ax >> 8);
  }

  void show(const ScreenModel& s) override {
    bool changed = false;
    if (const int lines = scroll_.take(s); lines > 0) {
      scroll(s, lines < s.rows ? static_cast<uint8_t>(lines) : 0, textAttr());
      changed = true;
    } else if (blankIn(s, clearAttribute_) && !shows(s)) {
      scroll(s, 0, clearAttribute_);  // the screen was cleared
      changed = true;
    }
    for (size_t i = 0; i < s.cells.size(); ++i) {
      const uint16_t offset = static_cast<uint16_t>(2 * i);
      const uint16_t cell = cellWord(s.cells[i].character, s.cells[i].attribute);
      if (peek<uint16_t>(segment_, offset) == cell) continue;
      store(offset, cell);
      changed = true;
    }
    placeCursor(s, changed);
  }

  void bell() override {
    Registers r;
    r.ax = 0x0E07;
    video(r);
  }

  bool waitKey(Key& key) override {
    if (breakPending != 0) return false;
    Registers r;
    r.ax = 0x0000;
    kavridInt16(&r);
    // Ctrl-Break leaves an empty key behind its handler's flag.
    if (breakPending != 0) return false;
    key = Key{static_cast<unsigned char>(r.ax), static_cast<unsigned char>(r.ax >> 8)};
    return true;
  }

  void discardKeys() override {
    for (;;) {
      Registers look;
      look.ax = 0x0100;
      kavridInt16(&look);
      if (look.zero()) return;
      Registers take;
      kavridInt16(&take);
    }
  }

  // The run's interrupt handlers stay in place after the console: the stop
  // line and the report are written under them, and the exit gives DOS its
  // vectors back last.
  void finish() override {}

  // DOS writes CON's bytes into the cells at the BIOS cursor, and resident
  // programs write where they like: the screen is taken as it stands, every
  // cell of the model and the cursor, so that the next write statement
  // stores only the program's own cells and goes on where DOS left off.
  bool othersWriteToScreen() override { return true; }
  void learnScreen(ScreenModel& s) override {
    for (size_t i = 0; i < s.cells.size(); ++i) {
      const uint16_t cell = peek<uint16_t>(segment_, static_cast<uint16_t>(2 * i));
      s.cells[i] = Cell{static_cast<unsigned char>(cell), static_cast<unsigned char>(cell >> 8)};
    }
    const uint16_t place = peek<uint16_t>(kBiosData, kCursorWord);
    s.cursorColumn = std::min<int>((place & 0xFF) + 1, s.columns);
    s.cursorRow = std::min<int>((place >> 8) + 1, s.rows);
  }

 private:
  // Whether every cell is a blank in one attribute, which it gives.
  static bool blankIn(const ScreenModel& s, unsigned char& attribute) {
    if (s.cells.size() == 0 || s.cells[0].character != ' ') return false;
    attribute = s.cells[0].attribute;
    for (const Cell& c : s.cells) {
      if (c.character != ' ' || c.attribute != attribute) return false;
    }
    return true;
  }

  // Whether the video memory holds the model's cells.
  bool shows(const ScreenModel& s) const {
    for (size_t i = 0; i < s.cells.size(); ++i) {
      if (peek<uint16_t>(segment_, static_cast<uint16_t>(2 * i)) !=
          cellWord(s.cells[i].character, s.cells[i].attribute))
        return false;
    }
    return true;
  }

  // Scrolls the screen up by lines rows (0: clears it); the rows that come
  // in are blanks in the attribute.
  void scroll(const ScreenModel& s, uint8_t lines, unsigned char attribute) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x0600 | lines);
    r.bx = static_cast<uint16_t>(attribute << 8);
    r.cx = 0;
    r.dx = static_cast<uint16_t>((s.rows - 1) << 8 | (s.columns - 1));
    video(r);
  }

  void store(uint16_t offset, uint16_t cell) {
    if (waitRetrace_) {
      const uint16_t status = static_cast<uint16_t>(crtc_ + 6);
      while ((inPort(status) & 1) != 0) {
      }
      while ((inPort(status) & 1) == 0) {
      }
    }
    poke<uint16_t>(segment_, offset, cell);
  }

  // After a write statement the cursor is stored in the data area and in
  // the CRT controller; a move alone (gotoXY) goes through the BIOS.
  void placeCursor(const ScreenModel& s, bool afterWrite) {
    const uint8_t column = static_cast<uint8_t>(s.cursorColumn - 1);
    const uint8_t row = static_cast<uint8_t>(s.cursorRow - 1);
    const uint16_t place = static_cast<uint16_t>(row << 8 | column);
    if (!afterWrite) {
      if (place == peek<uint16_t>(kBiosData, kCursorWord)) return;
      Registers r;
      r.ax = 0x0200;
      r.dx = place;
      video(r);
      return;
    }
    poke<uint16_t>(kBiosData, kCursorWord, place);
    const uint16_t at = static_cast<uint16_t>(row * s.columns + column);
    outPort(crtc_, 14);
    outPort(static_cast<uint16_t>(crtc_ + 1), static_cast<uint8_t>(at >> 8));
    outPort(crtc_, 15);
    outPort(static_cast<uint16_t>(crtc_ + 1), static_cast<uint8_t>(at));
  }

  uint16_t segment_ = 0xB800;
  int columns_ = 80, rows_ = 25;
  uint16_t crtc_ = 0x3D4;
  bool waitRetrace_ = false;
  ScrollFollower scroll_;
  unsigned char clearAttribute_ = 0;
};

DosConsole console;

}  // namespace
}  // namespace dos

int runWithoutConsole(void (*conversion)()) {
  dos::installHandlers();
  startWithoutConsole();
  conversion();
  return 0;
}

int runOnSystemConsole(void (*conversion)()) {
  dos::installHandlers();
  dos::console.start();
  startConsole(dos::console);
  conversion();
  return 0;
}

}  // namespace kavrid
