// The console on a POSIX terminal (first version: plain redraw, no colours).
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "text/console.h"
#include "text/system_console.h"

namespace kavrid {

namespace {

// Sets the terminal's modes on construction and keeps the old ones in saved_ for finish; every
// show redraws the whole screen.
class Terminal final : public ConsoleDevice {
 public:
  explicit Terminal(int fd) : fd_(fd) {
    tcgetattr(fd_, &saved_);
    termios raw = saved_;
    // ISIG stays set, so Ctrl-C still raises SIGINT instead of arriving as a key.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    // Without ICRNL, Enter arrives as 13, not 10; without IXON, Ctrl-S and Ctrl-Q come through as
    // keys.
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSAFLUSH, &raw);
    toTerminal_ = iconv_open(nl_langinfo(CODESET), "CP866");
  }
  void screenSize(int& columns, int& rows) override {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      columns = ws.ws_col, rows = ws.ws_row;
    } else {
      columns = 80, rows = 25;
    }
  }
  unsigned char startAttribute() override { return 0x07; }
  void show(const ScreenModel& s) override {
    std::string out = "\x1b[H";
    for (int r = 1; r <= s.rows; ++r) {
      // Each row is addressed by itself, so nothing depends on how the terminal wraps at the right
      // edge.
      out += "\x1b[" + std::to_string(r) + ";1H";
      for (int c = 1; c <= s.columns; ++c) out += glyph(s.at(c, r).character);
    }
    out += "\x1b[" + std::to_string(s.cursorRow) + ";" + std::to_string(s.cursorColumn) + "H";
    ::write(fd_, out.data(), out.size());
  }
  void bell() override { ::write(fd_, "\a", 1); }
  bool waitKey(Key& key) override {
    unsigned char b;
    // VMIN 1 and VTIME 0 make this wait for a byte; SIGINT breaks the wait off, and the result is
    // then false.
    ssize_t n = ::read(fd_, &b, 1);
    if (n != 1) return false;
    key = Key{b == 127 ? static_cast<unsigned char>(8) : b, 0};
    return true;
  }
  void discardKeys() override { tcflush(fd_, TCIFLUSH); }
  void finish() override { tcsetattr(fd_, TCSAFLUSH, &saved_); }

 private:
  std::string glyph(unsigned char c) {
    char in = static_cast<char>(c);
    char* inp = &in;
    size_t inLeft = 1;
    char out[8];
    char* outp = out;
    size_t outLeft = sizeof out;
    // Codes below 32 would act as terminal controls, so they show as "?", as does a character the
    // locale's character set lacks.
    if (c < 32 || iconv(toTerminal_, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
      return "?";
    // outLeft is what remains unused: a two-byte UTF-8 letter leaves 6 of 8, giving length 2.
    return std::string(out, sizeof out - outLeft);
  }
  int fd_;
  termios saved_{};
  iconv_t toTerminal_;
};

void onInterrupt(int) {
  breakPending = 1;
}

}  // namespace

int runOnSystemConsole(void (*conversion)()) {
  // Must come before the Terminal is built, whose nl_langinfo call reads the character set from
  // this locale.
  setlocale(LC_CTYPE, "");
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    const char msg[] = "kavrid: no terminal to hold the dialogue on\n";
    ::write(2, msg, sizeof msg - 1);
    return 1;
  }
  static Terminal terminal(fd);
  // The flags stay zero: without SA_RESTART, a SIGINT makes a waiting read return.
  struct sigaction sa {};
  sa.sa_handler = onInterrupt;
  sigaction(SIGINT, &sa, nullptr);
  startConsole(terminal);
  conversion();
  return 0;
}

}  // namespace kavrid
