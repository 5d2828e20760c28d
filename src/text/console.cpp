#include "text/console.h"

#include <algorithm>

namespace kavrid {

TextFile consoleInput;
TextFile consoleOutput;

namespace {

ConsoleDevice* device = nullptr;
ScreenModel model;
unsigned char attribute = 0x07;
unsigned char pendingScanCode = 0;
// How far the console input buffer has ever been filled; what lies beyond
// the current line up to here can be taken back with Ctrl-D and Ctrl-F.
size_t bufferHighWater = 0;
bool running = false;
// Whether the device has shown the model since it last changed, and whether
// others write to the device's screen at any moment (asked once at start).
bool shown = false;
bool othersWrite = false;

void present() {
  device->show(model);
  shown = true;
}

// Before the first change of the model after a show: on a screen that others
// write to, what they wrote meanwhile (and where they left the cursor) is
// taken into the model, so that the console changes only its own cells.
void catchUp() {
  if (shown && othersWrite) device->learnScreen(model);
  shown = false;
}

void scrollUp() {
  std::copy(model.cells.begin() + model.columns, model.cells.end(), model.cells.begin());
  std::fill(model.cells.end() - model.columns, model.cells.end(), Cell{' ', attribute});
  ++model.scrolled;
}

void lineFeed() {
  if (model.cursorRow < model.rows) {
    ++model.cursorRow;
  } else {
    scrollUp();
  }
}

void showByte(unsigned char b) {
  catchUp();
  switch (b) {
    case 7:
      device->bell();
      return;
    case 8:
      if (model.cursorColumn > 1) --model.cursorColumn;
      return;
    case 13:
      model.cursorColumn = 1;
      return;
    case 10:
      lineFeed();
      return;
    default:
      model.at(model.cursorColumn, model.cursorRow) = Cell{b, attribute};
      if (++model.cursorColumn > model.columns) {
        model.cursorColumn = 1;
        lineFeed();
      }
  }
}

void showBytes(std::string_view bytes) {
  for (char c : bytes) showByte(static_cast<unsigned char>(c));
}

// Bytes that the standard output wrote to the console's own screen: the
// model takes them at its cursor, as the DOS console writes them (the bell
// has rung already), and the device learns that its screen changed.
void followStandardOutput(const unsigned char* bytes, size_t count) {
  if (!running) return;
  for (size_t i = 0; i < count; ++i) {
    if (bytes[i] != 7) showByte(bytes[i]);
  }
  device->learnScreen(model);
}

// The line editor of the console input: types one line into the buffer,
// which then holds the line and its CR LF.
// endsData: a file read from the console's keyboard, where Ctrl-Z is the
// end of the data, as in DOS's read of the console: it goes into the line as
// the byte 26, shown as "^Z", and like any other character it can be rubbed
// out until Enter hands the line on. The reader ends the data at that byte.
// Elsewhere Ctrl-Z is a key that does nothing.
size_t editLine(unsigned char* buffer, size_t capacity, bool endsData) {
  const size_t lineLimit = capacity - 2;  // room for CR LF
  size_t length = 0;
  auto rubOut = [&] {
    --length;
    showBytes(buffer[length] == 26 ? "\b\b  \b\b" : "\b \b");
  };
  auto takeBack = [&] {
    if (length >= lineLimit || length >= bufferHighWater || buffer[length] < 32) return false;
    showByte(buffer[length++]);
    return true;
  };
  for (;;) {
    pendingScanCode = 0;  // extended keys do nothing here
    unsigned char key = readKey();
    if (key >= 32) {
      if (length < lineLimit) {
        buffer[length++] = key;
        bufferHighWater = std::max(bufferHighWater, length);
        showByte(key);
      }
    } else if (key == 8 || key == 19) {  // Backspace, Ctrl-S
      if (length > 0) rubOut();
    } else if (key == 27 || key == 1) {  // Esc, Ctrl-A
      while (length > 0) rubOut();
    } else if (key == 4) {  // Ctrl-D
      takeBack();
    } else if (key == 6) {  // Ctrl-F
      while (takeBack()) {
      }
    } else if (key == 26 && endsData) {
      if (length < lineLimit) {
        buffer[length++] = 26;
        bufferHighWater = std::max(bufferHighWater, length);
        showBytes("^Z");
      }
    } else if (key == 13) {
      buffer[length] = 13;
      buffer[length + 1] = 10;
      bufferHighWater = std::max(bufferHighWater, length + 2);
      showBytes("\r\n");
      present();
      return length + 2;
    }
    present();
  }
}

// The console's action on a pending break (the break check's hook): the keys
// that wait are dropped, "^C" and CR LF are shown and the run ends with
// status 255.
void actOnBreak() {
  if (!running) return;
  breakPending = 0;
  device->discardKeys();
  showBytes("^C\r\n");
  present();
  endRun(kInterrupted);
}

// A run without the console: a break ends it, with nothing shown; one line
// where the stop's words go says why (a log of the run shows it).
void endOnBreak() {
  breakPending = 0;
  endRunSaying(kInterrupted,
               "kavrid: broken off by a break (Ctrl-C, or a signal that ends the run like it)");
}

class ConsoleStreams final : public StreamDevice {
 public:
  // endsData: for a file read from the console's keyboard (Ctrl-Z ends it).
  explicit ConsoleStreams(bool endsData) : endsData_(endsData) {}
  size_t fillLine(unsigned char* buffer, size_t capacity) override {
    return editLine(buffer, capacity, endsData_);
  }
  void show(const unsigned char* bytes, size_t count) override {
    for (size_t i = 0; i < count; ++i) showByte(bytes[i]);
  }
  void endWriteStatement() override {
    present();
    breakCheck();
  }

