#include "text/append_rollback.h"

namespace kavrid {

namespace {

// Looks again at the length of the file that was cut to length bytes (on DOS
// a seek to its end): a cut that did not take (a file that may only grow, a
// cut the system reports done but does not make) leaves bytes of the block
// behind, which are noted for the stop and the report. end: what the file
// had been handed on up to; how many remain when the length cannot be read.
// othersMayFollow: the lock was let go meanwhile, so that bytes behind end
// are another run's, not the block's.
void checkCut(const TextFile& f, sys::Handle handle, int64_t length, int64_t end,
              bool othersMayFollow = false) {
  bool isDevice = false;
  int64_t size = end;
  bool measured = handle != sys::kNoHandle && sys::describe(handle, isDevice, size) == 0;
  if (!measured) size = end;
  if (othersMayFollow && size > end) {
    size = end;
    measured = false;  // what had been handed on; a failed close may have lost some
  }
  if (size <= length) return;
  LeftBehind left;
  left.role = f.role;
  left.name = &f.name;
  left.nameFits = f.nameFits;
  left.from = length;
  left.bytes = size - length;
  left.measured = measured;
  noteLeftBehind(left);
}

}  // namespace

void rollBackAppend(TextFile& f) {
  if (f.open.appendedFrom < 0) return;
  int64_t length = f.open.appendedFrom;
  int64_t end = f.open.appendedTo;
  f.open.appendedFrom = f.open.appendedTo = -1;
  f.open.count = f.open.position = 0;
  // The codes of the system calls here are dropped: the first error stays.
  if (f.mode == FileMode::Writing) {
    // Still open, and so still locked: nothing but this file's own writing
    // lies behind length.
    sys::truncate(f.open.handle, length);
    checkCut(f, f.open.handle, length, end);
    if (closesItsHandle(f)) sys::close(f.open.handle);
    f.open.handle = sys::kNoHandle;
    f.mode = FileMode::Closed;
    return;
  }
  // A failed close has released the handle all the same, and its lock (and
  // may have lost data flushed before it): the file is opened and locked
  // again by its name. Grown past what this file flushed, it holds what
  // another run appended since, which is not cut away (and the block stays
  // in front of it).
  SystemName name(f.name);
  // Under the lock that the run holds, through the handle the opens share,
  // which the close has left open.
  if (const HeldLock& held = heldLock(); held.shared != sys::kNoHandle && held.holds(f.name)) {
    bool isDevice = false;
    int64_t size = 0;
    if (sys::describe(held.shared, isDevice, size) == 0 && size <= end) {
      sys::truncate(held.shared, length);
    }
    checkCut(f, held.shared, length, end);
    return;
  }
  sys::Handle handle = sys::kNoHandle;
  bool isDevice = false;
  int64_t size = 0;
  if (sys::openForAppend(name.bytes, handle, isDevice, size) != 0) {
    checkCut(f, sys::kNoHandle, length, end);
    return;
  }
  if (!isDevice && sys::lockFile(handle, sys::LockWait::Wait) == 0 &&
      sys::describe(handle, isDevice, size) == 0 && size <= end) {
    sys::truncate(handle, length);
  }
  if (!isDevice) checkCut(f, handle, length, end, true);
  sys::close(handle);
}

// Only the Windows edition's run can be ended from outside in the middle of
// an append (a thread that Wine ends): elsewhere the file is not noted, and
// the DOS edition's code stays as small as it was.
#if defined(_WIN32)
namespace {
// The file of the append under way, from beginWholeAppend to endWholeAppend.
TextFile* appending = nullptr;
}  // namespace

void beginWholeAppend(TextFile* f) {
  appending = f;
  sys::holdEndingSignals();
}
void endWholeAppend() {
  appending = nullptr;
  sys::releaseEndingSignals();
}

void takeBackUnfinishedAppend() {
  TextFile* f = appending;
  appending = nullptr;
  if (f != nullptr && f->mode == FileMode::Writing) rollBackAppend(*f);
}
#else
void beginWholeAppend(TextFile*) {
  sys::holdEndingSignals();
}
void endWholeAppend() {
  sys::releaseEndingSignals();
}
#endif

}  // namespace kavrid
