// The console on the Windows console: the screen through the console API on
// CONOUT$, the keyboard through CONIN$, never the standard handles, so that
// redirecting them changes neither. Every Win32 call goes through the call
// table windows::calls, so that tests can make any of them fail.
//
// The screen is the console's visible window at start; the console model is
// shown in it cell by cell with the attribute bytes as they are (the Windows
// console uses the PC's own attribute layout). Output and input code pages
// are 866 while the program runs, so the program's bytes show as the glyphs
// they stand for and typed characters arrive as code page 866 bytes. Keys
// come from the console input with processed input off, so Ctrl-C is the
// key 3; Ctrl-Break and the closing of the console window arrive as control
// events on a thread of the system's, set breakPending and break off a read
// that waits.
#include "text/windows/windows_console.h"

#include <algorithm>
#include <vector>

#include "text/append_rollback.h"
#include "text/system_console.h"
#include "text/windows/windows_calls.h"

namespace kavrid {

namespace windows {
namespace {

constexpr size_t kCellsPerWrite = 8000;

// Read by the control handler, which runs on a thread of its own.
HANDLE controlInput = INVALID_HANDLE_VALUE;
volatile LONG consoleRunning = 0;

// Puts one record into the console input; a key wait then wakes.
void putInput(const INPUT_RECORD& record) {
  if (controlInput == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  calls.writeConsoleInputA(controlInput, &record, 1, &written);
}

INPUT_RECORD ctrlCKey() {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = TRUE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = 'C';
  r.Event.KeyEvent.wVirtualScanCode = 0x2E;
  r.Event.KeyEvent.uChar.AsciiChar = 3;
  r.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  return r;
}

INPUT_RECORD wakeRecord() {
  INPUT_RECORD r{};
  r.EventType = FOCUS_EVENT;
  r.Event.FocusEvent.bSetFocus = TRUE;
  return r;
}

class WindowsConsole final : public ConsoleDevice {
 public:
  WindowsConsole(HANDLE out, HANDLE in, const CONSOLE_SCREEN_BUFFER_INFO& info)
      : out_(out), in_(in), info_(info) {
    savedOutputPage_ = calls.getConsoleOutputCP();
    savedInputPage_ = calls.getConsoleCP();
    calls.setConsoleOutputCP(kCodePage);
    calls.setConsoleCP(kCodePage);
    haveInputMode_ = calls.getConsoleMode(in_, &savedInputMode_) != 0;
    if (haveInputMode_) {
      DWORD mode =
          savedInputMode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT |
                                                ENABLE_ECHO_INPUT | ENABLE_WINDOW_INPUT |
                                                ENABLE_MOUSE_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT);
      calls.setConsoleMode(in_, mode);
    }
    // One look at the input at once: a console that stands on a terminal
    // (Wine's) takes the terminal's keyboard over at the first look, so keys
    // typed ahead of the first question wait for it instead of being echoed
    // by the terminal.
    INPUT_RECORD peeked;
    DWORD waiting = 0;
    calls.peekConsoleInputA(in_, &peeked, 1, &waiting);
    // The bell is the console's own: a BEL written with processed output.
    haveOutputMode_ = calls.getConsoleMode(out_, &savedOutputMode_) != 0;
    if (haveOutputMode_) calls.setConsoleMode(out_, savedOutputMode_ | ENABLE_PROCESSED_OUTPUT);
  }

  void screenSize(int& columns, int& rows) override {
    columns = info_.srWindow.Right - info_.srWindow.Left + 1;
    rows = info_.srWindow.Bottom - info_.srWindow.Top + 1;
  }

  unsigned char startAttribute() override {
    WORD attribute = 0x07;
    DWORD got = 0;
    if (!calls.readConsoleOutputAttribute(out_, &attribute, 1, info_.dwCursorPosition, &got) ||
        got != 1) {
      attribute = 0x07;
    }
    return static_cast<unsigned char>(attribute & 0xFF);
  }

  void show(const ScreenModel& s) override {
    const SHORT left = info_.srWindow.Left, top = info_.srWindow.Top;
    const size_t columns = static_cast<size_t>(s.columns);
    const int lines = scroll_.take(s);
    if (shown_.size() != s.cells.size()) {
      shown_.clear();
    } else if (lines > 0) {
      if (lines < s.rows) {
        scroll(s, static_cast<SHORT>(lines));
      } else {
        shown_.clear();
      }
    }

    // The rows that differ from what the console shows, written in one piece.
    int first = 0, last = -1;
    for (int r = 0; r < s.rows; ++r) {
      if (!shown_.empty() &&
          std::equal(s.cells.begin() + r * columns, s.cells.begin() + (r + 1) * columns,
                     shown_.begin() + r * columns)) {
        continue;
      }
      if (last < 0) first = r;
      last = r;
    }
    // In pieces of whole rows that the console takes in one call (it has
    // refused writes of 64 KiB and more).
    const int rowsPerWrite = std::max(1, static_cast<int>(kCellsPerWrite / columns));
    for (int from = first; from <= last; from += rowsPerWrite) {
      const int to = std::min(last, from + rowsPerWrite - 1);
      std::vector<CHAR_INFO> block;
      block.reserve(static_cast<size_t>(to - from + 1) * columns);
      for (size_t i = from * columns; i < (to + 1) * columns; ++i) {
        CHAR_INFO c{};
        c.Char.AsciiChar = static_cast<CHAR>(s.cells[i].character);
        c.Attributes = s.cells[i].attribute;
        block.push_back(c);
      }
      SMALL_RECT area{left, static_cast<SHORT>(top + from),
                      static_cast<SHORT>(left + s.columns - 1), static_cast<SHORT>(top + to)};
      calls.writeConsoleOutputA(
          out_, block.data(),
          COORD{static_cast<SHORT>(s.columns), static_cast<SHORT>(to - from + 1)}, COORD{0, 0},
          &area);
    }
    shown_.assign(s.cells.begin(), s.cells.end());
    calls.setConsoleCursorPosition(out_, COORD{static_cast<SHORT>(left + s.cursorColumn - 1),
                                               static_cast<SHORT>(top + s.cursorRow - 1)});
  }

  void bell() override {
    DWORD written = 0;
    calls.writeConsoleA(out_, "\a", 1, &written, nullptr);
  }

  bool waitKey(Key& key) override {
    for (;;) {
      if (repeats_ > 0) {
        --repeats_;
        key = repeated_;
        return true;
      }
      if (breakPending != 0) return false;
      INPUT_RECORD record;
      DWORD got = 0;
      if (!calls.readConsoleInputA(in_, &record, 1, &got)) return false;  // the keyboard is gone
      if (breakPending != 0) return false;
      if (got != 1 || record.EventType != KEY_EVENT) continue;
      if (!keyFromEvent(record.Event.KeyEvent, key)) continue;
      WORD count = record.Event.KeyEvent.wRepeatCount;
      repeats_ = count > 1 ? count - 1 : 0;
      repeated_ = key;
      return true;
    }
  }

  void discardKeys() override {
    repeats_ = 0;
    calls.flushConsoleInputBuffer(in_);
  }

  // Others write to the console's screen past the program: the blocks of a
  // MSGAREA.CTL named CON, or the standard output on the console. The
  // window's cells and the cursor are taken as they stand, so that the next
  // write statement changes only the program's own cells and goes on where
  // that output left off (the closing prompt behind the blocks).
  bool othersWriteToScreen() override { return true; }
  void learnScreen(ScreenModel& s) override {
    CONSOLE_SCREEN_BUFFER_INFO now;
    if (!calls.getConsoleScreenBufferInfo(out_, &now)) return;
    // The window follows the cursor down a buffer larger than itself.
    const SHORT top = now.srWindow.Top, left = now.srWindow.Left;
    if (top != info_.srWindow.Top || left != info_.srWindow.Left) {
      info_.srWindow.Bottom = static_cast<SHORT>(info_.srWindow.Bottom + top - info_.srWindow.Top);
      info_.srWindow.Right = static_cast<SHORT>(info_.srWindow.Right + left - info_.srWindow.Left);
      info_.srWindow.Top = top;
      info_.srWindow.Left = left;
    }
    std::vector<CHAR_INFO> cells(s.cells.size());
    SMALL_RECT area{left, top, static_cast<SHORT>(left + s.columns - 1),
                    static_cast<SHORT>(top + s.rows - 1)};
    if (!calls.readConsoleOutputA(out_, cells.data(),
                                  COORD{static_cast<SHORT>(s.columns), static_cast<SHORT>(s.rows)},
                                  COORD{0, 0}, &area))
      return;
    for (size_t i = 0; i < s.cells.size(); ++i) {
      s.cells[i] = Cell{static_cast<unsigned char>(cells[i].Char.AsciiChar),
                        static_cast<unsigned char>(cells[i].Attributes & 0xFF)};
    }
    s.cursorColumn = std::clamp(now.dwCursorPosition.X - left + 1, 1, s.columns);
    s.cursorRow = std::clamp(now.dwCursorPosition.Y - top + 1, 1, s.rows);
    shown_.assign(s.cells.begin(), s.cells.end());
    scroll_.follow(s);
  }

  void finish() override {
    InterlockedExchange(&consoleRunning, 0);
    calls.setConsoleCtrlHandler(onControlEvent, FALSE);
    if (haveInputMode_) calls.setConsoleMode(in_, savedInputMode_);
    if (haveOutputMode_) calls.setConsoleMode(out_, savedOutputMode_);
    calls.setConsoleCP(savedInputPage_);
    calls.setConsoleOutputCP(savedOutputPage_);
  }

 private:
  // Scrolls the window up by the given number of rows; the rows that come in
  // are blank in textAttr.
  void scroll(const ScreenModel& s, SHORT lines) {
    const SMALL_RECT window{info_.srWindow.Left, info_.srWindow.Top,
                            static_cast<SHORT>(info_.srWindow.Left + s.columns - 1),
                            static_cast<SHORT>(info_.srWindow.Top + s.rows - 1)};
    SMALL_RECT moved = window;
    moved.Top = static_cast<SHORT>(moved.Top + lines);
    CHAR_INFO blank{};
    blank.Char.AsciiChar = ' ';
    blank.Attributes = textAttr();
    calls.scrollConsoleScreenBufferA(out_, &moved, &window, COORD{window.Left, window.Top}, &blank);
    const size_t cells = static_cast<size_t>(lines) * static_cast<size_t>(s.columns);
    shown_.erase(shown_.begin(), shown_.begin() + cells);
    shown_.insert(shown_.end(), cells, Cell{' ', textAttr()});
  }

  HANDLE out_, in_;
  CONSOLE_SCREEN_BUFFER_INFO info_;
  UINT savedOutputPage_ = 0, savedInputPage_ = 0;
  DWORD savedInputMode_ = 0, savedOutputMode_ = 0;
  bool haveInputMode_ = false, haveOutputMode_ = false;
  std::vector<Cell> shown_;  // what the console window holds; empty when not known
  ScrollFollower scroll_;
  WORD repeats_ = 0;
  Key repeated_;
};

void writeError(const char* text, DWORD size) {
  DWORD written = 0;
  calls.writeFile(calls.getStdHandle(STD_ERROR_HANDLE), text, size, &written, nullptr);
}

// The thread that makes the run.
DWORD WINAPI runConversion(LPVOID conversion) {
  reinterpret_cast<void (*)()>(conversion)();
  return 0;
}

}  // namespace

// Makes the run on a thread of its own while this one waits for it, and
// ends the process as a break does ("^C" with the dialogue, and 255) when
// that thread ends without the run having ended the process (every end of a
// run does). Under Wine the terminal's quit key or a SIGQUIT sent to the
// program ends the thread it lands on with status 0, running no code of the
// program, and a process whose only thread ends so reports success: with
// two, the run goes on when the waiting thread is the one ended, and when
// the run's own thread is, the waiting one ends the run with 255. Without a
// second thread the run is made on this one. A block that the ended
// thread was appending is taken back first: whole blocks only.
void runGuarded(void (*conversion)()) {
  HANDLE runner = calls.createThread(nullptr, 0, runConversion,
                                     reinterpret_cast<LPVOID>(conversion), 0, nullptr);
  if (runner == nullptr) {
    conversion();
  } else {
    calls.waitForSingleObject(runner, INFINITE);
  }
  takeBackUnfinishedAppend();
  breakPending = 1;
  breakCheck();
  endRun(kInterrupted);
}

bool keyFromEvent(const KEY_EVENT_RECORD& event, Key& key) {
  auto character = static_cast<unsigned char>(event.uChar.AsciiChar);
  if (!event.bKeyDown) {
    // A character typed as its number on the keypad with Alt held comes
    // when Alt is let go.
    if (event.wVirtualKeyCode != VK_MENU || character == 0) return false;
    key = Key{character, 0};
    return true;
  }
  switch (event.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CANCEL:  // Ctrl-Break: its control event does the work
      return false;
    default:
      break;
  }
  // Alt with a key is an extended key, as on the PC; Alt with Ctrl (AltGr)
  // types the character of the keyboard's third level.
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  if (alt && !ctrl) character = 0;
  if (character != 0) {
    key = Key{character, 0};
    return true;
  }
  if (event.wVirtualScanCode == 0 || event.wVirtualScanCode > 0xFF) return false;
  key = Key{0, static_cast<unsigned char>(event.wVirtualScanCode)};
  return true;
}

BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      // While the console is read as a file of lines, Ctrl-C is the break.
      if (readingConsoleLines()) {
        breakPending = 1;
        breakOffWait();
        return TRUE;
      }
      putInput(ctrlCKey());
      return TRUE;
    case CTRL_BREAK_EVENT:
      breakPending = 1;
      putInput(wakeRecord());
      breakOffWait();
      return TRUE;
    case CTRL_CLOSE_EVENT:
      // The window is going: the run ends as by a break. The system ends the
      // process when this handler returns, so while the run is on it waits
      // for the run to end the process itself, with the status of a break.
      breakPending = 1;
      putInput(wakeRecord());
      breakOffWait();
      if (consoleRunning != 0) calls.sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

// A run without the console: Ctrl-C acts as Ctrl-Break does, since no key
// is read.
BOOL WINAPI onControlEventWithoutConsole(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      breakPending = 1;
      breakOffWait();
      return TRUE;
    case CTRL_CLOSE_EVENT:
      breakPending = 1;
      breakOffWait();
      if (consoleRunning != 0) Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace windows

int runWithoutConsole(void (*conversion)()) {
  InterlockedExchange(&windows::consoleRunning, 1);
  SetConsoleCtrlHandler(windows::onControlEventWithoutConsole, TRUE);
  startWithoutConsole();
  windows::runGuarded(conversion);
}

int runOnSystemConsole(void (*conversion)()) {
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE out = windows::calls.createFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
  HANDLE in = windows::calls.createFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (out == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE ||
      !windows::calls.getConsoleScreenBufferInfo(out, &info)) {
    const char msg[] = "kavrid: no console to hold the dialogue on\r\n";
    windows::writeError(msg, sizeof msg - 1);
    return kNotStarted;
  }
  static windows::WindowsConsole console(out, in, info);
  windows::controlInput = in;
  InterlockedExchange(&windows::consoleRunning, 1);
  windows::calls.setConsoleCtrlHandler(windows::onControlEvent, TRUE);
  startConsole(console);
  windows::runGuarded(conversion);
}

}  // namespace kavrid
