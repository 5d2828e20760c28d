/*
 * Locks disk files against other runs, for a single open or across many. One static HeldLock
 * carries the long lock: holdLock fills it, heldLock hands it out by reference, and
 * letGoOfHeldLock closes its handles and clears it.
 */
#include "text/file_lock.h"

#include "text/run_files.h"
#include "text/text_file.h"

namespace kavrid {

namespace {

HeldLock held;

}  // namespace

ErrorCode lockForOpen(sys::Handle handle, FileLock lock, const sys::FileId& id) {
  if (!sys::kKeepsLocks) {
    return lock == FileLock::UntilClosed && isTheRunsFile(handle, id) ? kSharingViolation : 0;
  }
  ErrorCode code = sys::lockFile(handle, sys::LockWait::Fail);
  if (lock != FileLock::UntilClosed || code != kSharingViolation) return code;
  // Must come before the wait: this run's own lock would never be released while it waits here.
  if (isTheRunsFile(handle, id)) return code;
  return sys::lockFile(handle, sys::LockWait::Wait);
}

HeldLock& heldLock() {
  return held;
}

void holdLock(std::string_view fileName, bool nameFits) {
  if (!sys::kKeepsLocks) return;
  // The name as bindName takes it.
  fileName = fileName.substr(0, fileName.find('\0'));
  // A second call while a lock is held changes nothing.
  if (held.lock != sys::kNoHandle || fileName.empty() || !nameFits ||
      fileName.size() > BoundedString::capacity)
    return;
  SystemName name{BoundedString(fileName)};
  sys::Handle handle = sys::kNoHandle;
  if (sys::openForReading(name.bytes, handle, sys::Accept::NoWait) != 0) return;
  bool isDevice = false;
  int64_t size = 0;
  sys::FileId id;
  bool lockable = sys::describe(handle, isDevice, size) == 0 && !isDevice &&
                  sys::identify(handle, id) == 0 && id.known;
  // Stays 0 for an unlockable file, so only a broken-off wait is noted as a failure.
  ErrorCode code = lockable ? sys::lockFile(handle, sys::LockWait::Wait) : 0;
  if (code == kInterrupted) noteFileFailure(code, {});  // a break ends the wait, and the run
  if (!lockable || code != 0) {
    // Then each open takes the lock of its own, which tells what is wrong.
    sys::close(handle);
    return;
  }
  held.lock = handle;
  held.id = id;
  held.name = fileName;
}

void letGoOfHeldLock(const char* role) {
  if (!sys::kKeepsLocks) return;
  // The shared append handle closes first, so the lock outlasts it.
  for (sys::Handle handle : {held.shared, held.lock}) {
    if (handle == sys::kNoHandle) continue;
    // Both handles get closed even if one fails; an ioError already set is kept.
    if (ErrorCode code = sys::close(handle); code != 0 && ioError == 0)
      setIoError(code, {.role = role, .name = BoundedString(held.name)});
  }
  held = HeldLock{};
}

void resetFileLocks() {
  held = HeldLock{};
}

}  // namespace kavrid
