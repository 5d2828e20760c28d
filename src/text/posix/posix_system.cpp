// The POSIX side of the text layer: files, the standard streams and the
// process, for Linux and other POSIX systems.
//
// Divisions of this file, in order; new code goes into the one it belongs to:
//   1. The call table: every system function this unit uses, called only
//      through posix::calls so that tests can make any call fail.
//   2. Error numbers: the one table that maps errno onto the program's codes.
//   3. Files: open, create, read, write, cut, describe, lock, close, erase;
//      the calls that may wait without end, and how a break leaves them.
//   4. The standard streams and the process: stop line output, the words
//      on the standard error, the arguments' bytes, and exit.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "text/break.h"
#include "text/posix/posix_calls.h"
#include "text/posix/terminal_charset.h"
#include "text/posix/terminal_signals.h"
#include "text/process.h"
#include "text/system.h"

namespace kavrid {

// ---- 1. The call table ---------------------------------------------------

namespace posix {
namespace {
int systemOpen(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
int systemFcntl(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}
[[noreturn]] void systemExit(int status) {
  std::exit(status);
}
}  // namespace

const Calls systemCalls = {
    systemOpen, ::read,  ::write, ::pread,  ::ftruncate, ::fstat,     ::stat,
    ::lstat,    ::statx, ::close, ::unlink, ::flock,     systemFcntl, systemExit,
};
Calls calls = systemCalls;

// ---- 2. Error numbers ----------------------------------------------------

ErrorCode errorCode(int errnoValue) {
  struct Mapping {
    int errnoValue;
    ErrorCode code;
  };
  // A file-size limit (ulimit -f, EFBIG) is a disk that is full for this
  // file; a pipe whose reader is gone (EPIPE) takes nothing more, a device's
  // write fault.
  static constexpr Mapping kMap[] = {
      {ENOENT, kFileNotFound},
      {ENOTDIR, kPathNotFound},
      {ENAMETOOLONG, kPathNotFound},
      {EMFILE, kTooManyOpenFiles},
      {ENFILE, kTooManyOpenFiles},
      {EACCES, kAccessDenied},
      {EPERM, kAccessDenied},
      {EISDIR, kAccessDenied},
      {ENOSPC, kDiskWriteError},
      {EFBIG, kDiskWriteError},
#ifdef EDQUOT
      {EDQUOT, kDiskWriteError},
#endif
      {EROFS, kWriteProtected},
      {ENXIO, kDriveNotReady},
      {EPIPE, kWriteFault},
      {EIO, kGeneralFailure},
      // A handle that is not open: DOS's invalid handle.
      {EBADF, kInvalidHandle},
  };
  for (const Mapping& m : kMap) {
    if (m.errnoValue == errnoValue) return m.code;
  }
  return kGeneralFailure;  // every other error
}

}  // namespace posix

// ---- 3. Files --------------------------------------------------------------

namespace posix {
namespace {
// Where a call that may wait goes back to when a break leaves it, and
// whether one is being made: from just before the last look at the break
// flag until the call has returned.
sigjmp_buf waitLeft;
volatile std::sig_atomic_t inWait = 0;

// The standard streams that the program was started without (their
// descriptors are held on /dev/null), and the handle they are given: no
// descriptor, so that every call on one fails as on a closed handle.
bool streamClosed[3] = {};
constexpr sys::Handle kClosedStream = -2;
}  // namespace

void breakOffWait() {
  if (inWait == 0) return;
  inWait = 0;
  siglongjmp(waitLeft, 1);
}
}  // namespace posix

namespace sys {
namespace {

ErrorCode failure() {
  return posix::errorCode(errno);
}

// The code of a name that the system does not find (ENOENT): file not
// found when the folder it names is there; path not found when that folder
// is missing or is no folder. A name without a slash is in the
// current directory, which is there.
ErrorCode notFound(const char* name) {
  const char* slash = std::strrchr(name, '/');
  if (slash == nullptr) return kFileNotFound;
  char folder[PATH_MAX];
  size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);  // "/x" is in "/"
  if (length >= sizeof folder) return kPathNotFound;
  std::memcpy(folder, name, length);
  folder[length] = '\0';
  struct stat info;
  if (posix::calls.stat(folder, &info) != 0 || !S_ISDIR(info.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

// The code of a failed call on a name.
ErrorCode failureOf(const char* name) {
  return errno == ENOENT ? notFound(name) : failure();
}

// Makes a call that may wait without end (an open of a FIFO that has no
// writer, a read of a FIFO or a terminal that gives nothing, a write to a
// device that takes nothing, a lock that another run holds) until it is done or a break breaks it
// off. The break signals are handled without SA_RESTART, so a wait that they break off ends with
// EINTR; any other EINTR is tried again. The break is looked at before the call too, so that one
// that came just before does not leave the call waiting; a failure while a break is pending (a
// terminal that hung up) is the break's as well. A break that comes after that look, before the
// call has begun to wait, would not break it off: from the look to the call's return the handler
// jumps back here instead (breakOffWait), and the call gives kInterrupted. What the call did is
// dropped then (a file it had just opened, or a lock it had just taken, stays to the end of the
// process, which the break ends at once; bytes that a device had just taken stay there, as a device
// is never cut back). Only the call runs there, a plain system call, so the jump leaves nothing
// half done. A disk write never comes here: a jump out of it could leave half a block. Gives false
// and sets code when the call failed.
template <typename Call>
bool interruptible(Call call, ErrorCode& code) {
  for (;;) {
    if (sigsetjmp(posix::waitLeft, 1) != 0) {
      code = kInterrupted;
      return false;
    }
    posix::inWait = 1;
    if (breakPending != 0) {
      posix::inWait = 0;
      code = kInterrupted;
      return false;
    }
    bool done = call();
    posix::inWait = 0;
    if (done) return true;
    if (errno == EINTR && breakPending == 0) continue;
    code = breakPending != 0 ? kInterrupted : failure();
    return false;
  }
}

bool isDiskFile(int fd) {
  struct stat info;
  return posix::calls.fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

ErrorCode openWith(const char* name, int flags, Handle& handle, Accept accept = Accept::AnyFile) {
  if (accept == Accept::OwnFile) flags |= O_NOFOLLOW | O_NONBLOCK;
  if (accept == Accept::NoWait) flags |= O_NONBLOCK;
  int fd = -1;
  ErrorCode code = 0;
  if (!interruptible([&] { return (fd = posix::calls.open(name, flags | O_CLOEXEC, 0666)) >= 0; },
                     code)) {
    if (code == kInterrupted) return code;
    // A symbolic link refused (ELOOP; EMLINK on some systems), or a socket
    // where the file should be.
    if (accept == Accept::OwnFile && (errno == ELOOP || errno == EMLINK || errno == ENXIO))
      return kAccessDenied;
    return errno != ENOENT ? code : notFound(name);
  }
  handle = fd;
  return 0;
}

// Closes the handle of an open that fails after all; its code stands.
ErrorCode giveUp(Handle& handle, ErrorCode code) {
  posix::calls.close(static_cast<int>(handle));
  handle = kNoHandle;
  return code;
}

// What a file's status tells the text layer: whether it is a device (a
// character device or a FIFO), and for a disk file its size.
void describeStatus(const struct stat& info, bool& isDevice, int64_t& size) {
  isDevice = S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
  size = S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
}

FileId idOf(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), true};
}

// A FIFO opened for reading and writing has the program itself for a
// reader: with nobody else reading, every block would go into the pipe and
// be lost at the close. It is opened again for writing only and without
// waiting for a reader, which fails when there is none (ENXIO: 152, not
// ready, as a device that is switched off); then its writes wait as usual.
ErrorCode reopenFifoForWriting(const char* name, Handle& handle) {
  posix::calls.close(static_cast<int>(handle));
  handle = kNoHandle;
  if (ErrorCode code = openWith(name, O_WRONLY | O_APPEND | O_NONBLOCK, handle); code != 0)
    return code;
  int fd = static_cast<int>(handle);
  int flags = posix::calls.fcntl(fd, F_GETFL, 0);
  if (flags < 0 || posix::calls.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    return giveUp(handle, failure());
  return 0;
}

}  // namespace

ErrorCode openForReading(const char* name, Handle& handle, Accept accept) {
  return openWith(name, O_RDONLY, handle, accept);
}

ErrorCode openFileForReading(const char* name, Handle& handle, bool& isFile) {
  isFile = false;
  // O_NONBLOCK: an open of a FIFO for reading would wait for its writer.
  if (ErrorCode code = openWith(name, O_RDONLY | O_NONBLOCK | O_NOCTTY, handle); code != 0) {
    // A socket, or a device without its driver: no file to read.
    if (code != kInterrupted && (errno == ENXIO || errno == ENODEV)) return 0;
    return code;
  }
  struct stat info;
  if (posix::calls.fstat(static_cast<int>(handle), &info) != 0) return giveUp(handle, failure());
  if (S_ISDIR(info.st_mode)) return giveUp(handle, kAccessDenied);
  if (!S_ISREG(info.st_mode)) return giveUp(handle, 0);
  isFile = true;
  return 0;
}

ErrorCode createFile(const char* name, Handle& handle, int64_t& size, FileId& id) {
  // Not emptied here (no O_TRUNC): what is found is first checked, and
  // locked by the caller, before it is emptied.
  if (ErrorCode code = openWith(name, O_RDWR | O_CREAT, handle, Accept::OwnFile); code != 0)
    return code;
  struct stat info;
  if (posix::calls.fstat(static_cast<int>(handle), &info) != 0) return giveUp(handle, failure());
  // A second name of a file (a hard link) could be any file: emptied, it
  // would take that file's bytes with it.
  if (!S_ISREG(info.st_mode) || info.st_nlink > 1) return giveUp(handle, kAccessDenied);
  size = static_cast<int64_t>(info.st_size);
  id = idOf(info);
  return 0;
}

ErrorCode openForAppend(const char* name, Handle& handle, bool& isDevice, int64_t& size,
                        Accept accept, FileId* id) {
  // With O_APPEND every write lands behind the last byte, also after a cut,
  // so no seek is needed.
  if (ErrorCode code = openWith(name, O_RDWR | O_APPEND, handle, accept); code != 0) return code;
  struct stat info;
  if (posix::calls.fstat(static_cast<int>(handle), &info) != 0) return giveUp(handle, failure());
  if (accept == Accept::OwnFile && !S_ISREG(info.st_mode)) return giveUp(handle, kAccessDenied);
  describeStatus(info, isDevice, size);
  if (id != nullptr) *id = idOf(info);
  if (S_ISFIFO(info.st_mode)) return reopenFifoForWriting(name, handle);
  return 0;
}

Handle standardInput() {
  return posix::streamClosed[STDIN_FILENO] ? posix::kClosedStream : STDIN_FILENO;
}
Handle standardOutput() {
  return posix::streamClosed[STDOUT_FILENO] ? posix::kClosedStream : STDOUT_FILENO;
}
bool isStandardHandle(Handle handle) {
  return handle == posix::kClosedStream || (handle >= 0 && handle <= 2);
}

ErrorCode describe(Handle handle, bool& isDevice, int64_t& size) {
  struct stat info;
  if (posix::calls.fstat(static_cast<int>(handle), &info) != 0) return failure();
  if (S_ISDIR(info.st_mode)) return kAccessDenied;  // this system opens a folder for reading
  describeStatus(info, isDevice, size);
  return 0;
}

ErrorCode read(Handle handle, void* buffer, size_t count, size_t& got) {
  ssize_t n = -1;
  ErrorCode code = 0;
  if (!interruptible(
          [&] { return (n = posix::calls.read(static_cast<int>(handle), buffer, count)) >= 0; },
          code))
    return code;
  got = static_cast<size_t>(n);
  return 0;
}

ErrorCode write(Handle handle, const void* buffer, size_t count, size_t& written) {
  int fd = static_cast<int>(handle);
  // A write to a disk file never waits and is never cut short by a break: a
  // block there is written whole, and cut back when the disk takes only a
  // part. A write to anything else that may wait is not begun once a break
  // is pending (only then is the handle asked what it is), and one that a
  // break breaks off, with EINTR or after a part, gives kInterrupted. A
  // device's writes go through writeDevice, which closes the instant before
  // the wait as well.
  ssize_t n;
  for (;;) {
    if (breakPending != 0 && !isDiskFile(fd)) return kInterrupted;
    n = posix::calls.write(fd, buffer, count);
    if (n >= 0 || errno != EINTR) break;
  }
  if (n < 0) return failure();
  written = static_cast<size_t>(n);
  if (written < count && breakPending != 0 && !isDiskFile(fd)) return kInterrupted;
  return 0;
}

ErrorCode writeDevice(Handle handle, const void* buffer, size_t count, size_t& written) {
  ssize_t n = -1;
  ErrorCode code = 0;
  if (!interruptible(
          [&] { return (n = posix::calls.write(static_cast<int>(handle), buffer, count)) >= 0; },
          code))
    return code;
  written = static_cast<size_t>(n);
  if (written < count && breakPending != 0) return kInterrupted;
  return 0;
}

ErrorCode readAt(Handle handle, int64_t position, void* buffer, size_t count, size_t& got) {
  ssize_t n;
  do {
    n = posix::calls.pread(static_cast<int>(handle), buffer, count, static_cast<off_t>(position));
  } while (n < 0 && errno == EINTR);
  if (n < 0) return failure();
  got = static_cast<size_t>(n);
  return 0;
}

ErrorCode truncate(Handle handle, int64_t size) {
  if (posix::calls.ftruncate(static_cast<int>(handle), static_cast<off_t>(size)) != 0)
    return failure();
  return 0;
}

ErrorCode lockFile(Handle handle, LockWait wait) {
  // flock: a lock on the whole file that belongs to this open of it, so
  // that no other open or close of the same file in the run lets it go (a
  // record lock of fcntl would go with the first close of any of them), and
  // that is kept on Linux, the BSDs and macOS alike. On NFS, Linux keeps it
  // as a lock of the whole file on the server (between clients too, where
  // the server keeps locks); a mount with local_lock=flock keeps it on this
  // machine only.
  int fd = static_cast<int>(handle);
  ErrorCode code = 0;
  bool locked;
  if (wait == LockWait::Fail) {
    // A try that never waits: a pending break does not keep it from the
    // lock, as it keeps no disk write from its file.
    while (!(locked = posix::calls.flock(fd, LOCK_EX | LOCK_NB) == 0) && errno == EINTR) {
    }
    if (!locked) code = failure();
  } else {
    locked = interruptible([&] { return posix::calls.flock(fd, LOCK_EX) == 0; }, code);
  }
  if (locked) return 0;
  if (code == kInterrupted) return code;
  if (errno == EWOULDBLOCK) return kSharingViolation;
  // A file system that keeps no locks: written unlocked, as on a system
  // without them.
  if (errno == EOPNOTSUPP || errno == ENOLCK) return 0;
  return code;
}

ErrorCode identify(Handle handle, FileId& id) {
  id = FileId{};
  if (handle == posix::kClosedStream) return 0;  // no file, and not yet used
  struct stat info;
  if (posix::calls.fstat(static_cast<int>(handle), &info) != 0) return failure();
  id = idOf(info);
  return 0;
}

ErrorCode identifyName(const char* name, FileId& id, bool followLinks) {
  struct stat info;
  id = FileId{};
  if ((followLinks ? posix::calls.stat(name, &info) : posix::calls.lstat(name, &info)) != 0)
    return errno == ENOENT || errno == ENOTDIR ? 0 : failure();
  id = idOf(info);
  return 0;
}

ErrorCode isMountPoint(const char* name, Handle handle, bool& mounted) {
  mounted = false;
  // The folder the name stands in: the name up to its last slash.
  const char* slash = std::strrchr(name, '/');
  char folder[PATH_MAX];
  if (slash == nullptr) {
    std::strcpy(folder, ".");
  } else {
    size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (length >= sizeof folder) return kPathNotFound;
    std::memcpy(folder, name, length);
    folder[length] = '\0';
  }
  // By the mount's id where the system tells it: a file bind-mounted from
  // the same file system has the folder's device. Otherwise by the device.
  struct statx file {
  }, above{};
  if (posix::calls.statx(static_cast<int>(handle), "", AT_EMPTY_PATH, STATX_MNT_ID, &file) == 0 &&
      posix::calls.statx(AT_FDCWD, folder, 0, STATX_MNT_ID, &above) == 0 &&
      (file.stx_mask & above.stx_mask & STATX_MNT_ID) != 0) {
    mounted = file.stx_mnt_id != above.stx_mnt_id;
    return 0;
  }
  struct stat fileInfo, folderInfo;
  if (posix::calls.fstat(static_cast<int>(handle), &fileInfo) != 0) return failure();
  if (posix::calls.stat(folder, &folderInfo) != 0) return failure();
  mounted = fileInfo.st_dev != folderInfo.st_dev;
  return 0;
}

bool sameFile(Handle a, Handle b) {
  struct stat first, second;
  if (posix::calls.fstat(static_cast<int>(a), &first) != 0 ||
      posix::calls.fstat(static_cast<int>(b), &second) != 0)
    return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

ErrorCode close(Handle handle) {
  // A close that a signal breaks off has still released the handle.
  if (posix::calls.close(static_cast<int>(handle)) != 0 && errno != EINTR) return failure();
  return 0;
}

ErrorCode erase(const char* name) {
  if (posix::calls.unlink(name) != 0) return failureOf(name);
  return 0;
}

// ---- 4. The standard streams and the process -------------------------------

namespace {
ErrorCode writeAll(int fd, const char* bytes, size_t count) {
  // A stream the process was started without holds the null device.
  if (posix::streamClosed[fd]) return kInvalidHandle;
  while (count > 0) {
    ssize_t n = posix::calls.write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure();
    if (n == 0) return kDiskWriteError;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return 0;
}
}  // namespace

ErrorCode writeStandardOutput(const char* bytes, size_t count) {
  return writeAll(STDOUT_FILENO, bytes, count);
}

ErrorCode writeStandardError(const char* bytes, size_t count) {
  return writeAll(STDERR_FILENO, bytes, count);
}

void ignoreWriteSignals() {
  posix::ignoreWriteSignals();
}

void explainStop(const char* line, size_t count, bool) {
  writeAll(STDERR_FILENO, line, count);
  writeAll(STDERR_FILENO, "\n", 1);
}

void sayAfterStop(const char* line, size_t count) {
  explainStop(line, count, true);
}

LocalTime localTime() {
  LocalTime t;
  time_t now = ::time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.offsetKnown = true;
  t.offsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return t;
}

void exitProcess(int status) {
  posix::calls.exit(status);
  std::abort();  // an exit entry that returns is a broken test double
}

void holdEndingSignals() {
  posix::holdEndingSignals();
}
void releaseEndingSignals() {
  posix::releaseEndingSignals();
}

}  // namespace sys

// An argument, as the program's front end takes it (process.h).
bool argumentToCp866(std::string_view text, char* out, size_t capacity, size_t& length) {
  length = 0;
  std::string codeset = terminalCodeset();
  CharacterSet charset(codeset.c_str());
  // Without a converter only ASCII is known: the bytes of an argument below
  // 128 are taken as they stand (the system's arguments are ASCII-compatible
  // bytes), one above refuses it.
  const bool asciiOnly = !charset.usable();
  while (!text.empty()) {
    auto first = static_cast<unsigned char>(text.front());
    unsigned char byte = first;
    size_t taken = 1;
    // Control bytes are the same in every character set.
    if (asciiOnly && first >= 128) return false;
    if (first >= 32 && first != 127 && !asciiOnly) {
      CharacterSet::Typed typed = charset.fromTerminal(text);
      if (typed.outcome != CharacterSet::Outcome::Character) return false;
      byte = typed.byte;
      taken = typed.length;
    }
    if (length == capacity) return false;
    out[length++] = static_cast<char>(byte);
    text.remove_prefix(taken);
  }
  return true;
}

namespace posix {
bool holdStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (calls.fcntl(fd, F_GETFD, 0) >= 0 || errno != EBADF) continue;
    // The lowest free descriptor: this one, as those below it are open.
    if (calls.open("/dev/null", O_RDWR, 0) < 0) return false;
    streamClosed[fd] = true;
  }
  return true;
}
}  // namespace posix

}  // namespace kavrid
