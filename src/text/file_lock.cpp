#include "text/file_lock.h"

namespace kavrid {

namespace {

// The handle that holds a file for the run (FileLock::UntilErased), if any.
sys::Handle heldForTheRun = sys::kNoHandle;
// The run's own file where nothing holds it.
sys::FileId theRunsFile;
HeldLock held;

}  // namespace

ErrorCode lockForOpen(sys::Handle handle, FileLock lock, const sys::FileId& id) {
  if (!sys::kKeepsLocks) {
    return lock == FileLock::UntilClosed && isTheRunsFile(id) ? kSharingViolation : 0;
  }
  ErrorCode code = sys::lockFile(handle, sys::LockWait::Fail);
  if (lock != FileLock::UntilClosed || code != kSharingViolation) return code;
  if (heldForTheRun != sys::kNoHandle && sys::sameFile(heldForTheRun, handle)) return code;
  return sys::lockFile(handle, sys::LockWait::Wait);
}

void holdForTheRun(sys::Handle handle) {
  heldForTheRun = handle;
}

void letGoOfTheRunsFile(sys::Handle handle) {
  if (heldForTheRun == handle) heldForTheRun = sys::kNoHandle;
}

void noteTheRunsFile(const sys::FileId& id) {
  theRunsFile = id;
}

bool isTheRunsFile(const sys::FileId& id) {
  return sys::sameFile(id, theRunsFile);
}

void forgetTheRunsFile() {
  theRunsFile = sys::FileId{};
}

HeldLock& heldLock() {
  return held;
}

void resetFileLocks() {
  heldForTheRun = sys::kNoHandle;
  held = HeldLock{};
  forgetTheRunsFile();
}

}  // namespace kavrid