 private:
  bool endsData_;
};
ConsoleStreams streams(false);
ConsoleStreams typedFile(true);
StreamDevice* standardInputAsConsole() {
  return running ? &typedFile : nullptr;
}

}  // namespace

void startConsole(ConsoleDevice& d) {
  device = &d;
  device->screenSize(model.columns, model.rows);
  if (model.columns < 1 || model.rows < 1) model.columns = 80, model.rows = 25;
  // Columns and rows are bytes: of a larger window the upper left 255 by 255
  // cells are used.
  model.columns = std::min(model.columns, kMaxScreenSide);
  model.rows = std::min(model.rows, kMaxScreenSide);
  attribute = device->startAttribute() & 0x7F;
  // A screen larger than the cell store keeps the rows that fit.
  model.columns = std::min<int>(model.columns, static_cast<int>(ScreenModel::Cells::capacity));
  model.rows =
      std::min<int>(model.rows, static_cast<int>(ScreenModel::Cells::capacity / model.columns));
  model.cells.assign(static_cast<size_t>(model.columns) * model.rows, Cell{' ', attribute});
  model.cursorColumn = model.cursorRow = 1;
  model.scrolled = 0;
  // A break that came before (the device's handlers are in place before it
  // takes the terminal over) stays pending: the first check acts on it.
  pendingScanCode = 0;
  bufferHighWater = 0;
  attachConsole(consoleInput, streams, FileMode::Reading);
  attachConsole(consoleOutput, streams, FileMode::Writing);
  setRunEndHook(endConsole);
  setBreakHook(actOnBreak);
  setStandardOutputHook(device->showsStandardOutput() ? followStandardOutput : nullptr);
  setStandardInputHook(device->takesStandardInput() ? standardInputAsConsole : nullptr);
  othersWrite = device->othersWriteToScreen();
  shown = false;
  running = true;
}

void startWithoutConsole() {
  setBreakHook(endOnBreak);
}

void endConsole() {
  if (!running) return;
  running = false;
  setStandardOutputHook(nullptr);
  setStandardInputHook(nullptr);
  close(consoleInput);
  close(consoleOutput);
  present();
  device->finish();
}

void clearScreen() {
  catchUp();
  std::fill(model.cells.begin(), model.cells.end(), Cell{' ', attribute});
  model.cursorColumn = model.cursorRow = 1;
  present();
}

void gotoXY(int column, int row) {
  if (column < 1 || column > model.columns || row < 1 || row > model.rows) return;
  catchUp();
  model.cursorColumn = column;
  model.cursorRow = row;
  present();
}

void setTextColor(int colour) {
  colour &= 0xFF;
  if (colour >= 16) colour = colour % 16 + 128;
  attribute = static_cast<unsigned char>((attribute & 112) | colour);
}

unsigned char readKey() {
  unsigned char result;
  if (pendingScanCode != 0) {
    result = pendingScanCode;
    pendingScanCode = 0;
  } else {
    Key key;
    if (!device->waitKey(key)) {
      breakPending = 1;  // a broken-off wait, or a keyboard that is gone
      key = Key{3, 0};
    }
    result = key.character;
    if (result == 0) pendingScanCode = key.scanCode;
  }
  breakCheck();
  return result;
}

const ScreenModel& screen() {
  return model;
}
unsigned char textAttr() {
  return attribute;
}

}  // namespace kavrid
