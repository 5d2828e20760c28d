#include "text/file_lock.h"

namespace kavrid {

namespace {

// The handle that holds a file for the run (FileLock::UntilErased), if any.
sys::Handle heldForTheRun = sys::kNoHandle;

}  // namespace

ErrorCode lockForOpen(sys::Handle handle, FileLock lock) {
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

void resetFileLocks() {
  heldForTheRun = sys::kNoHandle;
}

}  // namespace kavrid
