/*
 * Turns a screen model into the bytes that bring a terminal up to date. paint compares each wanted
 * cell with shown_, the record of what the terminal holds, and trusts an entry only where known_
 * is set. Scrolling comes first because it shifts that record; then differing cells are drawn or
 * row ends erased, and the cursor is placed last. moveTo and setPen remember the cursor and pen
 * already sent, so repeated requests add nothing to the output.
 */
#include "text/posix/terminal_screen.h"

#include <algorithm>

#include "text/posix/terminfo.h"

namespace kavrid {

// The terminfo description must be loaded before this call. The string pointers are stored as they
// come, without a copy, so they must stay valid as long as the result is used.
TerminalCapabilities TerminalCapabilities::fromTerminfo() {
  TerminalCapabilities c;
  c.cursorAddress = terminfo::string("cup");
  c.clearScreen = terminfo::string("clear");
  c.clearToLineEnd = terminfo::string("el");
  c.scrollUp = terminfo::string("ind");
  c.scrollUpBy = terminfo::string("indn");
  c.resetAttributes = terminfo::string("sgr0");
  c.bold = terminfo::string("bold");
  c.blink = terminfo::string("blink");
  c.foreground = terminfo::string("setaf");
  c.background = terminfo::string("setab");
  c.marginsOff = terminfo::string("rmam");
  c.marginsOn = terminfo::string("smam");
  c.bell = terminfo::string("bel");
  c.keypadOn = terminfo::string("smkx");
  c.keypadOff = terminfo::string("rmkx");
  c.colours = terminfo::number("colors");
  c.autoMargins = terminfo::flag("am");
  c.lateWrap = terminfo::flag("xenl");
  return c;
}

namespace {

// PC colour numbers (blue 1, green 2, cyan 3, red 4, magenta 5, brown 6) in
// the terminal's ANSI order (red 1, green 2, yellow 3, blue 4, ...).
constexpr int kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool isBlank(const Cell& c) {
  return c.character == ' ' || c.character == 0;
}

// Whether two cells look the same: blanks differ only by their background.
bool looksSame(const Cell& a, const Cell& b) {
  if (isBlank(a) && isBlank(b)) return (a.attribute & 0x70) == (b.attribute & 0x70);
  return a == b;
}

// Bit 7 and the foreground are ignored, since neither shows on a blank.
bool isDefaultBlank(const Cell& c) {
  return isBlank(c) && (c.attribute & 0x70) == 0;
}

// What the record holds for an erased cell. Background 0 is right only because
// useDefaultBackground runs before each erase or scroll.
const Cell kErased{' ', 0x07};

}  // namespace

// The mask drops the bright bit: PC colour 14 becomes 6, then terminal colour 3. penFor adds the
// brightness itself.
int terminalColour(int pcColour) {
  return kPcToTerminal[pcColour & 7];
}

// Attribute 1Eh is foreground 14 on background 1. With 16 colours that gives foreground 3 + 8 = 11
// on background 4; with 8 it gives foreground 3 plus bold on 4. Below 8, or at -1, both colours
// stay the default and only bold and blink remain.
Pen penFor(unsigned char attribute, int colours) {
  Pen p;
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  bool bright = (fg & 8) != 0;
  if (colours >= 16) {
    p.foreground = terminalColour(fg) + (bright ? 8 : 0);
  } else {
    p.foreground = terminalColour(fg);
    p.bold = bright;
  }
  if (colours < 8) p.foreground = -1;
  p.background = bg == 0 || colours < 8 ? -1 : terminalColour(bg);
  p.blink = (attribute & 0x80) != 0;
  return p;
}

// Both arguments are held by reference and must outlive the painter.
ScreenPainter::ScreenPainter(const TerminalCapabilities& caps, const CharacterSet& charset)
    : caps_(caps), charset_(charset) {}

void ScreenPainter::moveTo(int row, int column, std::string& out) {
  if (row == cursorRow_ && column == cursorColumn_) return;
  // Model positions count from 1, the capability's parameters from 0.
  terminfo::append(out, caps_.cursorAddress, row - 1, column - 1);
  cursorRow_ = row;
  cursorColumn_ = column;
}

void ScreenPainter::setPen(const Pen& pen, std::string& out) {
  if (penKnown_ && pen == pen_) return;
  // Bold and blink are only ever switched on below, so everything is reset first and the whole pen
  // built again.
  terminfo::append(out, caps_.resetAttributes);
  if (pen.bold) terminfo::append(out, caps_.bold);
  if (pen.blink) terminfo::append(out, caps_.blink);
  if (pen.foreground >= 0) terminfo::append(out, caps_.foreground, pen.foreground);
  if (pen.background >= 0) terminfo::append(out, caps_.background, pen.background);
  pen_ = pen;
  penKnown_ = true;
}

// Erasing and scrolling fill with the current background: the terminal's
// own, so that background 0 is the operator's colour.
void ScreenPainter::useDefaultBackground(std::string& out) {
  if (penKnown_ && pen_.background == -1) return;
  setPen(Pen{}, out);
}

void ScreenPainter::resetPen(std::string& out) {
  terminfo::append(out, caps_.resetAttributes);
  penKnown_ = false;
}

// shown_ keeps its old contents; clearing known_ is enough to make paint distrust them.
void ScreenPainter::forget(const ScreenModel& model) {
  std::fill(known_.begin(), known_.end(), false);
  scroll_.follow(model);
  cursorRow_ = cursorColumn_ = 0;
  penKnown_ = false;
}

void ScreenPainter::scroll(int count, std::string& out) {
  // Returning here leaves the record unshifted, so paint finds the moved rows as ordinary
  // differences.
  if (count >= rows_ || windowRows_ > rows_ ||
      (caps_.scrollUp == nullptr && caps_.scrollUpBy == nullptr)) {
    return;  // drawn anew cell by cell
  }
  moveTo(rows_, 1, out);
  useDefaultBackground(out);
  if (caps_.scrollUpBy != nullptr && (count > 1 || caps_.scrollUp == nullptr)) {
    terminfo::append(out, caps_.scrollUpBy, count);
  } else {
    for (int i = 0; i < count; ++i) terminfo::append(out, caps_.scrollUp);
  }
  // In cells, not rows: 2 rows of 80 columns shift the record by 160.
  size_t shift = static_cast<size_t>(count) * columns_;
  std::copy(shown_.begin() + shift, shown_.end(), shown_.begin());
  std::copy(known_.begin() + shift, known_.end(), known_.begin());
  std::fill(shown_.end() - shift, shown_.end(), kErased);
  std::fill(known_.end() - shift, known_.end(), true);
}

void ScreenPainter::drawCell(int row, int column, const Cell& cell, std::string& out) {
  bool corner = row == rows_ && column == columns_;
  // A terminal that wraps at once scrolls when its last cell is written;
  // there the wrap is switched off for the cell, or the cell is left out.
  bool guardCorner = corner && caps_.autoMargins && !caps_.lateWrap;
  if (guardCorner && (caps_.marginsOff == nullptr || caps_.marginsOn == nullptr)) return;
  moveTo(row, column, out);
  Pen pen = penFor(cell.attribute, caps_.colours);
  // A blank shows only its background, so a pen differing just in foreground or bold is left as it
  // is.
  if (!(isBlank(cell) && penKnown_ && pen_.background == pen.background)) setPen(pen, out);
  if (guardCorner) terminfo::append(out, caps_.marginsOff);
  out += charset_.glyph(cell.character);
  if (guardCorner) terminfo::append(out, caps_.marginsOn);
  if (column == columns_) {
    cursorRow_ = cursorColumn_ = 0;  // the terminal's wrap state is its own
  } else {
    // The next cell in the row then needs no cursor address.
    ++cursorColumn_;
  }
}

void ScreenPainter::paint(const ScreenModel& model, std::string& out) {
  if (!started_ || model.columns != columns_ || model.rows != rows_) {
    started_ = true;
    columns_ = model.columns;
    rows_ = model.rows;
    size_t n = static_cast<size_t>(columns_) * rows_;
    shown_.assign(n, kErased);
    known_.assign(n, false);
    scroll_.follow(model);
    cursorRow_ = cursorColumn_ = 0;
    penKnown_ = false;
    bool allBlank = std::all_of(model.cells.begin(), model.cells.end(), isDefaultBlank);
    if (allBlank && caps_.clearScreen != nullptr) {
      useDefaultBackground(out);
      terminfo::append(out, caps_.clearScreen);
      known_.assign(n, true);
      cursorRow_ = cursorColumn_ = 1;
    }
  }
  if (const int count = scroll_.take(model); count > 0) scroll(count, out);
  for (int r = 1; r <= rows_; ++r) {
    // From blankFrom on, the model's row is blank in the default background.
    int blankFrom = columns_ + 1;
    while (blankFrom > 1 && isDefaultBlank(model.at(blankFrom - 1, r))) --blankFrom;
    for (int c = 1; c <= columns_; ++c) {
      size_t i = static_cast<size_t>(r - 1) * columns_ + (c - 1);
      const Cell& want = model.at(c, r);
      if (known_[i] && looksSame(shown_[i], want)) continue;
      // Erasing is used only when at least four cells remain, so up to column 77 of 80; shorter
      // tails are drawn as blanks.
      if (c >= blankFrom && columns_ - c >= 3 && caps_.clearToLineEnd != nullptr) {
        moveTo(r, c, out);
        useDefaultBackground(out);
        terminfo::append(out, caps_.clearToLineEnd);
        // The end is exclusive: from row 2, column 5 of 80, entries 84 to 159 are marked erased.
        std::fill(shown_.begin() + static_cast<long>(i), shown_.begin() + r * columns_, kErased);
        std::fill(known_.begin() + static_cast<long>(i), known_.begin() + r * columns_, true);
        break;
      }
      drawCell(r, c, want, out);
      shown_[i] = want;
      known_[i] = true;
    }
  }
  moveTo(model.cursorRow, model.cursorColumn, out);
}

}  // namespace kavrid
