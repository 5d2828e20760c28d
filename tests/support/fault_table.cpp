#include "support/fault_table.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <utility>

#include "text/posix_calls.h"

namespace kavrid::testing {

FaultTable* FaultTable::active = nullptr;

const char* callKindName(CallKind kind) {
  static const char* const kNames[kCallKinds] = {"open",      "read",  "write", "pread",
                                                 "ftruncate", "fstat", "close", "unlink"};
  return kNames[static_cast<int>(kind)];
}

namespace {

std::string lastPart(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string nameOf(int fd) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n < 0) return "fd " + std::to_string(fd);
  return lastPart(std::string_view(target, static_cast<size_t>(n)));
}

// Each wrapper asks the table whether this call fails; a failing call has
// the effect the system's would have (none, or for close the handle
// released all the same, as on Linux).
bool failing(CallKind kind, int fd = -1, const char* path = nullptr) {
  FaultTable* t = FaultTable::active;
  const Fault* f = t != nullptr ? t->next(kind, fd, path) : nullptr;
  if (f == nullptr) return false;
  errno = f->errnoValue;
  return true;
}
void succeeded() {
  if (FaultTable::active != nullptr) FaultTable::active->done();
}

int openCall(const char* path, int flags, mode_t mode) {
  if (failing(CallKind::Open, -1, path)) return -1;
  int fd = posix::systemCalls.open(path, flags, mode);
  if (fd >= 0) succeeded();
  return fd;
}
ssize_t readCall(int fd, void* buffer, size_t count) {
  if (failing(CallKind::Read, fd)) return -1;
  ssize_t n = posix::systemCalls.read(fd, buffer, count);
  if (n >= 0) succeeded();
  return n;
}
ssize_t writeCall(int fd, const void* buffer, size_t count) {
  FaultTable* t = FaultTable::active;
  if (const Fault* f = t != nullptr ? t->next(CallKind::Write, fd, nullptr) : nullptr) {
    if (!f->shortWrite) {
      errno = f->errnoValue;
      return -1;
    }
    count /= 2;  // the system takes only a part
    return count == 0 ? 0 : posix::systemCalls.write(fd, buffer, count);
  }
  ssize_t n = posix::systemCalls.write(fd, buffer, count);
  if (n >= 0) succeeded();
  return n;
}
ssize_t preadCall(int fd, void* buffer, size_t count, off_t offset) {
  if (failing(CallKind::Pread, fd)) return -1;
  ssize_t r = posix::systemCalls.pread(fd, buffer, count, offset);
  if (r >= 0) succeeded();
  return r;
}
int ftruncateCall(int fd, off_t length) {
  if (failing(CallKind::Ftruncate, fd)) return -1;
  int r = posix::systemCalls.ftruncate(fd, length);
  if (r == 0) succeeded();
  return r;
}
int fstatCall(int fd, struct stat* info) {
  if (failing(CallKind::Fstat, fd)) return -1;
  int r = posix::systemCalls.fstat(fd, info);
  if (r == 0) succeeded();
  return r;
}
int closeCall(int fd) {
  if (failing(CallKind::Close, fd)) {
    int e = errno;
    posix::systemCalls.close(fd);
    errno = e;
    return -1;
  }
  int r = posix::systemCalls.close(fd);
  if (r == 0) succeeded();
  return r;
}
int unlinkCall(const char* path) {
  if (failing(CallKind::Unlink, -1, path)) return -1;
  int r = posix::systemCalls.unlink(path);
  if (r == 0) succeeded();
  return r;
}

}  // namespace

FaultTable::FaultTable(std::vector<Fault> faults) : faults_(std::move(faults)) {
  active = this;
  posix::calls.open = openCall;
  posix::calls.read = readCall;
  posix::calls.write = writeCall;
  posix::calls.pread = preadCall;
  posix::calls.ftruncate = ftruncateCall;
  posix::calls.fstat = fstatCall;
  posix::calls.close = closeCall;
  posix::calls.unlink = unlinkCall;
}

FaultTable::~FaultTable() {
  posix::Calls& c = posix::calls;
  const posix::Calls& s = posix::systemCalls;
  c.open = s.open, c.read = s.read, c.write = s.write, c.pread = s.pread;
  c.ftruncate = s.ftruncate, c.fstat = s.fstat, c.close = s.close, c.unlink = s.unlink;
  active = nullptr;
}

const Fault* FaultTable::next(CallKind kind, int fd, const char* path) {
  int ordinal = ++counts_[static_cast<int>(kind)];
  // The name is taken before the call: a close releases the descriptor.
  calls_.push_back({kind, ordinal, path != nullptr ? lastPart(path) : nameOf(fd)});
  for (const Fault& f : faults_) {
    if (f.kind == kind && f.ordinal == ordinal) {
      ++hits_;
      return &f;
    }
  }
  return nullptr;
}

}  // namespace kavrid::testing
