// The table of system functions through which the terminal device makes
// every system call, beside the file side's posix::calls. A test replaces an
// entry to make a call fail.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

namespace kavrid::posix {

struct TerminalCalls {
  int (*open)(const char* path, int flags);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  int (*close)(int fd);
  int (*tcgetattr)(int fd, termios* modes);
  int (*tcsetattr)(int fd, int when, const termios* modes);
  int (*tcflush)(int fd, int queue);
  // ioctl TIOCGWINSZ: the terminal's size.
  int (*windowSize)(int fd, winsize* size);
  int (*poll)(pollfd* fds, nfds_t count, int milliseconds);
  // pipe2: the pipe through which a signal wakes a wait.
  int (*pipe)(int fds[2], int flags);
  int (*sigaction)(int signal, const struct sigaction* action, struct sigaction* old);
  // ioctl FIONREAD: the bytes that wait in the terminal's input queue.
  int (*inputWaiting)(int fd, int* count);
  int (*sigaltstack)(const stack_t* stack, stack_t* old);
  // raise: a signal that ends the process, sent again once the terminal is
  // given back.
  int (*raise)(int signal);
  // tcgetsid: whether the standard output is the dialogue's own terminal.
  pid_t (*sessionOf)(int fd);
  // tcgetpgrp and getpgrp: whether the process is in the terminal's
  // foreground, where a resumed job takes the terminal again.
  pid_t (*foregroundGroup)(int fd);
  pid_t (*processGroup)();
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* old);
};

// The table in use; starts as the system's own functions.
extern TerminalCalls terminalCalls;
// The system's own functions, for putting an entry back.
extern const TerminalCalls systemTerminalCalls;

}  // namespace kavrid::posix
