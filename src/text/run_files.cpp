/*
 * Finds out whether a file is one of the run's own by comparing identities instead of names.
 * whichRunFile walks the open files, then the named ones, and stops at the first match;
 * whichOtherFile turns its arguments into such a search. The remaining functions share two
 * variables, a handle and a FileId, which stay noted until the file is let go of or the state is
 * reset.
 */
#include "text/run_files.h"

#include "text/text_file.h"

namespace kavrid {

namespace {

// The handle that holds the run's own file (FileLock::UntilErased), where
// the system keeps locks, and its FileId where it keeps none.
sys::Handle heldForTheRun = sys::kNoHandle;
sys::FileId theRunsFile;

}  // namespace

const char* whichRunFile(const sys::FileId& id, bool isDevice,
                         std::initializer_list<const TextFile*> open,
                         std::initializer_list<NamedFile> named, FailedLook failed,
                         ErrorCode& code) {
  code = 0;
  // The outcome of a look at one file: true when it is the file of id.
  auto lookedAt = [&](ErrorCode look, const FailedFile& what, const sys::FileId& other) {
    // Under Fails, code is set here and the loops below return nullptr as soon as they see it.
    // Under PassesOver, code stays 0 and the search goes on to the next file.
    if (look != 0 && failed == FailedLook::Fails) {
      code = look;
      noteFileFailure(look, what);
      return false;
    }
    return look == 0 && sys::sameFile(other, id);
  };
  for (const TextFile* f : open) {
    if (f == nullptr) continue;
    if (f->mode != FileMode::Reading && f->mode != FileMode::Writing) continue;
    if (f->console != nullptr || f->open.handle == sys::kNoHandle) continue;
    sys::FileId other;
    ErrorCode look = sys::identify(f->open.handle, other);
    if (lookedAt(look, {.role = f->role, .name = f->name, .input = f->input}, other)) {
      return f->role;
    }
    if (code != 0) return nullptr;
  }
  for (const NamedFile& file : named) {
    if (file.role == nullptr) continue;
    sys::FileId other;
    ErrorCode look = 0;
    if (file.name.empty()) {
      if (file.whenEmpty == sys::kNoHandle || isDevice) continue;
      look = sys::identify(file.whenEmpty, other);
    } else {
      SystemName name{BoundedString(file.name)};
      look = sys::identifyName(name.bytes, other);
    }
    if (lookedAt(look, {.role = file.role, .name = BoundedString(file.name)}, other)) {
      return file.role;
    }
    if (code != 0) return nullptr;
  }
  return nullptr;
}

const char* whichOtherFile(const sys::FileId& id, const OtherFiles& others, int64_t size,
                           ErrorCode& code) {
  // A role of nullptr makes whichRunFile skip the entry. With size 0 a named file is therefore
  // skipped, while the standard output (the empty name) is still compared.
  const bool compared = others.appendRole != nullptr && others.appendNameFits &&
                        (others.appendName.empty() || size > 0);
  return whichRunFile(
      id, false, others.open,
      {{compared ? others.appendRole : nullptr, others.appendName, sys::standardOutput()}},
      FailedLook::Fails, code);
}

void holdForTheRun(sys::Handle handle) {
  heldForTheRun = handle;
}

void noteTheRunsFile(const sys::FileId& id) {
  theRunsFile = id;
}

bool isTheRunsFile(sys::Handle handle, const sys::FileId& id) {
  // With locks, id plays no part, and the answer is false until a handle has been noted.
  if (sys::kKeepsLocks) {
    return heldForTheRun != sys::kNoHandle && sys::sameFile(heldForTheRun, handle);
  }
  return sys::sameFile(id, theRunsFile);
}

void letGoOfTheRunsFile(sys::Handle handle, const sys::FileId& id) {
  // The handle must be the very one noted: another handle open on the same file leaves the hold in
  // place.
  if (handle != sys::kNoHandle && heldForTheRun == handle) heldForTheRun = sys::kNoHandle;
  if (sys::sameFile(id, theRunsFile)) theRunsFile = sys::FileId{};
}

bool stillTheRunsFile(const sys::FileId& held, const sys::FileId& found) {
  return !held.known || !found.known || sys::sameFile(found, held);
}

void resetRunFiles() {
  heldForTheRun = sys::kNoHandle;
  theRunsFile = sys::FileId{};
}

}  // namespace kavrid
