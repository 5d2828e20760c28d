// The program with a break that comes in the worst instant, for the tests:
// the first open (KAVRID_BREAK_CALL=open) or read (=read) of a FIFO or of a
// terminal, the first write to a FIFO (=write), or the first lock that waits
// (=lock), raises the break signal
// whose number KAVRID_BREAK_SIGNAL holds, from inside the call, after the
// program has looked at the break flag and right before the call starts to
// wait. A call that waits without end then shows whether that break
// was missed. KAVRID_BREAK_CALL=read2 raises it at the second such read
// instead. With KAVRID_BREAK_CALL=piece the signal comes at the second
// write to MSGAREA.CTL, in the middle of a block of several pieces. With
// KAVRID_BREAK_CALL=raw the signal comes right after the
// terminal has been set to raw mode, in the start-up. With
// KAVRID_BREAK_CALL=keywait it comes in the first key wait (poll) once the
// scratch file is made: the line editor's wait for the keys of SQUISH.CFG
// typed on the terminal. Everything else is the program as it is built.
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "program/program.h"
#include "text/posix/posix_calls.h"
#include "text/posix/posix_console_calls.h"

namespace {

using kavrid::posix::systemCalls;

int breakSignal = 0;         // 0 once it has been raised
std::string_view breakCall;  // "open", "read", "write", "lock", "keywait", ...

// Only async-signal-safe calls here: they run where the break may land.
// Sent as another process sends it (kill), which the C library's raise
// refuses for the signals it keeps for itself (32 and 33 with glibc).
void raiseOnce(bool waits) {
  if (!waits || breakSignal == 0) return;
  int s = breakSignal;
  breakSignal = 0;
  ::kill(::getpid(), s);
}

bool waitsWithoutEnd(const struct stat& info) {
  return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
}

int openInTheInstant(const char* path, int flags, mode_t mode) {
  struct stat info;
  raiseOnce(breakCall == "open" && ::stat(path, &info) == 0 && waitsWithoutEnd(info));
  return systemCalls.open(path, flags, mode);
}

int waitingReads = 0;
ssize_t readInTheInstant(int fd, void* buffer, size_t count) {
  struct stat info;
  bool waits = ::fstat(fd, &info) == 0 && waitsWithoutEnd(info);
  if (waits) ++waitingReads;
  raiseOnce(breakCall == "read" && waits);
  raiseOnce(breakCall == "read2" && waits && waitingReads == 2);
  return systemCalls.read(fd, buffer, count);
}

// Whether fd is open on a file named MSGAREA.CTL.
bool isMsgAreaCtl(int fd) {
  char link[64], target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target);
  std::string_view name(target, n > 0 ? static_cast<size_t>(n) : 0);
  return name.size() >= 12 && name.substr(name.size() - 12) == "/MSGAREA.CTL";
}
int msgAreaWrites = 0;

ssize_t writeInTheInstant(int fd, const void* buffer, size_t count) {
  struct stat info;
  raiseOnce(breakCall == "write" && ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode));
  raiseOnce(breakCall == "piece" && isMsgAreaCtl(fd) && ++msgAreaWrites == 2);
  return systemCalls.write(fd, buffer, count);
}

int lockInTheInstant(int fd, int operation) {
  raiseOnce(breakCall == "lock" && (operation & LOCK_NB) == 0);
  return systemCalls.flock(fd, operation);
}

// A wait for a key without limit; the scratch file is made right after
// SQUISH.CFG has been opened.
int pollInTheInstant(pollfd* fds, nfds_t count, int milliseconds) {
  raiseOnce(breakCall == "keywait" && milliseconds < 0 && count > 0 && fds[0].events == POLLIN &&
            ::access("temp.kvd", F_OK) == 0);
  return kavrid::posix::systemTerminalCalls.poll(fds, count, milliseconds);
}

int setModesInTheInstant(int fd, int when, const termios* modes) {
  int result = kavrid::posix::systemTerminalCalls.tcsetattr(fd, when, modes);
  raiseOnce(breakCall == "raw" && (modes->c_lflag & ICANON) == 0);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* s = std::getenv("KAVRID_BREAK_SIGNAL")) breakSignal = std::atoi(s);
  if (const char* call = std::getenv("KAVRID_BREAK_CALL")) breakCall = call;
  // The signals that the C library keeps for itself (32 and 33 with glibc)
  // may be ignored where the tests run (make's commands get them so), and
  // the library cannot set them: a row that sends one gets their default
  // action through the kernel's own call (all zeros: SIG_DFL, no flags, an
  // empty mask, in every layout of the kernel's record).
  if (breakSignal >= 32 && breakSignal < SIGRTMIN) {
    unsigned long byDefault[8] = {};
    ::syscall(SYS_rt_sigaction, breakSignal, byDefault, nullptr, 8);
  }
  kavrid::posix::calls.open = openInTheInstant;
  kavrid::posix::calls.read = readInTheInstant;
  kavrid::posix::calls.write = writeInTheInstant;
  kavrid::posix::calls.flock = lockInTheInstant;
  kavrid::posix::terminalCalls.tcsetattr = setModesInTheInstant;
  kavrid::posix::terminalCalls.poll = pollInTheInstant;
  return kavrid::runProgram(argc, argv);
}
