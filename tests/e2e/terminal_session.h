// A program run on a pseudo-terminal of its own and watched through a
// terminal emulator, for end-to-end tests.
//
// A TerminalSession starts a program on a new pseudo-terminal, which becomes
// the program's controlling terminal (/dev/tty), with a given size,
// environment and working directory; its standard streams are the terminal,
// or files when the options say so. Everything the program writes to the
// terminal is fed into an emulated terminal (libvterm), whose screen the
// test reads: characters, colours, bold and blink per cell, rows as text,
// the cursor. The test types bytes as a terminal sends them (UTF-8 text,
// control bytes) or presses keys, which the emulator encodes in the modes the
// program has set (so an arrow key arrives as the program's terminal
// description says it does).
//
// Waiting. Nothing here is a timed assertion: every wait takes a generous
// timeout (10 s by default) that only guards against a hang. When a wait
// expires, the test fails (a non-fatal GoogleTest failure with the screen as
// it stands), and the wait gives false so the test can stop there.
//
// Output from the program is read only while the test waits (any wait...,
// settle, waitForExit); between waits the screen stands still.
//
// Rows and columns are counted from 1, like the program's own.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavrid::e2e {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kDefaultTimeout = 10s;

struct SessionOptions {
  std::filesystem::path program;
  std::vector<std::string> arguments;  // after the program name
  std::filesystem::path workingDirectory = ".";
  // The program's whole environment, "NAME=value" each; nothing else is
  // passed on. See terminalEnvironment for the usual set.
  std::vector<std::string> environment;
  int columns = 80;
  int rows = 25;
  // The window size that the pseudo-terminal reports (TIOCGWINSZ), columns
  // and rows, when it is to differ from the emulated screen's; 0 reports no
  // size.
  std::optional<std::pair<int, int>> reportedSize;
  // Resource limits set in the program's process before it starts
  // (setrlimit: the resource, and the value for both its soft and hard limit).
  std::vector<std::pair<int, rlim_t>> limits;
  // Lays the program's address space out the same way on every run, with no
  // randomized places for its heap, stack and libraries (personality
  // ADDR_NO_RANDOMIZE, which the programs it starts keep), for a program that
  // needs fixed addresses free; where the system does not let it be set, the
  // program starts with its addresses placed at random.
  bool fixedAddresses = false;
  // When set, the standard stream is this file instead of the terminal: the
  // input is opened for reading, the output and error are created (or
  // emptied) for writing.
  std::optional<std::filesystem::path> standardInput;
  std::optional<std::filesystem::path> standardOutput;
  std::optional<std::filesystem::path> standardError;
  // Standard descriptors (0 to 2) closed before the program starts, as the
  // shell's "<&-" and ">&-" close them.
  std::vector<int> closedDescriptors;
  // Changes the fresh terminal's modes (cooked, echo, CR to LF) before the
  // program starts.
  std::function<void(termios&)> startModes;
  // Keys typed before the program starts: the terminal's line discipline
  // takes them in its start modes, and they wait in its input queue when the
  // program begins. In canonical mode they hold no erase or kill key.
  std::string typedAhead;
  // Folders that the program finds empty: it runs in a mount namespace of
  // its own with an empty file system over each (root only; the program
  // then ends with status 125 before it starts when that cannot be made).
  std::vector<std::filesystem::path> hiddenFolders;
};

// Whether hiddenFolders can be used here: root, and mount namespaces allowed.
bool canHideFolders();

// An environment for a program on a terminal of the given type and locale:
// TERM, LANG and LC_ALL, and PATH and HOME from the test's own.
std::vector<std::string> terminalEnvironment(std::string_view term = "xterm-256color",
                                             std::string_view locale = "C.UTF-8");

// One cell of the emulated screen.
struct ScreenCell {
  char32_t character = U' ';  // U' ' for an empty cell
  int foreground = -1;        // palette index, -1 for the terminal's default
  int background = -1;        // palette index, -1 for the terminal's default
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

struct CursorPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorPosition&, const CursorPosition&) = default;
};

