// The screen model shown on a terminal through its terminfo description.
//
// The painter remembers what the terminal shows and, for each new state of
// the model, writes only what differs: rows that the model scrolled up are
// scrolled on the terminal too (its own scroll, at the bottom row), then every
// cell that differs is drawn, the rest of a row that became blank is erased
// in one step, and the cursor is put where the model has it. The cursor is
// placed anew after a cell in the last column, so the terminal's delayed wrap
// never comes into play and the PC's immediate wrap is what shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/console.h"
#include "text/posix/terminal_charset.h"

namespace kavrid {

// The capabilities the painter and the terminal device use (nullptr, -1 or
// false where the terminal lacks one).
struct TerminalCapabilities {
  const char* cursorAddress = nullptr;    // cup: move the cursor
  const char* clearScreen = nullptr;      // clear: clear, cursor home
  const char* clearToLineEnd = nullptr;   // el: erase to the end of the row
  const char* scrollUp = nullptr;         // ind: scroll up one row (at the bottom row)
  const char* scrollUpBy = nullptr;       // indn: scroll up n rows
  const char* resetAttributes = nullptr;  // sgr0
  const char* bold = nullptr;
  const char* blink = nullptr;
  const char* foreground = nullptr;  // setaf
  const char* background = nullptr;  // setab
  const char* marginsOff = nullptr;  // rmam: no wrap at the right margin
  const char* marginsOn = nullptr;   // smam
  const char* bell = nullptr;        // bel
  const char* keypadOn = nullptr;    // smkx: keypad transmit
  const char* keypadOff = nullptr;   // rmkx
  int colours = -1;                  // colors
  bool autoMargins = false;          // am
  bool lateWrap = false;             // xenl

  // The capabilities of the loaded terminfo description.
  static TerminalCapabilities fromTerminfo();
};

// How a PC attribute is drawn: a terminal colour for the foreground (bold
// standing in for the bright half on a terminal of 8 colours), the terminal's
// default background for background 0, blink for bit 7.
struct Pen {
  int foreground = -1;  // terminal colour number; -1: the terminal's default
  int background = -1;  // terminal colour number; -1: the terminal's default
  bool bold = false;
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// The terminal colour (ANSI order) of a PC colour 0 to 7.
int terminalColour(int pcColour);
Pen penFor(unsigned char attribute, int colours);

class ScreenPainter {
 public:
  ScreenPainter(const TerminalCapabilities& caps, const CharacterSet& charset);

  // Appends to out what makes the terminal show the model.
  void paint(const ScreenModel& model, std::string& out);
  // Appends the terminal's normal attributes (for the end).
  void resetPen(std::string& out);
  // Forgets what the terminal shows (something else wrote to it): the next
  // paint draws every cell and places the cursor. The rows that the model
  // has scrolled up so far count as scrolled on the terminal already.
  void forget(const ScreenModel& model);
  // The rows of the terminal's window. When it has more rows than the model,
  // the terminal's own scroll at the model's bottom row would only move the
  // cursor down, so scrolled rows are drawn anew instead.
  void setWindowRows(int rows) { windowRows_ = rows; }

 private:
  void moveTo(int row, int column, std::string& out);
  void setPen(const Pen& pen, std::string& out);
  void useDefaultBackground(std::string& out);
  void scroll(int count, std::string& out);
  void drawCell(int row, int column, const Cell& cell, std::string& out);

  const TerminalCapabilities& caps_;
  const CharacterSet& charset_;
  bool started_ = false;
  int columns_ = 0, rows_ = 0;
  int windowRows_ = 0;  // 0: as many as the model's
  std::vector<Cell> shown_;
  std::vector<bool> known_;
  ScrollFollower scroll_;
  int cursorRow_ = 0, cursorColumn_ = 0;  // 0: not known
  bool penKnown_ = false;
  Pen pen_;
};

}  // namespace kavrid
