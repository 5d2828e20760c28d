// The run's own files: whether a file that an open has reached is one of
// them, and which.
//
// A file that the run opens to write must be none of its other files under a
// second name (a link, another path to it, a standard stream), or what it
// writes would land in what the run reads or writes besides: the scratch
// file found under its name must be none of the files that the run reads or
// appends to, MSGAREA.CTL none of those it reads, the report none of them
// all. The run's own file, which the run holds from its open to its erase
// (FileLock::UntilErased), is one file to the end: a later open by its name
// must reach that file, and an open of another name that reaches it is
// refused.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "text/error_codes.h"
#include "text/system.h"

namespace kavrid {

struct TextFile;

// A file of the run named by its settings, compared by what its name gives
// now.
struct NamedFile {
  const char* role;  // nullptr: no file, never compared
  std::string_view name;
  // What an empty name stands for (the standard input for SQUISH.CFG, the
  // standard output for MSGAREA.CTL); kNoHandle: nothing.
  sys::Handle whenEmpty = sys::kNoHandle;
};
// The standard input and output, as what an empty name stands for.
inline sys::Handle standardInputHandle() {
  return sys::standardInput();
}
inline sys::Handle standardOutputHandle() {
  return sys::standardOutput();
}

// How a look at one of the run's files that fails is taken.
enum class FailedLook : uint8_t {
  // As that file's failure: ioError gets its code, with its role (a call
  // that a break broke off ends the run as the break does), and no file is
  // named.
  Fails,
  // As a file that is another one.
  PassesOver,
};

// Which of the run's files the file of id is: the role of the first that it
// is, the open files (compared by their handles; nullptr, a closed file and
// a console stream are passed over) before the named ones, or nullptr for
// none. A device is never compared with a standard stream: a terminal that
// the run reads and writes is one device to all of them. code: the code of
// a look that failed (FailedLook::Fails), 0 otherwise.
const char* whichRunFile(const sys::FileId& id, bool isDevice,
                         std::initializer_list<const TextFile*> open,
                         std::initializer_list<NamedFile> named, FailedLook failed,
                         ErrorCode& code);

// The run's other files, which what openForWriting finds under the name of
// the run's own file (FileLock::UntilErased) must not be: the files the run
// holds open, compared by their handles, and the file that it appends to by
// name (the standard output for the empty name), compared by what that name
// gives now. A named one is compared only when the file found holds bytes:
// emptying an empty file loses nothing, and the name reaches the held file
// at its own open then, which fails with 32 there.
struct OtherFiles {
  std::initializer_list<const TextFile*> open;
  std::string_view appendName;
  const char* appendRole = nullptr;  // nullptr: no file appended to by name
  bool appendNameFits = true;        // false: never opened, so not compared
};
// Which of them the file of id, found holding size bytes, is (as
// whichRunFile, a failed look failing).
const char* whichOtherFile(const sys::FileId& id, const OtherFiles& others, int64_t size,
                           ErrorCode& code);

// The run's own file. Where the system keeps locks, it is told by the
// handle that holds it for the run, noted once it is held; elsewhere
// nothing holds it, and its FileId is noted instead (an unknown one notes
// nothing). Either is forgotten when the file is let go of (erased).
void holdForTheRun(sys::Handle handle);
void noteTheRunsFile(const sys::FileId& id);
// Whether the file open on handle, whose FileId is id, is the run's own
// file.
bool isTheRunsFile(sys::Handle handle, const sys::FileId& id);
// Forgets the run's own file when it is the one held by handle, or of id.
void letGoOfTheRunsFile(sys::Handle handle, const sys::FileId& id);
// Whether a file that an open by the name of the run's own file (held: its
// FileId at its first open) has reached, of FileId found, is still that
// file: the name may have been given to another one since (a file or a
// link moved over it). A file whose FileId is not known counts as the same.
bool stillTheRunsFile(const sys::FileId& held, const sys::FileId& found);

// Forgets the run's own file (the start of a run driven in-process).
void resetRunFiles();

}  // namespace kavrid