// Keys that the emulator encodes itself, in the terminal's current modes.
enum class TerminalKey {
  Enter,
  Tab,
  Backspace,
  Escape,
  Up,
  Down,
  Left,
  Right,
  Insert,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
};

// How the program ended.
struct ExitStatus {
  bool exited = false;  // ended through exit with status
  int status = -1;      // the exit status when exited
  int signal = 0;       // the signal that ended it otherwise
  bool timedOut = false;
  // The exit status when exited, 128 + signal when killed, -1 on a timeout.
  int code() const { return exited ? status : (signal != 0 ? 128 + signal : -1); }
};

class TerminalSession {
 public:
  // Starts the program; a failure to start fails the test (running() then
  // gives false).
  explicit TerminalSession(const SessionOptions& options);
  // Ends a program that still runs (SIGKILL) and waits for it.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool running() const;
  pid_t pid() const;

  // Sends bytes to the program as typed on the terminal (UTF-8 text, control
  // bytes such as "\r" for Enter or "\x03" for Ctrl-C).
  void type(std::string_view bytes);
  // Presses a key as the emulated terminal sends it in its current modes
  // (application cursor keys when the program has switched them on).
  void press(TerminalKey key);

  // Waits until the text stands anywhere on the screen, within one row
  // (trailing blanks count).
  bool waitForText(std::string_view utf8, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until the row holds the text starting at the column.
  bool waitForTextAt(int row, int column, std::string_view utf8,
                     std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until the cursor stands at the place.
  bool waitForCursor(int row, int column, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Types the bytes and waits until the program has read them: its count of
  // bytes read has grown by as many, and none wait in the terminal's input
  // queue. What is typed next reaches it in a read of its own.
  bool typeAndWaitUntilRead(std::string_view bytes,
                            std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until the condition holds (checked whenever output arrives); the
  // description names it in the failure.
  bool waitUntil(const std::function<bool()>& condition, std::string_view description,
                 std::chrono::milliseconds timeout = kDefaultTimeout);
  // Reads what the program writes until it has been quiet for the given time
  // (for checks that nothing more happens, such as an ignored key).
  void settle(std::chrono::milliseconds quiet = 200ms);

  // Waits for the program to end, reading its output meanwhile. A timeout
  // fails the test and leaves the program running (the destructor kills it).
  ExitStatus waitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);

  // Holds back everything the program writes to the terminal from now on,
  // as a terminal that takes no output for a while (stopped as by XOFF);
  // resumeOutput lets it through again.
  void stopOutput();
  void resumeOutput();
  // Waits until the program has read what was typed since the output was
  // stopped, all of it, and sleeps in a system call: it then waits for the
  // terminal to take what it writes.
  bool waitUntilStalled(std::chrono::milliseconds timeout = kDefaultTimeout);

  // Sends a signal to the program.
  void sendSignal(int signal);
  // Closes the terminal's master side, as a terminal window that is closed:
  // the program gets SIGHUP and its terminal is gone. The screen stays
  // readable as it was.
  void hangUp();

  ScreenCell cell(int row, int column) const;
  // The row as UTF-8 text, trailing blanks removed.
  std::string rowText(int row) const;
  // All rows, each followed by "\n" (for failure messages).
  std::string screenText() const;
  CursorPosition cursor() const;
  int columns() const;
  int rows() const;

  // The terminal's modes now (tcgetattr on the master side), and as they
  // were when the session started.
  termios terminalModes() const;
  const termios& initialModes() const;
  // Whether the terminal is in keypad transmit mode now (application cursor
  // keys switched on).
  bool keypadTransmit() const;
  // Whether the program ever switched to the alternate screen.
  bool usedAlternateScreen() const;
  // Every byte the program has written to the terminal so far.
  const std::string& output() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether two sets of terminal modes are the same (flags, speeds, control
// characters); for failure messages, describe gives them as text.
bool sameModes(const termios& a, const termios& b);
std::string describeModes(const termios& modes);

}  // namespace kavrid::e2e
