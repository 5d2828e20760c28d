// The console on a POSIX terminal: the terminal the program was started in
// (its controlling terminal, /dev/tty, never the standard streams) shows the
// console's screen model and gives its keys.
//
// What this unit asks of the terminal, and why:
//   - /dev/tty, opened non-blocking: the dialogue stays on the terminal when
//     the standard streams are redirected, and a terminal that stops taking
//     output cannot hang the program once a break or a hangup has come.
//   - The terminfo description of the terminal's type (TERM), through
//     terminfo.cpp: cup to place the cursor (the one capability it cannot do
//     without), clear and el to erase, ind or indn to scroll up at the bottom
//     row, sgr0, bold, blink, setaf and setab for the colours, rmam and smam
//     for the last cell on a terminal that wraps at once, bel for the bell,
//     smkx and rmkx for keypad transmit, and the key strings kf1 to kf12,
//     kcuu1, kcud1, kcub1, kcuf1, khome, kend, kpp, knp, kich1, kdch1, kcbt
//     and kent; cols and lines for a window that reports no size.
//   - The locale's character set (LC_CTYPE): the code page 866 glyphs are
//     shown as the same characters in it, and typed characters are taken
//     back to code page 866, through terminal_charset.cpp (by hand for UTF-8
//     and ASCII, through iconv for any other set). When the locale that the
//     environment names is not installed, its name gives the set, as the
//     part after its dot. A set that cannot be converted is reported before
//     the terminal is touched.
//   - Raw mode (termios), entered and left only in RawMode below: no canonical
//     input and no echo (the line editor does its own), no output processing
//     (the screen model places every character), no flow control (Ctrl-S and
//     Ctrl-Q are keys of the line editor), no CR to LF mapping (Enter is 13),
//     no extended input (Ctrl-V and Ctrl-O are plain keys). ISIG stays for
//     the interrupt key alone: Ctrl-C raises SIGINT, the break; the suspend
//     and quit characters are switched off, so Ctrl-Z arrives as 26 and
//     Ctrl-\ as 28. NOFLSH: the interrupt key does not throw away output on
//     its way to the screen (the console drops the waiting keys itself).
//     TCSANOW keeps the keys typed ahead, which answer the questions.
//   - The input queue's length (FIONREAD) right after raw mode is entered:
//     keys typed ahead passed the start modes' input translation, so where
//     those mapped CR to LF (ICRNL), the LF bytes among them are Enter.
//   - The window size (TIOCGWINSZ) once at start; where it reports none (0),
//     the description's cols and lines, and 80 by 25 when neither tells. The
//     console uses at most 255 by 255 cells of it; on a window of more rows
//     the terminal's own scroll is not used (it would not scroll there).
//   - SIGINT sets the break; SIGTERM and SIGHUP end the run the same way.
//     Their handlers do not use SA_RESTART: a file call that waits (the open
//     of a FIFO without a writer, a read of a FIFO or of the terminal, a
//     wait for a lock, a write to a full pipe) is broken off with EINTR, and
//     the run ends as a break (posix_system.cpp); an open, read or lock wait
//     that the signal meets after its last look at the break flag, before it
//     has begun to wait, is left by the handler at once (siglongjmp,
//     posix::breakOffWait), so it cannot begin to wait after the break. A
//     key wait (poll) is broken off by them through a pipe that the handler
//     writes to, so a signal that comes just before the wait is not missed.
//   - SIGPIPE and SIGXFSZ are ignored for the whole process (from the start
//     to the stop line), so that a pipe whose reader is gone and a file-size
//     limit are failed writes with their codes, not a kill (terminal_signals).
//   - Every other signal that ends the process (SIGQUIT, SIGSEGV, SIGABRT,
//     SIGUSR1, SIGALRM, the real-time signals, ...) first gives the terminal
//     back, then ends the process by the same signal (SA_RESETHAND and
//     raise), so its status stays honest: the handler only writes the reset
//     bytes and sets the saved modes with tcsetattr, both prepared when raw
//     mode is entered, and runs on a stack of its own (sigaltstack) so that a
//     stack overflow gets there too (terminal_signals). Signals that were
//     ignored at the start stay ignored.
//   - Leaving, on every way out (the end, the stop, a break, a signal, any
//     exit): attributes reset, keypad transmit off, termios as found, signal
//     handling as found (the two write signals stay ignored). No alternate
//     screen, and nothing is cleared, so the screen contents stay.
// Every system call goes through posix::terminalCalls, so tests can make any
// of them fail.
#include "text/posix/posix_console.h"

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>

