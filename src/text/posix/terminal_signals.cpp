#include "text/posix/terminal_signals.h"

#include <signal.h>
#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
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

// Writes the bytes to the terminal, as much as it takes (it never blocks:
// non-blocking).
void writeToTerminal(const char* bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    ssize_t n = terminalCalls.write(restore.fd, bytes + done, count - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// Job control: the stops, and what SIGCONT gives back.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct Resume {
  termios raw{};
  char bytes[64]{};
  size_t count = 0;
  int wakeFd = -1;
};
Resume resume;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t jobControl = 0;
struct sigaction savedStopActions[std::size(kStopSignals)];
bool stopInstalled[std::size(kStopSignals)];
struct sigaction savedContinueAction;
bool continueInstalled = false;
struct sigaction stopAction;

// A stop: the terminal given back, then the stop itself, by the default
// action of the same signal; the handler returns once the process goes on.
// The job-control signals are blocked meanwhile, so that giving the
// terminal back from the background cannot stop the process first.
void onStop(int signal) {
  int savedErrno = errno;
  if (armed != 0) {
    writeToTerminal(restore.bytes, restore.count);
    terminalCalls.tcsetattr(restore.fd, TCSANOW, &restore.modes);
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  terminalCalls.sigaction(signal, &byDefault, nullptr);
  sigset_t only, before;
  sigemptyset(&only);
  sigaddset(&only, signal);
  terminalCalls.raise(signal);  // pending until it is unblocked here
  terminalCalls.sigprocmask(SIG_UNBLOCK, &only, &before);
  // Stopped until SIGCONT, whose handler has set the terminal again.
  terminalCalls.sigprocmask(SIG_SETMASK, &before, nullptr);
  terminalCalls.sigaction(signal, &stopAction, nullptr);
  errno = savedErrno;
}

void onContinue(int) {
  if (armed == 0 || jobControl == 0) return;
  int savedErrno = errno;
  // In the background the terminal is another job's: it is taken again on
  // the SIGCONT that brings the process to the foreground.
  if (terminalCalls.foregroundGroup(restore.fd) == terminalCalls.processGroup()) {
    terminalCalls.tcsetattr(restore.fd, TCSANOW, &resume.raw);
    writeToTerminal(resume.bytes, resume.count);
    resumed = 1;
    if (resume.wakeFd >= 0) {
      char byte = 0;
      (void)terminalCalls.write(resume.wakeFd, &byte, 1);
    }
  }
  errno = savedErrno;
}

void disarmJobControl() {
  jobControl = 0;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (stopInstalled[i]) terminalCalls.sigaction(kStopSignals[i], &savedStopActions[i], nullptr);
    stopInstalled[i] = false;
  }
  if (continueInstalled) terminalCalls.sigaction(SIGCONT, &savedContinueAction, nullptr);
  continueInstalled = false;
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

namespace {
sigset_t heldBefore;
bool holding = false;

#if defined(__linux__) && defined(SYS_rt_sigprocmask)
// The first real-time signals, which the C library keeps for itself (32 and
// 33 with glibc, up to SIGRTMIN): it leaves them out of every set it is
// given, yet another process can send them, and by default they end the
// process. They are held off by the kernel's own call, in its set of 64.
constexpr size_t kWordBits = 8 * sizeof(unsigned long);
using KernelSet = unsigned long[64 / kWordBits];
KernelSet reservedHeld{};  // those of them that the hold has blocked

void holdReservedSignals() {
  KernelSet set{}, before{};
  for (int s = 32; s < SIGRTMIN && s <= 64; ++s)
    set[(s - 1) / kWordBits] |= 1UL << ((s - 1) % kWordBits);
  if (::syscall(SYS_rt_sigprocmask, SIG_BLOCK, set, before, sizeof set) != 0) return;
  for (size_t i = 0; i < std::size(set); ++i) reservedHeld[i] = set[i] & ~before[i];
}
void releaseReservedSignals() {
  ::syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, reservedHeld, nullptr, sizeof reservedHeld);
  for (unsigned long& word : reservedHeld) word = 0;
}
#else
void holdReservedSignals() {}
void releaseReservedSignals() {}
#endif
}  // namespace

// The faults' signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT,
// SIGSYS) are held off as well: sent by another process (kill, a watchdog's
// abort) they wait like the others. A fault of the program's own is not held
// off by this: the kernel delivers it at once, by its default action, while
// it is blocked (the terminal is then not given back).
void holdEndingSignals() {
  if (holding) return;
  sigset_t set;
  sigemptyset(&set);
  forEachEndingSignal([&](int s) { sigaddset(&set, s); });
  holding = terminalCalls.sigprocmask(SIG_BLOCK, &set, &heldBefore) == 0;
  if (holding) holdReservedSignals();
}

void releaseEndingSignals() {
  if (!holding) return;
  holding = false;
  terminalCalls.sigprocmask(SIG_SETMASK, &heldBefore, nullptr);
  releaseReservedSignals();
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

void armJobControl(const termios& raw, std::string_view resumeBytes, int wakeFd) {
  disarmJobControl();
  resume.raw = raw;
  resume.count = std::min(resumeBytes.size(), sizeof resume.bytes);
  std::memcpy(resume.bytes, resumeBytes.data(), resume.count);
  resume.wakeFd = wakeFd;
  resumed = 0;

  stopAction = {};
  stopAction.sa_handler = onStop;
  stopAction.sa_flags = SA_RESTART;  // a stop breaks off no call
  sigemptyset(&stopAction.sa_mask);
  for (int s : kStopSignals) sigaddset(&stopAction.sa_mask, s);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    stopInstalled[i] = false;
    if (terminalCalls.sigaction(kStopSignals[i], nullptr, &savedStopActions[i]) != 0) continue;
    if (savedStopActions[i].sa_handler == SIG_IGN) continue;  // ignored at the start: stays so
    stopInstalled[i] = terminalCalls.sigaction(kStopSignals[i], &stopAction, nullptr) == 0;
  }
  struct sigaction action {};
  action.sa_handler = onContinue;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
  continueInstalled = terminalCalls.sigaction(SIGCONT, nullptr, &savedContinueAction) == 0 &&
                      terminalCalls.sigaction(SIGCONT, &action, nullptr) == 0;
  jobControl = 1;
}

bool takeResumed() {
  if (resumed == 0) return false;
  resumed = 0;
  return true;
}

void disarmSignalRestore() {
  disarmJobControl();
  forEachEndingSignal([](int s) {
    if (installed[s]) terminalCalls.sigaction(s, &savedActions[s], nullptr);
    installed[s] = false;
  });
  armed = 0;
  if (stackInstalled) terminalCalls.sigaltstack(&savedStack, nullptr);
  stackInstalled = false;
}

}  // namespace kavrid::posix
