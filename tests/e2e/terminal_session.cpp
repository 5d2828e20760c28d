/*
 * Runs a program on a pseudo-terminal and plays both the terminal and the person in front of it.
 * The constructor builds a libvterm emulator, opens the terminal and forks the program onto its
 * slave side. Typed keys and the emulator's own replies go out through State::send, and what the
 * program writes comes in through State::pump, which feeds the emulator that the screen queries
 * read. Nothing runs in the background: the screen moves on only while a waiting method, settle or
 * hangUp pumps. After a failed start the pid stays -1, and waitForExit returns at once.
 */
#include "e2e/terminal_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kavrid::e2e {

namespace {

// The type of setrlimit's resource argument.
#ifdef __GLIBC__
using Resource = __rlimit_resource_t;
#else
using Resource = int;
#endif

// Encodes one code point in one to four bytes, by its size. U+2502 takes the three-byte branch:
// 0xE0 | 2, 0x80 | 0x14 and 0x80 | 0x02 give E2 94 82.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

int colourIndex(const VTermColor& c, bool foreground) {
  // The default test has to come first: libvterm marks a default colour with a flag beside its
  // indexed or direct type, so the tests below would take it for an ordinary colour.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return 1000;  // a direct colour: no palette index
}

VTermKey vtermKey(TerminalKey key) {
  switch (key) {
    case TerminalKey::Enter:
      return VTERM_KEY_ENTER;
    case TerminalKey::Tab:
      return VTERM_KEY_TAB;
    case TerminalKey::Backspace:
      return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape:
      return VTERM_KEY_ESCAPE;
    case TerminalKey::Up:
      return VTERM_KEY_UP;
    case TerminalKey::Down:
      return VTERM_KEY_DOWN;
    case TerminalKey::Left:
      return VTERM_KEY_LEFT;
    case TerminalKey::Right:
      return VTERM_KEY_RIGHT;
    case TerminalKey::Insert:
      return VTERM_KEY_INS;
    case TerminalKey::Delete:
      return VTERM_KEY_DEL;
    case TerminalKey::Home:
      return VTERM_KEY_HOME;
    case TerminalKey::End:
      return VTERM_KEY_END;
    case TerminalKey::PageUp:
      return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown:
      return VTERM_KEY_PAGEDOWN;
    default:
      // Relies on the function keys standing in sequence from F1 in TerminalKey: two places after
      // F1 gives 2 + 1, function key 3.
      return static_cast<VTermKey>(
          VTERM_KEY_FUNCTION(static_cast<int>(key) - static_cast<int>(TerminalKey::F1) + 1));
  }
}

}  // namespace