#include "text/operator_text.h"
#include "text/posix/posix_calls.h"
#include "text/posix/posix_console_calls.h"
#include "text/posix/terminal_charset.h"
#include "text/posix/terminal_keys.h"
#include "text/posix/terminal_screen.h"
#include "text/posix/terminal_signals.h"
#include "text/posix/terminfo.h"
#include "text/system_console.h"

namespace kavrid {

namespace posix {
namespace {
int systemOpen(const char* path, int flags) {
  return ::open(path, flags);
}
int systemWindowSize(int fd, winsize* size) {
  return ::ioctl(fd, TIOCGWINSZ, size);
}
int systemPipe(int fds[2], int flags) {
  return ::pipe2(fds, flags);
}
int systemInputWaiting(int fd, int* count) {
  return ::ioctl(fd, FIONREAD, count);
}
}  // namespace

const TerminalCalls systemTerminalCalls = {
    systemOpen,    ::read,           ::write,    ::close,     ::tcgetattr, ::tcsetattr,
    ::tcflush,     systemWindowSize, ::poll,     systemPipe,  ::sigaction, systemInputWaiting,
    ::sigaltstack, ::raise,          ::tcgetsid, ::tcgetpgrp, ::getpgrp,   ::sigprocmask,
};
TerminalCalls terminalCalls = systemTerminalCalls;
}  // namespace posix

namespace {

using posix::terminalCalls;

// How long the terminal must stay quiet after an Esc that ended its piece for
// it to be the Esc key: a terminal that cuts a key's sequence after its Esc
// sends the rest within this while. (Alt and a key come in one piece.)
constexpr int kEscapeWaitMilliseconds = 150;
// How long a terminal that takes no output is waited for once the run is
// ending after a break or hangup.
constexpr int kLastOutputMilliseconds = 1000;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe's end that the signal handler writes to, -1 when none.
volatile std::sig_atomic_t wakeFd = -1;

// Set by a hangup signal since the console caught the break signals.
volatile std::sig_atomic_t hangUpSeen = 0;

void onSignal(int signal) {
  breakPending = 1;
  if (signal == SIGHUP) hangUpSeen = 1;
  int fd = wakeFd;
  if (fd >= 0) {
    int saved = errno;
    char byte = 0;
    (void)terminalCalls.write(fd, &byte, 1);  // a full pipe is already awake
    errno = saved;
  }
  posix::breakOffWait();  // last: it does not return when it leaves a call
}

sigset_t breakSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

// The terminal's modes while the console runs, and their restoring: the one
// place that changes them.
class RawMode {
 public:
  // resetBytes: what gives the terminal's output back (attributes, keypad),
  // written by a signal that ends the process before the modes are set back.
  // resumeBytes: what sets the terminal's output again after a stop
  // (keypad transmit); wakeWrite: where a resumed job wakes a key wait.
  bool enter(int fd, const termios& saved, std::string_view resetBytes,
             std::string_view resumeBytes, int wakeWrite) {
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_lflag |= ISIG | NOFLSH;  // a break drops no output the screen holds
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
#ifdef VDSUSP
    raw.c_cc[VDSUSP] = _POSIX_VDISABLE;
#endif
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Armed first: a signal in the instant after the modes are set finds
    // the way back prepared.
    posix::armSignalRestore(fd, saved, resetBytes);
    posix::armJobControl(raw, resumeBytes, wakeWrite);
    // TCSANOW keeps what was typed ahead: those keys answer the questions.
    if (terminalCalls.tcsetattr(fd, TCSANOW, &raw) != 0) {
      posix::disarmSignalRestore();
      return false;
    }
    fd_ = fd;
    saved_ = saved;
    return true;
  }
  void leave() {
    if (fd_ < 0) return;
    terminalCalls.tcsetattr(fd_, TCSANOW, &saved_);
    posix::disarmSignalRestore();
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  termios saved_{};
};

class Terminal;
Terminal* active = nullptr;  // the terminal to give back at any exit

class Terminal final : public TerminalDevice {
 public:
  Terminal(int fd, const termios& saved, const TerminalCapabilities& caps, const char* codeset)
      : fd_(fd),
        saved_(saved),
        caps_(caps),
        charset_(codeset),
        decoder_(terminfoKeyStrings(), saved.c_cc[VERASE], charset_, caps_.keypadOn != nullptr),
        painter_(caps_, charset_) {}
  ~Terminal() override { finish(); }

