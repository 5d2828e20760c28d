// The table of system functions through which the POSIX side makes every
// system call. A test replaces an entry to make a call fail; nothing in the
// program calls these functions by their own names.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "text/error_codes.h"

namespace kavrid::posix {

struct Calls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  ssize_t (*write)(int fd, const void* buffer, size_t count);
  ssize_t (*pread)(int fd, void* buffer, size_t count, off_t offset);
  int (*ftruncate)(int fd, off_t length);
  int (*fstat)(int fd, struct stat* info);
  int (*stat)(const char* path, struct stat* info);
  int (*lstat)(const char* path, struct stat* info);
  int (*statx)(int folder, const char* path, int flags, unsigned int mask, struct statx* info);
  int (*close)(int fd);
  int (*unlink)(const char* path);
  int (*flock)(int fd, int operation);
  int (*fcntl)(int fd, int command, int argument);  // the commands that take an int
  void (*exit)(int status);
};

// The table in use; starts as the system's own functions.
extern Calls calls;
// The system's own functions, for putting an entry back.
extern const Calls systemCalls;

// The program's error code for a system error number.
ErrorCode errorCode(int errnoValue);

// At the start: the standard descriptors 0 to 2 that the program was started
// without are opened on /dev/null, so that no file or terminal the run opens
// takes one of them (and gets the stop line or the blocks meant for a
// standard stream). The streams stay closed for the run: their handles fail
// every call as a closed handle does (6, invalid handle). False when
// /dev/null cannot be opened.
bool holdStandardDescriptors();

// For the break signals' handler, after it has set breakPending: when the
// signal has come while a call that may wait without end is being made
// (between the last look at the flag and the call's return), that call is
// left at once, and it gives kInterrupted (posix_system.cpp); the function
// does not return then. Elsewhere it does nothing.
void breakOffWait();

}  // namespace kavrid::posix
