#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <set>

#include "support/system_seam.h"
#include "text/posix/posix_calls.h"

namespace kavrid::testing {

namespace {

std::string* captured = nullptr;
std::string* capturedError = nullptr;
posix::Calls saved;
std::set<int> openBefore;

[[noreturn]] void throwingExit(int status) {
  throw ProcessExit{status};
}

ssize_t capturingWrite(int fd, const void* buffer, size_t count) {
  if (fd == STDOUT_FILENO && captured != nullptr) {
    captured->append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
  }
  if (fd == STDERR_FILENO && capturedError != nullptr) {
    capturedError->append(static_cast<const char*>(buffer), count);
    return static_cast<ssize_t>(count);
  }
  // Other descriptors go on to the entry in place before the run, so that a
  // caller's own wrapper (a call counter, a fault) still sees them.
  return saved.write(fd, buffer, count);
}

int failingUnlink(const char*) {
  errno = EACCES;
  return -1;
}

std::function<void()> atLockWait;
decltype(posix::Calls::flock) flockBefore = nullptr;

int flockAfterTheWaitsStart(int fd, int operation) {
  if (operation == LOCK_EX && atLockWait) {
    posix::calls.flock = flockBefore;
    std::function<void()> what = std::move(atLockWait);
    atLockWait = nullptr;
    what();
  }
  return flockBefore(fd, operation);
}

std::set<int> openDescriptors() {
  std::set<int> fds;
  if (DIR* d = opendir("/proc/self/fd")) {
    // The listing's own descriptor is not one of them: a run may get its
    // number for a file that it leaves open.
    int own = dirfd(d);
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.' && std::atoi(e->d_name) != own) fds.insert(std::atoi(e->d_name));
    }
    closedir(d);
  }
  return fds;
}

// The write in place before recordWriteSizes or makeWritesShort, while one
// of them is.
decltype(posix::Calls::write) writeBefore = nullptr;
int recordedFd = -1;
std::vector<size_t>* recordedSizes = nullptr;

ssize_t recordingWrite(int fd, const void* buffer, size_t count) {
  if (fd == recordedFd) recordedSizes->push_back(count);
  return writeBefore(fd, buffer, count);
}

ssize_t shortWrite(int, const void*, size_t count) {
  return static_cast<ssize_t>(count / 2);
}

void takeOverWrite(decltype(posix::Calls::write) write) {
  if (writeBefore == nullptr) writeBefore = posix::calls.write;
  posix::calls.write = write;
}

}  // namespace

void takeOverProcess(std::string* standardOutput, std::string* standardError) {
  openBefore = openDescriptors();
  captured = standardOutput;
  capturedError = standardError;
  saved = posix::calls;
  posix::calls.exit = throwingExit;
  posix::calls.write = capturingWrite;
}

void giveBackProcess() {
  // Only the entries set here are put back, so that a test's own
  // replacements stay in place until the test puts them back.
  posix::calls.exit = saved.exit;
  posix::calls.write = saved.write;
  captured = nullptr;
  capturedError = nullptr;
  for (int fd : openDescriptors()) {
    if (!openBefore.count(fd)) ::close(fd);
  }
}

void makeEraseFail(bool fail) {
  posix::calls.unlink = fail ? failingUnlink : posix::systemCalls.unlink;
}

void atTheNextLockWait(std::function<void()> what) {
  atLockWait = std::move(what);
  if (posix::calls.flock != flockAfterTheWaitsStart) flockBefore = posix::calls.flock;
  posix::calls.flock = flockAfterTheWaitsStart;
}

int processId() {
  return static_cast<int>(::getpid());
}

const char* deviceName() {
  return "/dev/null";
}

sys::Handle systemStandardOutput() {
  return STDOUT_FILENO;
}

bool isOpenHandle(sys::Handle handle) {
  return ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
}

void recordWriteSizes(sys::Handle handle, std::vector<size_t>* sizes) {
  recordedFd = static_cast<int>(handle);
  recordedSizes = sizes;
  takeOverWrite(recordingWrite);
}

void makeWritesShort() {
  takeOverWrite(shortWrite);
}

void giveBackWrites() {
  if (writeBefore != nullptr) posix::calls.write = writeBefore;
  writeBefore = nullptr;
  recordedFd = -1;
  recordedSizes = nullptr;
}

}  // namespace kavrid::testing