  // The break handlers come first, raw mode after them: a break signal from
  // the first instant of raw mode on sets the break, which the console acts
  // on at its first check, and the terminal is never left raw by one.
  bool start(std::string& problem) {
    catchBreaks();
    std::string reset;
    terminfo::append(reset, caps_.resetAttributes);
    terminfo::append(reset, caps_.keypadOff);
    std::string resume;
    terminfo::append(resume, caps_.keypadOn);
    if (!raw_.enter(fd_, saved_, reset, resume, wakeWrite_)) {
      releaseBreaks();
      problem = "the terminal's modes cannot be set";
      return false;
    }
    noteTypedAhead();
    std::string out;
    terminfo::append(out, caps_.keypadOn);
    writeAll(out);
    active = this;
    started_ = true;
    return true;
  }

  // The pipe through which a break wakes a key wait, and the handlers of
  // the break signals.
  void catchBreaks() {
    hangUpSeen = 0;
    int fds[2];
    if (terminalCalls.pipe(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      wakeRead_ = fds[0];
      wakeWrite_ = fds[1];
      wakeFd = wakeWrite_;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = 0;  // no SA_RESTART: a call that waits is broken off
    action.sa_mask = breakSignals();
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      terminalCalls.sigaction(kSignals[i], nullptr, &savedActions_[i]);
      // A signal the program was started to ignore (nohup, a background
      // job) stays ignored.
      if (savedActions_[i].sa_handler == SIG_IGN) continue;
      terminalCalls.sigaction(kSignals[i], &action, nullptr);
    }
  }

  void releaseBreaks() {
    // Once the terminal has hung up, the hangup signal is ignored rather
    // than given its default action back: it comes to the session's leader
    // and to the terminal's foreground group alike, and the second would
    // end the process by the signal in place of the break's status.
    const bool hungUp = gone_ || hangUpSeen != 0;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
      if (hungUp && kSignals[i] == SIGHUP && savedActions_[i].sa_handler == SIG_DFL) {
        struct sigaction ignored {};
        ignored.sa_handler = SIG_IGN;
        sigemptyset(&ignored.sa_mask);
        terminalCalls.sigaction(SIGHUP, &ignored, nullptr);
      } else {
        terminalCalls.sigaction(kSignals[i], &savedActions_[i], nullptr);
      }
    }
    wakeFd = -1;
    if (wakeRead_ >= 0) terminalCalls.close(wakeRead_);
    if (wakeWrite_ >= 0) terminalCalls.close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
  }

  void screenSize(int& columns, int& rows) override {
    winsize size{};
    if (terminalCalls.windowSize(fd_, &size) != 0) size = winsize{};
    // A terminal that reports no size has the size of its description.
    columns = size.ws_col > 0 ? size.ws_col : described("cols", 80);
    rows = size.ws_row > 0 ? size.ws_row : described("lines", 25);
    painter_.setWindowRows(rows);
  }

  // A terminal cannot tell the colour under its cursor: light grey on black,
  // and background 0 is shown as the terminal's own.
  unsigned char startAttribute() override { return 0x07; }

  void show(const ScreenModel& screen) override {
    shown_ = &screen;
    forgetIfResumed();
    std::string out;
    painter_.paint(screen, out);
    writeAll(out);
  }

  void bell() override {
    std::string out;
    terminfo::append(out, caps_.bell);
    writeAll(out);
  }

