// The locks that a disk file's open takes against other runs of the program,
// and the one file that a run holds for its whole duration.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"
#include "text/error_codes.h"
#include "text/system.h"

namespace kavrid {

// The edition's ways with locks, as the run plans its opens by them: whether
// the system keeps locks at all, and whether every run holds MSGAREA.CTL's
// lock and one handle of it across the whole scan (system.h tells why).
inline constexpr bool kKeepsLocks = sys::kKeepsLocks;
inline constexpr bool kOneHandleForTheBlocks = sys::kOneHandleForTheBlocks;

// What an open of a disk file holds against other runs of the program
// (never the standard output or a device).
enum class FileLock : uint8_t {
  None,
  // Held from the open to the close; the open waits while another run holds
  // the file, so that what is written in between lands whole.
  UntilClosed,
  // Held from the open until eraseFile, across every later open and close of
  // the file; when another run holds it, the open fails at once with 32, and
  // a file opened for writing is emptied only once it is held.
  UntilErased,
  // Held by holdLock before the file is read, until letGoOfHeldLock: the
  // open takes no lock of its own. The first open for appending of the held
  // file opens the one handle that every later open of it for appending
  // uses, and no close closes it, so a run that appends many blocks under
  // the lock opens the file once. Where no lock is held (none was taken, the
  // file is a device, the system keeps no locks) or the name now gives
  // another file, an open with it is one with UntilClosed.
  Held,
};

// Takes the lock of an open on its handle. For FileLock::UntilClosed it waits
// for another run, but not for this run itself: the file that this run holds
// for its whole duration (the scratch file named again as another file) gives
// 32, as another run's would, instead of a wait without end. Where the
// system keeps no locks it takes none, and refuses an open that reaches the
// run's own file under another name with 32 all the same, as the held
// file's lock refuses it elsewhere: id is the FileId that the open gave
// (run_files.h).
ErrorCode lockForOpen(sys::Handle handle, FileLock lock, const sys::FileId& id);

// The lock held across many opens of one file (FileLock::Held): the handle
// that holds it (opened for reading, so that a file that nothing is appended
// to is never opened for writing), the file's FileId and name (the bytes
// given to holdLock, which stay as they are while the lock is held), and the
// one handle that the opens for appending share, once one is open.
struct HeldLock {
  sys::Handle lock = sys::kNoHandle;
  sys::FileId id;
  std::string_view name;
  sys::Handle shared = sys::kNoHandle;
  bool holds(const BoundedString& fileName) const {
    return sys::kKeepsLocks && lock != sys::kNoHandle && fileName.view() == name;
  }
};
HeldLock& heldLock();

// Takes the lock of FileLock::Held on the named file, waiting while another
// run holds it (a break ends the wait, and the run, with 255), and keeps it
// until letGoOfHeldLock: a run that reads the file and then appends by what
// it read takes it before the read, so that no other run appends in
// between. Takes none for the standard output, a device or a FIFO (never
// waited on), a name that does not fit, or on a system that keeps no locks;
// nor when the file cannot be opened: the read that follows tells why.
// The name's bytes must stay as they are until letGoOfHeldLock.
void holdLock(std::string_view name, bool nameFits);
// Closes the handle that the opens under the lock shared and the one that
// holds it; a failed close is the held file's failure (ioError), with the
// role given.
void letGoOfHeldLock(const char* role);

// Forgets the held lock (the start of a run driven in-process).
void resetFileLocks();

}  // namespace kavrid
