#include "text/file_lock.h"

#include "text/run_files.h"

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
  if (isTheRunsFile(handle, id)) return code;
  return sys::lockFile(handle, sys::LockWait::Wait);
}

HeldLock& heldLock() {
  return held;
}

void resetFileLocks() {
  held = HeldLock{};
}

}  // namespace kavrid