  bool waitKey(Key& key) override {
    while (!gone_) {
      repaintIfResumed();
      KeyDecoder::Decoded d = decoder_.decode(input(false));
      if (d.outcome != KeyDecoder::Outcome::NeedMore) {
        take(d.length);
        if (d.outcome == KeyDecoder::Outcome::Key) {
          key = d.key;
          return true;
        }
        continue;
      }
      switch (waitInput(pending_.empty() ? -1 : kEscapeWaitMilliseconds)) {
        case Wait::Ready:
          readInput();
          break;
        case Wait::Quiet:
          d = decoder_.decode(input(true));
          take(d.length == 0 ? pending_.size() : d.length);
          if (d.outcome == KeyDecoder::Outcome::Key) {
            key = d.key;
            return true;
          }
          break;
        case Wait::Again:
          break;
        case Wait::Broken:
          return false;
        case Wait::Gone:
          gone_ = true;
          break;
      }
    }
    return false;
  }

  void discardKeys() override {
    pending_.clear();
    pieces_.clear();
    typedAhead_ = typedAheadPending_ = 0;
    if (!gone_) terminalCalls.tcflush(fd_, TCIFLUSH);
  }

  void finish() override {
    if (!started_) return;
    started_ = false;
    if (active == this) active = nullptr;
    std::string out;
    painter_.resetPen(out);
    terminfo::append(out, caps_.keypadOff);
    writeAll(out);
    raw_.leave();
    releaseBreaks();
  }

  // The standard output is this terminal when it is the controlling
  // terminal (/dev/tty is that one): only on it does tcgetsid succeed.
  // Comparing the files would not tell, as /dev/tty is a name of its own.
  bool showsStandardOutput() override { return terminalCalls.sessionOf(STDOUT_FILENO) >= 0; }
  // The same for the standard input.
  bool takesStandardInput() override { return terminalCalls.sessionOf(STDIN_FILENO) >= 0; }

  // What the terminal shows is no longer known: the standard output has
  // written to it, in the terminal's own way (its wrap, its character set).
  // The next show paints the whole model anew.
  void learnScreen(ScreenModel& model) override { painter_.forget(model); }

  bool gone() const override { return gone_; }
  const char* charsetProblem() const { return charset_.problem(); }

 private:
  enum class Wait { Ready, Quiet, Again, Broken, Gone };

  // After a stop and SIGCONT the terminal holds the raw modes again, but
  // not the screen (the shell wrote to it, or cleared it): the whole model
  // is painted anew.
  void forgetIfResumed() {
    if (posix::takeResumed() && shown_ != nullptr) painter_.forget(*shown_);
  }
  void repaintIfResumed() {
    if (posix::takeResumed() && shown_ != nullptr) {
      painter_.forget(*shown_);
      std::string out;
      painter_.paint(*shown_, out);
      writeAll(out);
    }
  }

  static int described(const char* capability, int fallback) {
    int value = terminfo::number(capability);
    return value > 0 ? value : fallback;
  }

  // Waits for input, for at most the time given (-1: no limit), or until a
  // break signal comes.
  Wait waitInput(int milliseconds) {
    if (breakPending != 0) return Wait::Broken;
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int r = terminalCalls.poll(p, wakeRead_ >= 0 ? 2 : 1, milliseconds);
    if (r < 0) {
      if (errno != EINTR) return Wait::Gone;
      return breakPending != 0 ? Wait::Broken : Wait::Again;
    }
    if (wakeRead_ >= 0 && (p[1].revents & POLLIN) != 0) {
      drainWakes();
      if (breakPending != 0) return Wait::Broken;
    }
    if (r == 0) return Wait::Quiet;
    if ((p[0].revents & POLLIN) != 0) return Wait::Ready;
    if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return Wait::Gone;
    return Wait::Again;
  }

  void drainWakes() {
    char buffer[64];
    while (terminalCalls.read(wakeRead_, buffer, sizeof buffer) > 0) {
    }
  }

  // Keys typed before raw mode was entered (what waited in the input queue
  // right after) passed the terminal's input translation of its start
  // modes, and came in pieces that say nothing of how they were typed.
  // Where those modes mapped CR to LF, an Enter among them arrives as LF:
  // their LF bytes are taken as Enter again, and only those. An LF typed
  // later is Ctrl-J, an ignored key. An Esc among them is the Esc key.
  void noteTypedAhead() {
    int waiting = 0;
    crWasLf_ = (saved_.c_iflag & ICRNL) != 0 && (saved_.c_iflag & IGNCR) == 0;
    if (terminalCalls.inputWaiting(fd_, &waiting) == 0 && waiting > 0)
      typedAhead_ = static_cast<size_t>(waiting);
  }