// Tries the unshare in a child that exits at once, so that the calling process keeps its own mount
// namespace. Being root is not enough, since a container may refuse the call; a failed fork counts
// as no.
bool canHideFolders() {
  if (::geteuid() != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

std::vector<std::string> terminalEnvironment(std::string_view term, std::string_view locale) {
  std::vector<std::string> env;
  env.push_back("TERM=" + std::string(term));
  env.push_back("LANG=" + std::string(locale));
  env.push_back("LC_ALL=" + std::string(locale));
  // Only these two are taken over from the caller, and only when set, so that the program's
  // behaviour does not hang on the other variables of whoever runs the tests.
  for (const char* name : {"PATH", "HOME"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

struct TerminalSession::State {
  pid_t pid = -1;
  int master = -1;
  bool reaped = false;
  ExitStatus exit;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int columns = 80, rows = 25;
  termios initial{};
  std::string output;
  bool altScreen = false;
  // Set while a key is encoded only to learn the emulator's modes.
  std::string* capture = nullptr;

  // Receives what the emulator would send to the program: the encoded keys of press() and its
  // answers to the program's queries. Both are written to the terminal like typed bytes, unless a
  // capture is under way.
  static void onOutput(const char* bytes, size_t len, void* user) {
    auto* s = static_cast<State*>(user);
    if (s->capture != nullptr) {
      s->capture->append(bytes, len);
      return;
    }
    s->send(std::string_view(bytes, len));
  }
  static int onProperty(VTermProp prop, VTermValue* value, void* user) {
    auto* s = static_cast<State*>(user);
    // Set and never cleared, so it still tells of the alternate screen after the program has gone
    // back to the main one.
    if (prop == VTERM_PROP_ALTSCREEN && value->boolean) s->altScreen = true;
    return 1;
  }

  void send(std::string_view bytes) {
    // A write may take only part of the bytes, so the loop goes on with the rest. Once the master
    // is closed, the bytes are dropped without a failure.
    while (!bytes.empty() && master >= 0) {
      ssize_t n = ::write(master, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ADD_FAILURE() << "could not type on the terminal: " << std::strerror(errno);
        return;
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Reads what has arrived within the wait; false when nothing came (or the
  // terminal is closed).
  bool pump(std::chrono::milliseconds wait) {
    if (master < 0) return false;
    pollfd p{master, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(wait.count()));
    if (r <= 0) return false;
    char buffer[4096];
    ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) {
      // EIO: every slave side is closed. Stay readable but do not spin.
      if (n < 0 && errno == EINTR) return true;
      ::usleep(10000);
      return false;
    }
    output.append(buffer, static_cast<size_t>(n));
    // The raw bytes are kept as well as interpreted. A query among them is answered from inside
    // this call, through onOutput, so pumping can also write to the program.
    vterm_input_write(vt, buffer, static_cast<size_t>(n));
    vterm_screen_flush_damage(screen);
    return true;
  }

  // Types the keys and waits until the line discipline has taken them all
  // into the slave's input queue (in canonical mode: up to the last line
  // end), so that the program finds them there at its start.
  void typeAhead(int slave, std::string_view keys, const termios& modes) {
    send(keys);
    size_t expected = keys.size();
    // In canonical mode the queue's count covers finished lines only, so waiting for every key
    // could last for ever. For "xy", Esc, "Reader\r100\r" the last line end is the 14th byte and
    // expected is 14; an unfinished "ab" after it would leave it at 14.
    if ((modes.c_lflag & ICANON) != 0) {
      expected = 0;
      for (size_t i = 0; i < keys.size(); ++i) {
        // A typed CR ends a line only while ICRNL turns it into LF.
        bool lf = keys[i] == '\n' || (keys[i] == '\r' && (modes.c_iflag & ICRNL) != 0);
        if (lf) expected = i + 1;
      }
    }
    auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
    for (;;) {
      int queued = 0;
      if (::ioctl(slave, TIOCINQ, &queued) == 0 && static_cast<size_t>(queued) >= expected) return;
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "the keys typed ahead did not reach the input queue";
        return;
      }
      ::usleep(1000);
    }
  }

  // The bytes the program has read so far, by the system's count; and that
  // count when the output was stopped.
  uint64_t bytesRead() const {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value) {
      // rchar counts what the process reads from any descriptor, files included. Callers can
      // therefore use it only as a lower bound, together with the state of the input queue. An
      // unreadable or missing entry gives 0.
      if (name == "rchar:") return value;
    }
    return 0;
  }
  uint64_t readAtStop = 0;

  // The slave side, opened by its name for a moment (for tcflow).
  bool withSlave(const std::function<void(int)>& use) {
    const char* name = master >= 0 ? ::ptsname(master) : nullptr;
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal, and
    // O_CLOEXEC keeps this descriptor out of programs started meanwhile.
    int fd = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0) {
      ADD_FAILURE() << "cannot open the terminal's slave side: " << std::strerror(errno);
      return false;
    }
    use(fd);
    ::close(fd);
    return true;
  }

  void reap(bool block) {
    // A child can be waited for only once, so the first success is remembered and later calls
    // leave the stored status alone.
    if (reaped || pid < 0) return;
    int st = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &st, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // 0 from WNOHANG means that the child is still running; the status is filled in only for a
    // child that has ended.
    if (r != pid) return;
    reaped = true;
    if (WIFEXITED(st)) {
      exit.exited = true;
      exit.status = WEXITSTATUS(st);
    } else if (WIFSIGNALED(st)) {
      exit.signal = WTERMSIG(st);
    }
  }
};

TerminalSession::TerminalSession(const SessionOptions& options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.columns = options.columns;
  s.rows = options.rows;
  s.vt = vterm_new(s.rows, s.columns);
  vterm_set_utf8(s.vt, 1);
  vterm_output_set_callback(s.vt, &State::onOutput, &s);
  s.screen = vterm_obtain_screen(s.vt);
  // Static because libvterm keeps the pointer, not a copy of the table.
  static const VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, &State::onProperty,
                                                 nullptr, nullptr, nullptr, nullptr};
  vterm_screen_set_callbacks(s.screen, &callbacks, &s);
  // Without this libvterm refuses the switch to the alternate screen and onProperty would not hear
  // of it.
  vterm_screen_enable_altscreen(s.screen, 1);
  vterm_screen_reset(s.screen, 1);

  // Everything the child needs is made before the fork: after it, the child
  // only makes system calls.
  std::string program = options.program.string();
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  // The pointers lead into argStrings, which must not grow or change from here to the execve; the
  // same holds for envStrings below.
  for (auto& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings = options.environment;
  std::vector<char*> envp;
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string dir = options.workingDirectory.string();
  // An empty string stands for "not redirected": the child's redirect leaves the terminal on that
  // descriptor.
  std::string in = options.standardInput ? options.standardInput->string() : "";
  std::string out = options.standardOutput ? options.standardOutput->string() : "";
  std::string err = options.standardError ? options.standardError->string() : "";
  std::vector<int> closed = options.closedDescriptors;
  std::vector<std::string> hidden;
  for (const auto& folder : options.hiddenFolders) hidden.push_back(folder.string());

  // The modes of a fresh terminal: cooked, echo, the usual control keys.
  termios modes{};
  // Clears the bits and sets a base; the four flag words are then replaced whole. Control
  // characters missing from the table below stay 0, which disables them on Linux.
  cfmakeraw(&modes);
  modes.c_iflag = ICRNL | IXON | IUTF8 | BRKINT;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  modes.c_cflag = CS8 | CREAD;
  cfsetispeed(&modes, B38400);
  cfsetospeed(&modes, B38400);
  const cc_t keys[][2] = {{VINTR, 3},   {VQUIT, 28},   {VERASE, 127}, {VKILL, 21},
                          {VEOF, 4},    {VSUSP, 26},   {VSTART, 17},  {VSTOP, 19},
                          {VLNEXT, 22}, {VWERASE, 23}, {VREPRINT, 18}};
  for (const auto& k : keys) modes.c_cc[k[0]] = k[1];
  // Takes effect once the program leaves canonical mode: a read then returns as soon as one byte
  // is there, with no timer.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // Runs after the defaults, so a test can change any of them; typeAhead is given the result.
  if (options.startModes) options.startModes(modes);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(s.columns);
  size.ws_row = static_cast<unsigned short>(s.rows);
  // Changes only what the program is told; the emulator keeps its own columns and rows.
  if (options.reportedSize) {
    size.ws_col = static_cast<unsigned short>(options.reportedSize->first);
    size.ws_row = static_cast<unsigned short>(options.reportedSize->second);
  }
  std::vector<std::pair<int, rlim_t>> limits = options.limits;
  const bool fixedAddresses = options.fixedAddresses;

  int slave = -1;
  if (::openpty(&s.master, &slave, nullptr, &modes, &size) != 0) {
    ADD_FAILURE() << "openpty failed: " << std::strerror(errno);
    return;
  }
  // Done while the parent still holds the slave open and before there is a program that could take
  // keys out of the queue being counted.
  if (!options.typedAhead.empty()) s.typeAhead(slave, options.typedAhead, modes);
  // Before the fork: the program may change the modes at once.
  if (::tcgetattr(s.master, &s.initial) != 0) s.initial = modes;
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    ::close(slave);
    return;
  }
  if (pid == 0) {
    ::close(s.master);
    // Starts a new session with the slave as its controlling terminal and as descriptors 0 to 2.
    // The redirections have to come later, or this would overwrite them.
    if (::login_tty(slave) != 0) ::_exit(126);
    sigset_t all;
    // The set is empty, so the mask set from it blocks nothing. A blocked signal would otherwise
    // stay blocked across execve.
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    // An ignored signal stays ignored across execve, unlike a handler, so the defaults are put
    // back by hand.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE}) ::signal(sig, SIG_DFL);
    auto redirect = [](const std::string& path, int flags, int target) {
      if (path.empty()) return;
      // Descriptors 0 to 2 are taken by the terminal, so this one is 3 or higher and closing it
      // after dup2 does not close the target.
      int fd = ::open(path.c_str(), flags, 0644);
      if (fd < 0) ::_exit(126);
      ::dup2(fd, target);
      ::close(fd);
    };
    if (!hidden.empty()) {
      // The private remount keeps the tmpfs mounts below from spreading to the rest of the system.
      // It all happens before the redirections and the chdir, so those already see the hidden
      // folders as empty and read-only. Status 125 marks a failure here, 126 one of the other
      // steps and 127 a failed execve.
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        ::_exit(125);
      for (const std::string& folder : hidden) {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=4k") != 0) ::_exit(125);
      }
    }
    redirect(in, O_RDONLY, 0);
    redirect(out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    // After the redirections, so that a descriptor stays closed even if it was redirected.
    for (int fd : closed) ::close(fd);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (const auto& [resource, value] : limits) {
      // Soft and hard limit are the same, so an unprivileged program cannot raise it again. The
      // limits come after the opens and mounts, which a tight limit could make fail.
      rlimit limit{value, value};
      if (::setrlimit(static_cast<Resource>(resource), &limit) != 0) ::_exit(126);
    }
    // Where the system refuses it (a container's filter), the program starts
    // as it would without the option.
    if (fixedAddresses) {
      // 0xffffffff asks for the current persona without changing it; the added flag takes effect
      // at the execve.
      const int persona = ::personality(0xffffffff);
      if (persona != -1) ::personality(static_cast<unsigned long>(persona) | ADDR_NO_RANDOMIZE);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(slave);
  s.pid = pid;
  ::fcntl(s.master, F_SETFD, FD_CLOEXEC);
}

TerminalSession::~TerminalSession() {
  State& s = *state_;
  // A reaped pid may already belong to another process, so only an unreaped one is killed. The
  // blocking reap then leaves no zombie behind.
  if (s.pid > 0 && !s.reaped) {
    ::kill(s.pid, SIGKILL);
    s.reap(true);
  }
  if (s.master >= 0) ::close(s.master);
  if (s.vt != nullptr) vterm_free(s.vt);
}

bool TerminalSession::running() const {
  // May collect the exit status; it is stored, so a later waitForExit still returns it.
  state_->reap(false);
  return state_->pid > 0 && !state_->reaped;
}

pid_t TerminalSession::pid() const {
  return state_->pid;
}

void TerminalSession::type(std::string_view bytes) {
  // Returns when the terminal has accepted the bytes, not when the program has read them;
  // typeAndWaitUntilRead waits for that.
  state_->send(bytes);
}

void TerminalSession::press(TerminalKey key) {
  // The bytes depend on the modes the emulator has seen so far, so output that switches a mode
  // must have been pumped before the key is pressed.
  vterm_keyboard_key(state_->vt, vtermKey(key), VTERM_MOD_NONE);
}

bool TerminalSession::waitUntil(const std::function<bool()>& condition,
                                std::string_view description, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Tested before the deadline, so even a timeout of zero looks once.
    if (condition()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // Waits at most 50 ms at a time, because a condition may rest on something other than output,
    // such as the input queue or /proc.
    state_->pump(std::min<std::chrono::milliseconds>(left, 50ms));
  }
  ADD_FAILURE() << "gave up waiting for " << description << "; the screen holds:\n" << screenText();
  return false;
}

bool TerminalSession::waitForText(std::string_view utf8, std::chrono::milliseconds timeout) {
  std::string want(utf8);
  auto holds = [&] {
    // Each row is searched by itself, so a text that wraps onto the next row is not found. Blank
    // cells count as spaces.
    for (int r = 1; r <= state_->rows; ++r) {
      std::string text;
      for (int c = 1; c <= state_->columns; ++c) appendUtf8(text, cell(r, c).character);
      if (text.find(want) != std::string::npos) return true;
    }
    return false;
  };
  return waitUntil(holds, "the text \"" + want + "\"", timeout);
}

bool TerminalSession::waitForTextAt(int row, int column, std::string_view utf8,
                                    std::chrono::milliseconds timeout) {
  std::string want(utf8);
  auto holds = [&] {
    std::string text;
    for (int c = column; c <= state_->columns; ++c) appendUtf8(text, cell(row, c).character);
    // Compares only as many characters as are wanted: "^Z" matches whatever follows it on the row,
    // but not when it starts a column further on.
    return text.compare(0, want.size(), want) == 0;
  };
  return waitUntil(holds,
                   "the text \"" + want + "\" at row " + std::to_string(row) + ", column " +
                       std::to_string(column),
                   timeout);
}

bool TerminalSession::waitForCursor(int row, int column, std::chrono::milliseconds timeout) {
  return waitUntil(
      [&] {
        return cursor() == CursorPosition{row, column};
      },
      "the cursor at row " + std::to_string(row) + ", column " + std::to_string(column), timeout);
}

void TerminalSession::settle(std::chrono::milliseconds quiet) {
  // Bounded: a program that never stops writing is cut off after the
  // default timeout.
  auto deadline = std::chrono::steady_clock::now() + kDefaultTimeout;
  // Each arrival starts the quiet period anew; the loop ends at the first one that passes without
  // output.
  while (state_->pump(quiet) && std::chrono::steady_clock::now() < deadline) {
  }
}

ExitStatus TerminalSession::waitForExit(std::chrono::milliseconds timeout) {
  State& s = *state_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Reaping alternates with pumping, since a program that fills the terminal's buffer would
    // block in its write and never end.
    s.reap(false);
    if (s.reaped || s.pid < 0) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the program did not end; the screen holds:\n" << screenText();
      // The program is left running and its status uncollected, so a later call can wait again;
      // otherwise the destructor kills it.
      ExitStatus timedOut;
      timedOut.timedOut = true;
      return timedOut;
    }
    // pump does the waiting itself except when the master is closed; then the sleep keeps the loop
    // from spinning.
    if (!s.pump(20ms) && s.master < 0) ::usleep(20000);
  }
  // What the program wrote before it ended is still in the terminal.
  while (s.pump(0ms)) {
  }
  return s.exit;
}

void TerminalSession::stopOutput() {
  state_->withSlave([](int fd) {
    if (::tcflow(fd, TCOOFF) != 0) ADD_FAILURE() << "tcflow: " << std::strerror(errno);
  });
  // Counted after the stop, so that waitUntilStalled looks for reads made while the output stands
  // still.
  state_->readAtStop = state_->bytesRead();
}

void TerminalSession::resumeOutput() {
  state_->withSlave([](int fd) {
    if (::tcflow(fd, TCOON) != 0) ADD_FAILURE() << "tcflow: " << std::strerror(errno);
  });
}

bool TerminalSession::typeAndWaitUntilRead(std::string_view bytes,
                                           std::chrono::milliseconds timeout) {
  State& s = *state_;
  // Taken before typing, or a quick read could already be in the count.
  const uint64_t before = s.bytesRead();
  type(bytes);
  auto read = [&] {
    int queued = -1;
    bool allRead = false;
    s.withSlave([&](int fd) { allRead = ::ioctl(fd, TIOCINQ, &queued) == 0 && queued == 0; });
    // Both are needed. The queue may look empty because the bytes have not arrived in it yet, and
    // the count may grow through reads of files. With 5000 before and a single Esc typed, it must
    // reach 5001.
    return allRead && s.bytesRead() >= before + bytes.size();
  };
  return waitUntil(read, "the program to read what was typed", timeout);
}

bool TerminalSession::waitUntilStalled(std::chrono::milliseconds timeout) {
  State& s = *state_;
  auto stalled = [&] {
    int queued = -1;
    bool allRead = false;
    s.withSlave([&](int fd) { allRead = ::ioctl(fd, TIOCINQ, &queued) == 0 && queued == 0; });
    // Needs stopOutput first and something typed after it: the count must have passed the one
    // taken at the stop.
    if (!allRead || s.bytesRead() <= s.readAtStop) return false;
    std::ifstream stat("/proc/" + std::to_string(s.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold some, so the last one ends it. In
    // "12 (a) b) S 1" the search finds the one before " S ", the state of a sleeping process.
    size_t close = text.rfind(')');
    return close != std::string::npos && text.compare(close, 4, ") S ") == 0;
  };
  return waitUntil(stalled, "the program asleep with all typed input read", timeout);
}

void TerminalSession::sendSignal(int signal) {
  // A process that has ended but is not reaped still holds its pid, so the signal cannot reach a
  // stranger.
  if (state_->pid > 0 && !state_->reaped) ::kill(state_->pid, signal);
}

void TerminalSession::hangUp() {
  if (state_->master >= 0) {
    // Reads what has arrived first, since closing the master discards it. The close then hangs up
    // the terminal for the program, and -1 turns later sends and pumps into no-ops.
    while (state_->pump(0ms)) {
    }
    ::close(state_->master);
    state_->master = -1;
  }
}

ScreenCell TerminalSession::cell(int row, int column) const {
  VTermScreenCell c{};
  ScreenCell result;
  if (row < 1 || row > state_->rows || column < 1 || column > state_->columns) return result;
  // Rows and columns count from 1 here and from 0 in libvterm: cell(1, 1) reads 0, 0. A place
  // outside the screen has already returned a default cell.
  vterm_screen_get_cell(state_->screen, VTermPos{row - 1, column - 1}, &c);
  // An erased cell holds 0 and reads as a space. Only the first code point is taken, so combining
  // marks are left out.
  result.character = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  result.foreground = colourIndex(c.fg, true);
  result.background = colourIndex(c.bg, false);
  result.bold = c.attrs.bold != 0;
  result.blink = c.attrs.blink != 0;
  result.reverse = c.attrs.reverse != 0;
  result.underline = c.attrs.underline != 0;
  return result;
}

std::string TerminalSession::rowText(int row) const {
  std::string text;
  for (int c = 1; c <= state_->columns; ++c) appendUtf8(text, cell(row, c).character);
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased and the row reads as "".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TerminalSession::screenText() const {
  std::string text;
  for (int r = 1; r <= state_->rows; ++r) text += rowText(r) + "\n";
  return text;
}

CursorPosition TerminalSession::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(state_->vt), &pos);
  return CursorPosition{pos.row + 1, pos.col + 1};
}

int TerminalSession::columns() const {
  return state_->columns;
}
int TerminalSession::rows() const {
  return state_->rows;
}

termios TerminalSession::terminalModes() const {
  termios modes{};
  // On Linux the master reports the slave's modes, so this works even after the program has ended
  // and closed its side.
  if (state_->master < 0 || ::tcgetattr(state_->master, &modes) != 0) {
    ADD_FAILURE() << "cannot read the terminal's modes: " << std::strerror(errno);
  }
  return modes;
}

const termios& TerminalSession::initialModes() const {
  return state_->initial;
}

bool TerminalSession::keypadTransmit() const {
  // The emulator encodes the Up key as ESC O A in application cursor mode
  // (keypad transmit) and as ESC [ A otherwise.
  std::string encoded;
  state_->capture = &encoded;
  vterm_keyboard_key(state_->vt, VTERM_KEY_UP, VTERM_MOD_NONE);
  // Must be reset before encoded goes out of scope. While it is set, the key goes into the string
  // instead of being typed to the program.
  state_->capture = nullptr;
  return encoded == "\x1bOA";
}

bool TerminalSession::usedAlternateScreen() const {
  return state_->altScreen;
}

const std::string& TerminalSession::output() const {
  return state_->output;
}

bool sameModes(const termios& a, const termios& b) {
  // Compared field by field, as a memcmp of the whole structure would also take in padding and
  // fields that are not meant here.
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag)
    return false;
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) return false;
  return std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string describeModes(const termios& m) {
  std::ostringstream out;
  out << std::hex << "iflag=" << m.c_iflag << " oflag=" << m.c_oflag << " cflag=" << m.c_cflag
      << " lflag=" << m.c_lflag << " cc=";
  // The cast makes the control characters print as numbers rather than raw bytes; std::hex still
  // applies, so 127 shows as 7f.
  for (size_t i = 0; i < sizeof m.c_cc; ++i) out << static_cast<int>(m.c_cc[i]) << ",";
  return out.str();
}

}  // namespace kavrid::e2e
