#include "text/text_file.h"

#include "text/break.h"
#include "text/number_text.h"

namespace kavrid {

namespace {

// What learns of the bytes flushed to the standard output, if anything.
StandardOutputHook standardOutputHook = nullptr;
StandardInputHook standardInputHook = nullptr;

// A system call that a break broke off: the run ends as a break does.
[[noreturn]] void interrupted() {
  breakPending = 1;
  breakCheck();
  endRun(kInterrupted);  // no console to show "^C" on
}

// Sets ioError to the code of a failed operation on f (0: it did not fail)
// and notes what f is.
void setError(const TextFile& f, ErrorCode code) {
  noteFileFailure(code, {f.role, f.name, f.nameFits, f.input, f.console != nullptr});
}

// Flushes what the buffer holds to the system (or the screen).
void flush(TextFile& f) {
  if (f.open.count == 0) return;
  size_t n = f.open.count;
  f.open.count = 0;
  if (f.console != nullptr) {
    f.console->show(f.buffer, n);
    return;
  }
  size_t written = 0;
  // Only a device's write may be broken off by a break: a disk write is
  // written whole, or cut back when the disk takes a part.
  ErrorCode code = f.open.isDevice ? sys::writeDevice(f.open.handle, f.buffer, n, written)
                                   : sys::write(f.open.handle, f.buffer, n, written);
  if (code != 0) {
    setError(f, code);
    return;
  }
  if (f.open.appendedTo >= 0) f.open.appendedTo += static_cast<int64_t>(written);
  if (standardOutputHook != nullptr && f.open.handle == sys::standardOutput())
    standardOutputHook(f.buffer, written);
  if (written < n && !f.open.isDevice) setError(f, kDiskWriteError);
}

void closeHandle(TextFile& f) {
  if (f.mode == FileMode::Writing && ioError == 0) flush(f);
  if (f.console == nullptr && closesItsHandle(f)) setError(f, sys::close(f.open.handle));
  f.open.handle = sys::kNoHandle;
  f.mode = FileMode::Closed;
  f.open.count = f.open.position = 0;
}

// The first steps of every open: an open file is closed, an unbound one fails.
bool beginOpen(TextFile& f) {
  if (f.mode == FileMode::Reading || f.mode == FileMode::Writing) closeHandle(f);
  if (f.mode == FileMode::Unbound) {
    setError(f, kNotBound);
    return false;
  }
  // A name that does not fit is never opened in a shortened form.
  if (!f.nameFits) {
    setError(f, kNameDoesNotFit);
    return false;
  }
  f.open = OpenState{};
  return true;
}

void openFailed(TextFile& f, ErrorCode code) {
  if (closesItsHandle(f)) sys::close(f.open.handle);
  f.open.handle = sys::kNoHandle;
  f.mode = FileMode::Closed;
  setError(f, code);
}

// The same, with why in words beyond the code's meaning.
void openFailedFor(TextFile& f, ErrorCode code, const char* detail, const char* detailRole) {
  openFailed(f, 0);
  setIoError(code, {.role = f.role,
                    .name = f.name,
                    .nameFits = f.nameFits,
                    .input = f.input,
                    .detail = detail,
                    .detailRole = detailRole});
}

// The system's open itself failed: with the system's words on why, when it
// refused the file itself.
void systemOpenFailed(TextFile& f, ErrorCode code) {
  if (const char* why = sys::openRefusal()) return openFailedFor(f, code, why, nullptr);
  openFailed(f, code);
}

// Cuts a disk file at the first byte 26 among its last kEndMarkReach bytes; writing
// then goes on behind the last byte that remains (the handle appends), whose
// position size is set to. Notes whether that last byte leaves a line open
// (it is no CR and no LF). A preview (cut false) only finds that place.
ErrorCode cutEndMark(TextFile& f, int64_t& size, bool cut = true) {
  f.open.endsInsideLine = false;
  f.open.endMarkCut = 0;
  if (size == 0) return 0;
  int64_t tail = size < kEndMarkReach ? size : kEndMarkReach;
  int64_t start = size - tail;
  size_t have = 0;
  while (have < static_cast<size_t>(tail)) {
    size_t got = 0;
    if (ErrorCode code = sys::readAt(f.open.handle, start + static_cast<int64_t>(have),
                                     f.buffer + have, static_cast<size_t>(tail) - have, got);
        code != 0)
      return code;
    if (got == 0) break;
    have += got;
  }
  size_t kept = have;
  for (size_t i = 0; i < have; ++i) {
    if (f.buffer[i] == 26) {
      int64_t at = start + static_cast<int64_t>(i);
      if (cut) {
        if (ErrorCode code = sys::truncate(f.open.handle, at); code != 0) return code;
      }
      f.open.endMarkCut = size - at;
      size = at;
      kept = i;
      break;
    }
  }
  unsigned char last = 0;
  if (kept > 0) {
    last = f.buffer[kept - 1];
  } else if (size > 0) {
    // The cut was at the tail's first byte: the byte in front of it is read
    // on its own.
    size_t got = 0;
    if (ErrorCode code = sys::readAt(f.open.handle, size - 1, &last, 1, got); code != 0)
      return code;
    if (got == 0) last = 10;  // the file was cut meanwhile: nothing to end
  } else {
    return 0;  // the file is empty now
  }
  f.open.endsInsideLine = last != 13 && last != 10;
  return 0;
}

sys::Accept accepted(const TextFile& f) {
  return f.ownFile ? sys::Accept::OwnFile : sys::Accept::AnyFile;
}

// A handle that an open by the name of the file held for the run has just
// given must be open on that file: the name may have been given to another
// one since (a file or a link moved over it), which is then neither written
// nor cut (5). id: what the open told of the file, if anything. False when
// the open has failed.
bool reachHeldFile(TextFile& f, sys::FileId id) {
  if (!id.known) {
    if (ErrorCode code = sys::identify(f.open.handle, id); code != 0) {
      openFailed(f, code);
      return false;
    }
  }
  if (stillTheRunsFile(f.heldId, id)) return true;
  openFailedFor(f, kAccessDenied, "its name now gives another file", nullptr);
  return false;
}

// A disk file opened for appending must be none of the files the run reads
// (others.open): the blocks would be appended to what is being read. Such a
// file is refused with 32, before anything is cut or written. False when
// it is refused or a look at a file read fails. id: what the open told of
// the file; one whose identity cannot be read (a standard handle the system
// cannot tell) is unknown, and an unknown file is none of them.
bool isNoneOfTheFilesRead(TextFile& f, const OtherFiles& others, sys::FileId id) {
  if (others.open.size() == 0) return true;
  if (!id.known && sys::identify(f.open.handle, id) != 0) return true;
  ErrorCode code = 0;
  if (const char* other = whichOtherFile(id, others, 0, code)) {
    openFailedFor(f, kSharingViolation, "it is ", other);
    return false;
  }
  if (code != 0) {
    openFailed(f, 0);
    return false;
  }
  return true;
}

// The end of an open for appending of a disk file of size bytes: the end
// mark cut, and where appended bytes begin noted.
// A preview (cut false) cuts nothing and only finds where that would be.
void appendBehind(TextFile& f, int64_t size, bool cut) {
  if (ErrorCode code = cutEndMark(f, size, cut); code != 0) return openFailed(f, code);
  f.open.appendedFrom = f.open.appendedTo = size;
  f.provenFile = true;
  f.mode = FileMode::Writing;
}

// cut false: a preview, which cuts no end mark and empties no file found;
// found, if given, gets the length of the file that the open found (0 for
// one it made).
void openForOutput(TextFile& f, bool append, FileLock lock, const OtherFiles& others = {},
                   bool cut = true, int64_t* found = nullptr) {
  f.input = false;
  if (!beginOpen(f)) return;
  int64_t size = 0;
  if (f.name.empty()) {
    // The standard output: never locked, cut or emptied.
    f.open.handle = sys::standardOutput();
    if (ErrorCode code = sys::describe(f.open.handle, f.open.isDevice, size); code != 0)
      return openFailed(f, code);
    if (!f.open.isDevice && !isNoneOfTheFilesRead(f, others, {})) return;
    f.mode = FileMode::Writing;
    return;
  }
  HeldLock& held = heldLock();
  const bool underHeld = lock == FileLock::Held && append && held.holds(f.name);
  if (lock == FileLock::Held) lock = FileLock::UntilClosed;  // unless underHeld, below
  ErrorCode code = 0;
  if (underHeld && held.shared != sys::kNoHandle) {
    // The handle that the opens under the lock share: its length is taken
    // anew, as an open's would be.
    f.open.handle = held.shared;
    if (code = sys::describe(f.open.handle, f.open.isDevice, size); code != 0)
      return openFailed(f, code);
    return appendBehind(f, size, cut);
  }
  SystemName name(f.name);
  f.open.isDevice = false;  // a created file is a regular one
  sys::FileId id;
  code = append ? sys::openForAppend(name.bytes, f.open.handle, f.open.isDevice, size, accepted(f),
                                     &id)
                : sys::createFile(name.bytes, f.open.handle, size, id);
  if (code != 0) return systemOpenFailed(f, code);
  if (found != nullptr) *found = size;
  if (f.held != sys::kNoHandle && !reachHeldFile(f, id)) return;
  if (underHeld && !f.open.isDevice) {
    if (!id.known) {
      if (code = sys::identify(f.open.handle, id); code != 0) return openFailed(f, code);
    }
    // The held file: shared by every later open, and locked already. The
    // name may give another file by now, which is opened as any other.
    if (sys::sameFile(id, held.id)) {
      if (!isNoneOfTheFilesRead(f, others, id)) return;
      held.shared = f.open.handle;
      return appendBehind(f, size, cut);
    }
  }
  // The lock comes before anything is read, cut or emptied; a file held
  // for the run needs no other. Another run may have appended while this
  // one waited: the length is taken again once the lock is held. A system
  // that keeps no locks takes none and looks at the length only once, but
  // refuses the run's own file under another name all the same.
  if (lock != FileLock::None && !f.open.isDevice && f.held == sys::kNoHandle) {
    if (code = lockForOpen(f.open.handle, lock, id); code != 0) return openFailed(f, code);
    if (sys::kKeepsLocks && append) {
      if (code = sys::describe(f.open.handle, f.open.isDevice, size); code != 0)
        return openFailed(f, code);
    }
  }
  if (!append) {
    // What is found under the name of the run's own file is emptied only
    // when it is none of the run's other files.
    if (lock == FileLock::UntilErased && f.held == sys::kNoHandle) {
      f.heldId = id;
      if (!id.known) {
        if (code = sys::identify(f.open.handle, f.heldId); code != 0) return openFailed(f, code);
      }
      // A file mounted over the name (a bind mount) is another file that
      // only lends it the name: neither emptied nor, at the end, erased.
      bool mounted = false;
      if (code = sys::isMountPoint(name.bytes, f.open.handle, mounted); code != 0)
        return openFailed(f, code);
      if (mounted) return openFailedFor(f, kAccessDenied, "it is a mount point", nullptr);
      if (const char* other = whichOtherFile(f.heldId, others, size, code))
        return openFailedFor(f, kSharingViolation, "it is ", other);
      if (code != 0) return openFailed(f, 0);
      if (!sys::kKeepsLocks) noteTheRunsFile(f.heldId);
    }
    if (size > 0 && cut) {
      if (code = sys::truncate(f.open.handle, 0); code != 0) return openFailed(f, code);
    }
    f.ownFile = true;
  } else if (!f.open.isDevice) {
    if (!isNoneOfTheFilesRead(f, others, id)) return;
    return appendBehind(f, size, cut);
  }
  // Where the system keeps no locks, holding the handle would hold nothing.
  if (lock == FileLock::UntilErased && sys::kKeepsLocks && f.held == sys::kNoHandle) {
    f.held = f.open.handle;
    holdForTheRun(f.held);
  }
  f.provenFile = true;
  f.mode = FileMode::Writing;
}

// A folder opened for reading fails at its open with the system's code (5,
// access denied), as it does on DOS, not at the first read. A name that this
// binding has opened for writing or appending is known to be no folder.
ErrorCode refuseFolder(TextFile& f) {
  if (f.provenFile) return 0;
  bool isDevice = false;
  int64_t size = 0;
  return sys::describe(f.open.handle, isDevice, size);
}

// Fills the buffer: a typed line for the console, a block for a file.
bool refill(TextFile& f) {
  f.open.position = f.open.count = 0;
  if (f.console != nullptr) {
    f.open.count = f.console->fillLine(f.buffer, kTransferSize);
    return f.open.count > 0;
  }
  breakCheck();
  size_t got = 0;
  if (ErrorCode code = sys::read(f.open.handle, f.buffer, kReadAheadSize, got); code != 0) {
    setError(f, code);
    return false;
  }
  f.open.count = got;
  f.open.filled += static_cast<int64_t>(got);
  return got > 0;
}

// The next byte without taking it; false at the end of the data.
bool peek(TextFile& f, unsigned char& b) {
  if (f.open.position == f.open.count && !refill(f)) return false;
  b = f.buffer[f.open.position];
  return true;
}

// Passes over the rest of a line: through the next line end, a CR with one
// LF right behind it, a lone CR or a lone LF; stops in front of a 26 and at
// the end of the data. An LF ends its line at once, so LF CR is two line
// ends.
void skipRestOfLine(TextFile& f) {
  unsigned char b;
  while (peek(f, b) && b != 26) {
    ++f.open.position;
    if (b == 10) return;
    if (b == 13) {
      if (peek(f, b) && b == 10) ++f.open.position;
      return;
    }
  }
}

bool readable(TextFile& f) {
  if (ioError != 0) return false;
  if (f.mode != FileMode::Reading) {
    setError(f, kNotOpenForReading);
    return false;
  }
  return true;
}

bool writable(TextFile& f) {
  if (ioError != 0) return false;
  if (f.mode != FileMode::Writing) {
    setError(f, kNotOpenForWriting);
    return false;
  }
  return true;
}

void put(TextFile& f, unsigned char b) {
  f.buffer[f.open.count++] = b;
  if (f.open.count == kTransferSize) flush(f);
}

// A device gets each write statement at once; the console then moves its
// visible cursor and checks for a break.
void endStatement(TextFile& f) {
  if (f.open.isDevice) flush(f);
  if (f.console != nullptr) f.console->endWriteStatement();
}

// One write statement: its items, the line end when asked, then the
// statement's end; a failed flush stops it where it stands.
void writeStatement(TextFile& f, std::initializer_list<std::string_view> items, bool lineEnd) {
  if (!writable(f)) return;
  auto putAll = [&f](std::string_view text) {
    for (char c : text) {
      put(f, static_cast<unsigned char>(c));
      if (ioError != 0) return false;
    }
    return true;
  };
  for (std::string_view item : items) {
    if (!putAll(item)) return;
  }
  if (lineEnd && !putAll("\r\n")) return;
  endStatement(f);
}

}  // namespace

void noteFileFailure(ErrorCode code, const FailedFile& what) {
  if (code == 0) return;
  if (code == kInterrupted) interrupted();
  setIoError(code, what);
}

SystemName::SystemName(const BoundedString& name) {
  std::string_view v = name.view();
  v.copy(bytes, v.size());
  bytes[v.size()] = '\0';
}

bool closesItsHandle(const TextFile& f) {
  return f.open.handle != sys::kNoHandle && f.open.handle != f.held &&
         (!sys::kKeepsLocks || f.open.handle != heldLock().shared) &&
         !sys::isStandardHandle(f.open.handle);
}

void bindName(TextFile& f, std::string_view name) {
  size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  f.nameFits = name.size() <= BoundedString::capacity;
  f.name.assign(name);
  f.mode = FileMode::Closed;
  f.console = nullptr;
  f.ownFile = false;
  f.held = sys::kNoHandle;
  f.heldId = sys::FileId{};
  f.provenFile = false;
  f.open = OpenState{};
}

void markNameCut(TextFile& f) {
  f.nameFits = false;
}

void attachConsole(TextFile& f, StreamDevice& device, FileMode mode) {
  bindName(f, "");
  f.console = &device;
  f.role = nullptr;
  f.open.isDevice = true;
  f.mode = mode;
  f.input = mode == FileMode::Reading;
}

void openForReading(TextFile& f) {
  f.input = true;
  if (!beginOpen(f)) return;
  if (f.name.empty()) {
    f.open.handle = sys::standardInput();
    if (StreamDevice* console = standardInputHook != nullptr ? standardInputHook() : nullptr) {
      f.console = console;  // typed lines, as a read of the console is
      f.open.isDevice = true;
    }
  } else {
    SystemName name(f.name);
    if (ErrorCode code = sys::openForReading(name.bytes, f.open.handle, accepted(f)); code != 0)
      return systemOpenFailed(f, code);
    if (f.held != sys::kNoHandle && !reachHeldFile(f, {})) return;
    if (ErrorCode code = refuseFolder(f); code != 0) return openFailed(f, code);
  }
  f.mode = FileMode::Reading;
}

void openForWriting(TextFile& f, FileLock lock, const OtherFiles& others) {
  openForOutput(f, false, lock, others);
}
bool previewWriting(TextFile& f, FileLock lock, const OtherFiles& others) {
  // A file under the name before the open is left as it is; one whose
  // length the open finds is as well, should it have come meanwhile.
  const bool there = namesARegularFile(f);
  int64_t found = 0;
  openForOutput(f, false, lock, others, false, &found);
  return ioError == 0 && !there && found == 0;
}
void openForAppending(TextFile& f, FileLock lock,
                      std::initializer_list<const TextFile*> filesRead) {
  OtherFiles others;
  others.open = filesRead;
  openForOutput(f, true, lock, others);
}

bool namesARegularFile(const TextFile& f) {
  if (f.mode == FileMode::Unbound || !f.nameFits || f.name.empty()) return false;
  SystemName name(f.name);
  sys::Handle handle = sys::kNoHandle;
  if (sys::openForReading(name.bytes, handle, sys::Accept::OwnFile) != 0) return false;
  bool isDevice = true;
  int64_t size = 0;
  const bool regular = sys::describe(handle, isDevice, size) == 0 && !isDevice;
  sys::close(handle);
  return regular;
}

void openForKeeping(TextFile& f, std::initializer_list<const TextFile*> open,
                    std::initializer_list<NamedFile> named) {
  f.input = false;
  if (!beginOpen(f)) return;
  SystemName name(f.name);
  int64_t size = 0;
  sys::FileId id;
  bool made = false;
  ErrorCode code = sys::openForAppend(name.bytes, f.open.handle, f.open.isDevice, size,
                                      sys::Accept::AnyFile, &id);
  if (code == kFileNotFound) {
    code = sys::createFile(name.bytes, f.open.handle, size, id);
    made = code == 0 && size == 0;
    if (code == 0 && size > 0) {
      // Made by another meanwhile: opened again, to append behind its end.
      sys::close(f.open.handle);
      code = sys::openForAppend(name.bytes, f.open.handle, f.open.isDevice, size,
                                sys::Accept::AnyFile, &id);
    }
  }
  if (code != 0) return systemOpenFailed(f, code);
  if (!id.known) {
    if (code = sys::identify(f.open.handle, id); code != 0) return openFailed(f, code);
  }
  // A look at one of them that fails takes it for another file: the report
  // is checked as far as the files let it.
  if (const char* same =
          whichRunFile(id, f.open.isDevice, open, named, FailedLook::PassesOver, code)) {
    openFailedFor(f, kSharingViolation, "it is ", same);
    if (made) sys::erase(name.bytes);
    return;
  }
  f.mode = FileMode::Writing;
}

ErrorCode writeKept(TextFile& f, std::string_view bytes) {
  if (f.mode != FileMode::Writing) return kNotOpenForWriting;
  while (!bytes.empty()) {
    size_t written = 0;
    ErrorCode code = f.open.isDevice
                         ? sys::writeDevice(f.open.handle, bytes.data(), bytes.size(), written)
                         : sys::write(f.open.handle, bytes.data(), bytes.size(), written);
    if (code != 0) return code;
    if (written == 0) return f.open.isDevice ? 0 : kDiskWriteError;
    bytes.remove_prefix(written);
  }
  return 0;
}

ErrorCode closeKept(TextFile& f) {
  if (f.mode != FileMode::Writing) return 0;
  ErrorCode code = closesItsHandle(f) ? sys::close(f.open.handle) : 0;
  f.open.handle = sys::kNoHandle;
  f.mode = FileMode::Closed;
  return code;
}

ErrorCode reopenKept(TextFile& f) {
  if (f.mode != FileMode::Closed || !f.nameFits) return kNotOpen;
  SystemName name(f.name);
  int64_t size = 0;
  sys::FileId id;
  ErrorCode code = sys::openForAppend(name.bytes, f.open.handle, f.open.isDevice, size,
                                      sys::Accept::AnyFile, &id);
  if (code == kFileNotFound) code = sys::createFile(name.bytes, f.open.handle, size, id);
  if (code != 0) {
    f.open.handle = sys::kNoHandle;
    return code;
  }
  f.mode = FileMode::Writing;
  return 0;
}

BoundedString readLine(TextFile& f) {
  bool cut = false;
  return readLine(f, cut);
}

BoundedString readLine(TextFile& f, bool& cut) {
  BoundedString line;
  cut = false;
  if (!readable(f)) return line;
  unsigned char b;
  while (line.length() < BoundedString::capacity && peek(f, b) && b != 13 && b != 10 && b != 26) {
    line.push(static_cast<char>(b));
    ++f.open.position;
  }
  cut = line.length() == BoundedString::capacity && peek(f, b) && b != 13 && b != 10 && b != 26;
  skipRestOfLine(f);
  return line;
}

bool atEnd(TextFile& f) {
  if (!readable(f)) return true;
  unsigned char b;
  return !peek(f, b) || b == 26;
}

int64_t bytesBehindEndMark(TextFile& f) {
  if (f.mode != FileMode::Reading || f.console != nullptr || ioError != 0) return 0;
  unsigned char b = 0;
  if (!peek(f, b) || b != 26) return 0;
  bool isDevice = false;
  int64_t size = 0;
  if (sys::describe(f.open.handle, isDevice, size) != 0 || isDevice) return 0;
  const int64_t markAt = f.open.filled - static_cast<int64_t>(f.open.count - f.open.position);
  return size > markAt + 1 ? size - markAt - 1 : 0;
}

int32_t readIntegerLine(TextFile& f) {
  if (!readable(f)) return 0;
  unsigned char b;
  for (;;) {
    if (!peek(f, b) || b == 26) return 0;
    if (inNumberToken(b)) break;
    ++f.open.position;
  }
  char token[kNumberTokenSize];
  size_t n = 0;
  while (n < sizeof token && peek(f, b) && inNumberToken(b)) {
    token[n++] = static_cast<char>(b);
    ++f.open.position;
  }
  int32_t value = 0;
  if (ioError != 0) return 0;
  if (!readNumber({token, n}, NumberForm::Typed, value)) {
    setError(f, kInvalidNumber);
    return 0;
  }
  skipRestOfLine(f);
  return value;
}

void previewAppend(TextFile& f, FileLock lock, int64_t& from,
                   std::initializer_list<const TextFile*> filesRead) {
  from = -1;
  OtherFiles others;
  others.open = filesRead;
  openForOutput(f, true, lock, others, false);
  if (ioError != 0) return;
  if (!f.open.isDevice) from = f.open.appendedFrom;
  bool endsInside = f.open.endsInsideLine;
  close(f);
  f.open.endsInsideLine = endsInside;
}

void write(TextFile& f, std::initializer_list<std::string_view> items) {
  writeStatement(f, items, false);
}

void writeLine(TextFile& f, std::initializer_list<std::string_view> items) {
  writeStatement(f, items, true);
}

void endLine(TextFile& f) {
  writeLine(f, {});
}

void close(TextFile& f) {
  if (f.mode != FileMode::Reading && f.mode != FileMode::Writing) {
    setError(f, kNotOpen);
    return;
  }
  closeHandle(f);
}

void eraseFile(TextFile& f) {
  if (!f.nameFits) {
    setError(f, kNameDoesNotFit);
    return;
  }
  SystemName name(f.name);
  // The run's own file is erased only while its name still gives it: a file
  // moved over the name meanwhile is another one, and is left alone (5). The
  // name's own entry is looked at, which the erase would remove: a symbolic
  // link put there is another file as well (the re-opens refuse one too),
  // also one that points to the run's file, or nowhere.
  if (f.heldId.known) {
    sys::FileId id;
    if (ErrorCode code = sys::identifyName(name.bytes, id, false); code != 0)
      return setError(f, code);
    if (id.known && !sys::sameFile(id, f.heldId)) {
      return setIoError(kAccessDenied, {.role = f.role,
                                        .name = f.name,
                                        .nameFits = f.nameFits,
                                        .input = f.input,
                                        .detail = "its name now gives another file"});
    }
  }
  setError(f, sys::erase(name.bytes));
  // Erased while it is held, so that no other run takes the file over
  // before it is gone; then it is let go.
  letGoOfFile(f);
}

void letGoOfFile(TextFile& f) {
  if (f.held != sys::kNoHandle && f.held != f.open.handle) setError(f, sys::close(f.held));
  letGoOfTheRunsFile(f.held, f.heldId);
  f.held = sys::kNoHandle;
}

void endOpenLine(TextFile& f) {
  if (!f.open.endsInsideLine) return;
  f.open.endsInsideLine = false;
  endLine(f);
}

void setStandardOutputHook(StandardOutputHook hook) {
  standardOutputHook = hook;
}
void setStandardInputHook(StandardInputHook hook) {
  standardInputHook = hook;
}

void resetTextLayer() {
  resetStop();
  resetFileLocks();
  resetRunFiles();
}

}  // namespace kavrid