  // What waits, as the decoder takes it.
  KeyInput input(bool quiet) const {
    return KeyInput{.bytes = pending_,
                    .piece = pieces_.empty() ? 0 : pieces_[0],
                    .nextPiece = pieces_.size() < 2 ? 0 : pieces_[1],
                    .typedAhead = typedAheadPending_ > 0,
                    .quiet = quiet};
  }

  // Drops the first count bytes of what waits, from their pieces too.
  void take(size_t count) {
    count = std::min(count, pending_.size());
    pending_.erase(0, count);
    typedAheadPending_ -= std::min(typedAheadPending_, count);
    while (count > 0 && !pieces_.empty()) {
      size_t n = std::min(count, pieces_.front());
      pieces_.front() -= n;
      count -= n;
      if (pieces_.front() == 0) pieces_.pop_front();
    }
  }

  void addPiece(const char* bytes, size_t count) {
    if (count == 0) return;
    pending_.append(bytes, count);
    pieces_.push_back(count);
  }

  void readInput() {
    char buffer[256];
    ssize_t n = terminalCalls.read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      size_t ahead = std::min(typedAhead_, static_cast<size_t>(n));
      for (size_t i = 0; crWasLf_ && i < ahead; ++i) {
        if (buffer[i] == '\n') buffer[i] = '\r';
      }
      typedAhead_ -= ahead;
      // Each byte typed ahead is a piece of its own: the line discipline
      // gives them together, however they were typed.
      for (size_t i = 0; i < ahead; ++i) addPiece(buffer + i, 1);
      typedAheadPending_ += ahead;
      addPiece(buffer + ahead, static_cast<size_t>(n) - ahead);
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      gone_ = true;  // the terminal hung up
    }
  }

  // Writes all of out, or drops it when the terminal is gone.
  void writeAll(const std::string& out) {
    size_t done = 0;
    while (!gone_ && done < out.size()) {
      ssize_t n = terminalCalls.write(fd_, out.data() + done, out.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        waitWritable();
      } else {
        gone_ = true;
      }
    }
  }

