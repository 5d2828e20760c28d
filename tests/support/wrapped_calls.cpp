/*
 * Routes the file calls of the POSIX call table through wrappers that share one set of file-level
 * state: the saved table, the counts and the hook. A wrapper counts its call, asks the hook for a
 * fault, and then either fails with that fault's errno or passes the call on and reports a
 * success. The constructor installs the wrappers and the destructor takes them out, so the faults
 * and counts last as long as the WrappedCalls object.
 */
#include "support/wrapped_calls.h"

#include <cerrno>
#include <cstdlib>

#include "text/posix/posix_calls.h"

namespace kavrid::testing {

namespace {

posix::Calls passed;
CallCounts counted;
CallHook* hook = nullptr;
bool installed = false;

// Counts the call and asks the hook; gives the fault that the call meets.
const Fault* before(CallKind kind, int fd, const char* path) {
  // Counted before the hook is asked, so the first call has ordinal 1 and a call that is made to
  // fail counts too. After resetCounts the ordinals start at 1 again.
  uint64_t ordinal = ++counted.of(kind);
  return hook != nullptr ? hook->before(kind, ordinal, fd, path) : nullptr;
}

// Takes the result of a call passed on; tells the hook when it succeeded.
template <typename Result>
Result after(CallKind kind, Result r, bool ok) {
  // The hook hears of real successes; a fault, a shortened write or a failure of the system itself
  // is not reported.
  if (ok && hook != nullptr) hook->succeeded(kind);
  return r;
}

int fail(const Fault* f) {
  errno = f->errnoValue;
  return -1;
}

int wrappedOpen(const char* path, int flags, mode_t mode) {
  if (const Fault* f = before(CallKind::Open, -1, path)) return fail(f);
  int fd = passed.open(path, flags, mode);
  return after(CallKind::Open, fd, fd >= 0);
}
ssize_t wrappedRead(int fd, void* buffer, size_t count) {
  if (const Fault* f = before(CallKind::Read, fd, nullptr)) return fail(f);
  ssize_t n = passed.read(fd, buffer, count);
  return after(CallKind::Read, n, n >= 0);
}
ssize_t wrappedWrite(int fd, const void* buffer, size_t count) {
  // Records what the caller asked for, before a fault can halve it or make the call fail.
  if (count > counted.largestWrite) counted.largestWrite = count;
  if (const Fault* f = before(CallKind::Write, fd, nullptr)) {
    if (!f->shortWrite) return fail(f);
    // Of 7 bytes 3 are written; of 1 byte none, and then 0 is returned without a call to the
    // system.
    count /= 2;  // the system takes only a part
    return count == 0 ? 0 : passed.write(fd, buffer, count);
  }
  ssize_t n = passed.write(fd, buffer, count);
  return after(CallKind::Write, n, n >= 0);
}
ssize_t wrappedPread(int fd, void* buffer, size_t count, off_t offset) {
  if (const Fault* f = before(CallKind::Pread, fd, nullptr)) return fail(f);
  ssize_t n = passed.pread(fd, buffer, count, offset);
  return after(CallKind::Pread, n, n >= 0);
}
int wrappedFtruncate(int fd, off_t length) {
  if (const Fault* f = before(CallKind::Ftruncate, fd, nullptr)) return fail(f);
  int r = passed.ftruncate(fd, length);
  return after(CallKind::Ftruncate, r, r == 0);
}
int wrappedFstat(int fd, struct stat* info) {
  if (const Fault* f = before(CallKind::Fstat, fd, nullptr)) return fail(f);
  int r = passed.fstat(fd, info);
  return after(CallKind::Fstat, r, r == 0);
}
int wrappedClose(int fd) {
  if (const Fault* f = before(CallKind::Close, fd, nullptr)) {
    // The descriptor is closed before errno is set, so that this close cannot overwrite the errno
    // of the fault.
    passed.close(fd);
    return fail(f);
  }
  int r = passed.close(fd);
  return after(CallKind::Close, r, r == 0);
}
int wrappedUnlink(const char* path) {
  if (const Fault* f = before(CallKind::Unlink, -1, path)) return fail(f);
  int r = passed.unlink(path);
  return after(CallKind::Unlink, r, r == 0);
}

int wrappedFlock(int fd, int operation) {
  if (const Fault* f = before(CallKind::Flock, fd, nullptr)) return fail(f);
  int r = passed.flock(fd, operation);
  return after(CallKind::Flock, r, r == 0);
}
int wrappedFcntl(int fd, int command, int argument) {
  if (const Fault* f = before(CallKind::Fcntl, fd, nullptr)) return fail(f);
  int r = passed.fcntl(fd, command, argument);
  // Some fcntl commands give back a value and not 0, so anything but -1 counts as success.
  return after(CallKind::Fcntl, r, r != -1);
}

}  // namespace

const char* callKindName(CallKind kind) {
  // Indexed by the enum's value: the names must stand in the order of CallKind, and a new kind
  // needs a new name and a larger kCallKinds.
  static const char* const kNames[kCallKinds] = {"open",  "read",  "write",  "pread", "ftruncate",
                                                 "fstat", "close", "unlink", "flock", "fcntl"};
  return kNames[static_cast<int>(kind)];
}

uint64_t& CallCounts::of(CallKind kind) {
  switch (kind) {
    case CallKind::Open:
      return open;
    case CallKind::Read:
      return read;
    case CallKind::Write:
      return write;
    case CallKind::Pread:
      return pread;
    case CallKind::Ftruncate:
      return ftruncate;
    case CallKind::Fstat:
      return fstat;
    case CallKind::Close:
      return close;
    case CallKind::Flock:
      return flock;
    case CallKind::Fcntl:
      return fcntl;
    // Unlink leaves the switch for the return below, which gives the function a result on every
    // path; with no default, a compiler can still warn of a kind left out.
    case CallKind::Unlink:
      break;
  }
  return unlink;
}

bool CallCounts::sameCalls(const CallCounts& o) const {
  return open == o.open && read == o.read && pread == o.pread && write == o.write &&
         ftruncate == o.ftruncate && fstat == o.fstat && close == o.close && unlink == o.unlink &&
         flock == o.flock && fcntl == o.fcntl;
}

std::ostream& operator<<(std::ostream& out, const CallCounts& c) {
  return out << "open " << c.open << ", read " << c.read << ", pread " << c.pread << ", write "
             << c.write << ", ftruncate " << c.ftruncate << ", fstat " << c.fstat << ", close "
             << c.close << ", unlink " << c.unlink << ", flock " << c.flock << ", fcntl " << c.fcntl
             << " (total " << c.total() << ")";
}

WrappedCalls::WrappedCalls(CallHook* h) {
  if (installed) std::abort();  // one at a time: the wrappers would pass calls on to themselves
  installed = true;
  hook = h;
  counted = {};
  // Saved before the entries are replaced, because the wrappers call through this copy.
  // Replacements that a test put in earlier therefore stay in effect underneath.
  passed = posix::calls;
  posix::calls.open = wrappedOpen;
  posix::calls.read = wrappedRead;
  posix::calls.write = wrappedWrite;
  posix::calls.pread = wrappedPread;
  posix::calls.ftruncate = wrappedFtruncate;
  posix::calls.fstat = wrappedFstat;
  posix::calls.close = wrappedClose;
  posix::calls.unlink = wrappedUnlink;
  posix::calls.flock = wrappedFlock;
  posix::calls.fcntl = wrappedFcntl;
}

WrappedCalls::~WrappedCalls() {
  posix::Calls& c = posix::calls;
  // Restores the ten entries one by one and not the whole table, so a change made meanwhile to
  // another entry survives.
  c.open = passed.open, c.read = passed.read, c.write = passed.write, c.pread = passed.pread;
  c.ftruncate = passed.ftruncate, c.fstat = passed.fstat, c.close = passed.close;
  c.unlink = passed.unlink, c.flock = passed.flock, c.fcntl = passed.fcntl;
  hook = nullptr;
  installed = false;
}

// Gives a reference to the running counts, which go on changing with later calls; copy them to
// compare two moments.
const CallCounts& WrappedCalls::counts() const {
  return counted;
}

void WrappedCalls::resetCounts() {
  counted = {};
}

}  // namespace kavrid::testing
