// The console: the PC text screen and keyboard on which the whole dialogue
// is held, with the rules of the DOS build.
//
// The console keeps its own model of the screen (a grid of cells, a
// character byte and an attribute byte each), the cursor and textAttr, and
// applies every rule to the model: the wrap past the right edge, the scroll
// on the bottom row, backspace, CR, LF and the bell. A ConsoleDevice shows
// the model and supplies keys: the terminal the program runs in, or a
// scripted keyboard and screen in tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/break.h"
#include "text/fixed_store.h"
#include "text/text_file.h"

namespace kavrid {

struct Cell {
  unsigned char character = ' ';
  unsigned char attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// The most columns and rows the console uses: both are bytes.
inline constexpr int kMaxScreenSide = 255;
// The most cells the model keeps: in the DOS edition, whose data and stack
// share one segment of 64 KB, those of the largest text mode of the PC's
// display adapters, 132 by 60; elsewhere those of the largest screen.
#if defined(KAVRID_DOS)
inline constexpr size_t kMaxScreenCells = 132 * 60;
#else
inline constexpr size_t kMaxScreenCells = kMaxScreenSide * kMaxScreenSide;
#endif

struct ScreenModel {
  int columns = 80;
  int rows = 25;
  // Row by row, columns * rows; of a larger screen the rows that fit.
  using Cells = FixedStore<Cell, kMaxScreenCells>;
  Cells cells;
  int cursorColumn = 1;  // counted from 1
  int cursorRow = 1;
  // Rows scrolled up since the start; a device may scroll the terminal by the
  // difference instead of drawing every row again.
  uint64_t scrolled = 0;

  Cell& at(int column, int row) { return cells[(row - 1) * columns + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells[(row - 1) * columns + (column - 1)]; }
};

// The scroll step of a device that shows the model: the rows the model
// scrolled up since the device last showed it, taken once, so that the
// device scrolls its screen by them and then redraws only the cells that
// differ. How it scrolls and what it compares against stay its own.
class ScrollFollower {
 public:
  // The rows scrolled since the last take or follow, at most the model's
  // rows: a step of that many leaves no row of what was shown on the screen.
  int take(const ScreenModel& s) {
    const uint64_t lines = s.scrolled - shown_;
    shown_ = s.scrolled;
    return lines < static_cast<uint64_t>(s.rows) ? static_cast<int>(lines) : s.rows;
  }
  // The device shows the model as it stands now: nothing is to be scrolled.
  void follow(const ScreenModel& s) { shown_ = s.scrolled; }

 private:
  uint64_t shown_ = 0;
};

// A key as the PC keyboard gives it: a character byte, or 0 and a scan code
// for an extended key.
struct Key {
  unsigned char character = 0;
  unsigned char scanCode = 0;
};

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;
  // The screen size at start (80 by 25 when it cannot be told).
  virtual void screenSize(int& columns, int& rows) = 0;
  // The attribute of the cell under the cursor at start.
  virtual unsigned char startAttribute() = 0;
  // Makes the visible screen hold the model: its cells, colours and cursor.
  virtual void show(const ScreenModel& screen) = 0;
  virtual void bell() = 0;
  // Waits for one key. Gives false when the wait was broken off: a break was
  // requested, or the keyboard is gone (which then ends the run as a break).
  virtual bool waitKey(Key& key) = 0;
  // Drops every key that waits.
  virtual void discardKeys() = 0;
  // Gives the device back as it was found; the screen contents stay.
  virtual void finish() = 0;

  // The screen written past the console. Where the program's standard output
  // shows on the device's own screen (the dialogue's terminal or console),
  // what is written to it lands at the cursor and may scroll, as on DOS: the
  // console then takes those bytes into the model at its cursor by its own
  // rules, and tells the device through learnScreen.
  //
  // Whether the standard output shows on this screen; asked once, when the
  // console starts.
  virtual bool showsStandardOutput() { return false; }
  // The screen has changed behind the device's back, and the model holds
  // what the console made of it. A device that can read its screen's cursor
  // or cells corrects the model from them; one that cannot shows the whole
  // model anew at the next show, so that the screen is the model's again.
  virtual void learnScreen(ScreenModel&) {}
  // Whether the program's standard input is this device's own keyboard (the
  // dialogue's terminal or console): a file read from the standard input is
  // then read as the console's typed lines; asked once, when the console
  // starts.
  virtual bool takesStandardInput() { return false; }
  // Whether others write to this screen at any moment, past the program (on
  // DOS: DOS itself through CON, resident programs). The console then asks
  // learnScreen before it first changes the model after each show, so that
  // it writes only its own cells and goes on from the cursor others left.
  virtual bool othersWriteToScreen() { return false; }
};

extern TextFile consoleInput;
extern TextFile consoleOutput;

// Starts the console on a device: the model takes the device's size and
// start attribute, and the two console streams are bound and opened.
void startConsole(ConsoleDevice& device);
// Ends the console (idempotent): output still held is shown, the device is
// given back. Runs before every exit of the run.
void endConsole();

// A run without the console (the answers given as options): no screen and
// no keys; a break ends the run with 255, with nothing shown.
void startWithoutConsole();

void clearScreen();
void gotoXY(int column, int row);
void setTextColor(int colour);
// Waits for one key and gives its byte; 0 for an extended key, whose scan
// code the next call gives.
unsigned char readKey();

// The state of the console, for tests and devices.
const ScreenModel& screen();
unsigned char textAttr();

}  // namespace kavrid