  // Waits until the terminal takes output again. Once a break or hangup
  // has come, the run is ending: the terminal gets a last short while, and
  // is then given up, so the end of the run cannot hang on it.
  void waitWritable() {
    bool ending = breakPending != 0;
    pollfd p[2] = {{fd_, POLLOUT, 0}, {wakeRead_, POLLIN, 0}};
    int r = terminalCalls.poll(p, wakeRead_ >= 0 && !ending ? 2 : 1,
                               ending ? kLastOutputMilliseconds : -1);
    if (r == 0) {
      gone_ = true;
    } else if (r < 0) {
      // A break that broke off this wait is given the last while by the
      // next one.
      if (errno != EINTR || ending) gone_ = true;
    } else if ((p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
      gone_ = true;
    } else if ((p[0].revents & POLLOUT) == 0) {
      drainWakes();  // a break came: wait again, now for the last while
    }
  }

  int fd_;
  termios saved_;
  TerminalCapabilities caps_;
  CharacterSet charset_;
  KeyDecoder decoder_;
  ScreenPainter painter_;
  RawMode raw_;
  struct sigaction savedActions_[std::size(kSignals)]{};
  std::string pending_;           // bytes from the terminal not yet made keys
  std::deque<size_t> pieces_;     // the lengths of the pieces that pending_ holds
  size_t typedAhead_ = 0;         // bytes still to read that were typed before raw mode
  size_t typedAheadPending_ = 0;  // bytes at the start of pending_ typed before raw mode
  bool crWasLf_ = false;          // the start modes mapped CR to LF
  bool gone_ = false;
  bool started_ = false;
  const ScreenModel* shown_ = nullptr;  // the console's model, once it has been shown
  int wakeRead_ = -1, wakeWrite_ = -1;  // the pipe through which signals wake a wait
};

void giveBackAtExit() {
  if (active != nullptr) active->finish();
}

// Whether the environment names the terminal's type.
bool typeIsSet() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0';
}

void complain(const std::string& problem) {
  std::string line = "kavrid: " + problem + "\n";
  terminalCalls.write(STDERR_FILENO, line.data(), line.size());
}

// First of every run, with or without the console: a closed standard
// descriptor is held on the null device, so that neither /dev/tty nor a file
// of the run takes it. False (with its line) when that cannot be done.
bool holdStandardStreams() {
  if (posix::holdStandardDescriptors()) return true;
  complain("the standard streams cannot be held: /dev/null cannot be opened");
  return false;
}

}  // namespace

std::unique_ptr<TerminalDevice> openTerminalDevice(int fd, const char* type, std::string& problem,
                                                   const char* codeset) {
  termios saved{};
  if (terminalCalls.tcgetattr(fd, &saved) != 0) {
    problem = "the console is not a terminal";
    return nullptr;
  }
  if (type == nullptr && !typeIsSet()) {
    problem = "TERM is not set: the terminal's type is needed to hold the dialogue";
    return nullptr;
  }
  if (!terminfo::load(type, fd)) {
    problem = "the terminal's type (TERM) is not in the terminfo database";
    return nullptr;
  }
  TerminalCapabilities caps = TerminalCapabilities::fromTerminfo();
  if (caps.cursorAddress == nullptr) {
    problem = "the terminal cannot place its cursor (its terminfo description has no cup)";
    return nullptr;
  }
  if (codeset == nullptr) codeset = nl_langinfo(CODESET);
  auto terminal = std::make_unique<Terminal>(fd, saved, caps, codeset);
  if (const char* why = terminal->charsetProblem()) {
    // The name comes from the environment: shown under the operator's rule.
    char name[300];
    OperatorText shown(name, sizeof name);
    size_t length = shown.addQuoted(codeset).finish();
    problem = std::string("the terminal's character set ") + std::string(name, length) +
              " cannot be converted (" + why + ")";
    return nullptr;
  }
  if (!terminal->start(problem)) return nullptr;
  return terminal;
}

int runWithoutConsole(void (*conversion)()) {
  if (!holdStandardStreams()) return kNotStarted;
  posix::ignoreWriteSignals();
  // A break ends the run between two lines, as in the dialogue: a block in
  // progress is finished first. A signal ignored at the start stays so.
  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_flags = 0;  // no SA_RESTART: a read that waits is broken off
  action.sa_mask = breakSignals();
  for (int s : kSignals) {
    struct sigaction saved {};
    terminalCalls.sigaction(s, nullptr, &saved);
    if (saved.sa_handler == SIG_IGN) continue;
    terminalCalls.sigaction(s, &action, nullptr);
  }
  startWithoutConsole();
  conversion();
  return 0;
}

namespace sys {

size_t cp866ForOperator(unsigned char byte, char* out) {
  // The locale's set, found once; one without a converter lacks every
  // character above ASCII, and no run is refused for it.
  static const CharacterSet charset(terminalCodeset().c_str());
  if (!charset.usable() || charset.lacks(byte)) return 0;
  const std::string& glyph = charset.glyph(byte);
  if (glyph.size() > 8) return 0;
  glyph.copy(out, glyph.size());
  return glyph.size();
}

}  // namespace sys

int runOnSystemConsole(void (*conversion)()) {
  if (!holdStandardStreams()) return kNotStarted;
  posix::ignoreWriteSignals();
  std::string codeset = terminalCodeset();
  int fd = terminalCalls.open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    complain("no terminal to hold the dialogue on: /dev/tty cannot be opened");
    return kNotStarted;
  }
  std::string problem;
  // Lives until the process ends: the console uses it to the last exit.
  static std::unique_ptr<TerminalDevice> device;
  device = openTerminalDevice(fd, nullptr, problem, codeset.c_str());
  if (device == nullptr) {
    complain(problem);
    terminalCalls.close(fd);
    return kNotStarted;
  }
  std::atexit(giveBackAtExit);
  startConsole(*device);
  conversion();
  return 0;
}

}  // namespace kavrid
