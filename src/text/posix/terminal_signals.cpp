#include "text/posix/terminal_signals.h"

#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "text/posix/posix_console_calls.h"

namespace kavrid::posix {

namespace {

// Signals whose default action ends the process, beside the breaks, the two
// write signals that are ignored, and SIGKILL, which cannot be caught; the
// real-time signals come on top.
constexpr int kEndingSignals[] = {
    SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGSEGV,
    SIGUSR1,   SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// What the handler gives back, prepared before it is armed.
struct Restore {
  int fd = -1;
  termios modes{};
  char bytes[128]{};
  size_t count = 0;
};
Restore restore;
volatile std::sig_atomic_t armed = 0;

struct sigaction savedActions[NSIG];
bool installed[NSIG];
stack_t savedStack{};
bool stackInstalled = false;
// The handler runs on a stack of its own, so that a stack overflow
// (SIGSEGV) can still give the terminal back.
alignas(16) char handlerStack[64 * 1024];

void onEndingSignal(int signal) {
  if (armed != 0) {
    armed = 0;
    size_t done = 0;
    while (done < restore.count) {
      ssize_t n = terminalCalls.write(restore.fd, restore.bytes + done, restore.count - done);
      if (n <= 0) break;  // a terminal that takes nothing (it never blocks: non-blocking)
      done += static_cast<size_t>(n);
    }
    terminalCalls.tcsetattr(restore.fd, TCSANOW, &restore.modes);
  }
  // SA_RESETHAND has put the default action back; the signal, blocked while
  // the handler runs, ends the process as soon as the handler returns (a
  // fault's instruction would raise it again all the same).
  terminalCalls.raise(signal);
}

template <typename Each>
void forEachEndingSignal(Each each) {
  for (int s : kEndingSignals) each(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

void ignore(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  terminalCalls.sigaction(signal, &action, nullptr);
}

}  // namespace

void ignoreWriteSignals() {
  ignore(SIGPIPE);
  ignore(SIGXFSZ);
}

void armSignalRestore(int fd, const termios& modes, std::string_view resetBytes) {
  disarmSignalRestore();  // a handling armed before is put back first
  restore.fd = fd;
  restore.modes = modes;
  restore.count = std::min(resetBytes.size(), sizeof restore.bytes);
  std::memcpy(restore.bytes, resetBytes.data(), restore.count);
  armed = 1;

  stack_t stack{};
  stack.ss_sp = handlerStack;
  stack.ss_size = sizeof handlerStack;
  stackInstalled = terminalCalls.sigaltstack(&stack, &savedStack) == 0;

  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  action.sa_flags = SA_RESETHAND | SA_ONSTACK;
  sigfillset(&action.sa_mask);
  forEachEndingSignal([&](int s) {
    installed[s] = false;
    if (terminalCalls.sigaction(s, nullptr, &savedActions[s]) != 0) return;
    if (savedActions[s].sa_handler == SIG_IGN) return;  // ignored at the start: stays so
    installed[s] = terminalCalls.sigaction(s, &action, nullptr) == 0;
  });
}

void disarmSignalRestore() {
  forEachEndingSignal([](int s) {
    if (installed[s]) terminalCalls.sigaction(s, &savedActions[s], nullptr);
    installed[s] = false;
  });
  armed = 0;
  if (stackInstalled) terminalCalls.sigaltstack(&savedStack, nullptr);
  stackInstalled = false;
}

}  // namespace kavrid::posix
