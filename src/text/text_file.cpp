#include "text/text_file.h"

#include "text/console.h"

namespace kavrid {

uint16_t ioError = 0;

namespace {

RunEndHook runEndHook = nullptr;
BreakHook breakHook = nullptr;
StandardOutputHook standardOutputHook = nullptr;
// The handle that holds a file for the run (FileLock::UntilErased), if any.
sys::Handle heldForTheRun = sys::kNoHandle;

// The source units whose checks can stop a run, numbered for the stop line's
// location. Each check shows its unit's number and its source line.
struct UnitNumber {
  std::string_view file;
  uint16_t number;
};
constexpr UnitNumber kUnits[] = {
    {"run.cpp", 0x0000},        {"settings.cpp", 0x0001},       {"area_fields.cpp", 0x0002},
    {"area_block.cpp", 0x0003}, {"bounded_string.cpp", 0x0004}, {"text_file.cpp", 0x0005},
    {"console.cpp", 0x0006},
};
constexpr uint16_t kUnknownUnit = 0xFFFF;

// Acts on a pending break, if there is one.
void actOnBreak() {
  if (breakPending != 0 && breakHook != nullptr) breakHook();
}

// A system call that a break broke off: the run ends as a break does.
[[noreturn]] void interrupted() {
  breakPending = 1;
  actOnBreak();
  endRun(255);  // no console to show "^C" on
}

// What the last failure met, kept for the stop's words.
struct FailedFile {
  bool known = false;
  const char* role = nullptr;
  BoundedString name;
  bool nameFits = true;
  bool input = false;
  bool console = false;
};
FailedFile failedFile;

// Sets ioError to the code of a failed operation on f (0: it did not fail)
// and notes what f is.
void setError(const TextFile& f, int code) {
  if (code == 0) return;
  if (code == sys::kInterrupted) interrupted();
  ioError = static_cast<uint16_t>(code);
  failedFile.known = true;
  failedFile.role = f.role;
  failedFile.name = f.name;
  failedFile.nameFits = f.nameFits;
  failedFile.input = f.input;
  failedFile.console = f.console != nullptr;
}

// The name as the system takes it: NUL-terminated.
struct SystemName {
  explicit SystemName(const BoundedString& name) {
    std::string_view v = name.view();
    v.copy(bytes, v.size());
    bytes[v.size()] = '\0';
  }
  char bytes[BoundedString::capacity + 1];
};

// Hands what the buffer holds on to the system (or the screen).
void handOn(TextFile& f) {
  if (f.count == 0) return;
  size_t n = f.count;
  f.count = 0;
  if (f.console != nullptr) {
    f.console->show(f.buffer, n);
    return;
  }
  size_t written = 0;
  // Only a device's write may be broken off by a break: a disk write is
  // written whole, or cut back when the disk takes a part.
  int code = f.isDevice ? sys::writeDevice(f.handle, f.buffer, n, written)
                        : sys::write(f.handle, f.buffer, n, written);
  if (code != 0) {
    setError(f, code);
    return;
  }
  if (f.appendedTo >= 0) f.appendedTo += static_cast<int64_t>(written);
  if (standardOutputHook != nullptr && f.handle == sys::standardOutput())
    standardOutputHook(f.buffer, written);
  if (written < n && !f.isDevice) setError(f, kDiskWriteError);
}

// Whether a handle of the file is closed when the file is: not a standard
// one, and not the one that holds the file for the run.
bool closable(const TextFile& f) {
  return f.handle != sys::kNoHandle && f.handle != f.held && !sys::isStandardHandle(f.handle);
}

void closeHandle(TextFile& f) {
  if (f.mode == FileMode::Writing && ioError == 0) handOn(f);
  if (f.console == nullptr && closable(f)) setError(f, sys::close(f.handle));
  f.handle = sys::kNoHandle;
  f.mode = FileMode::Closed;
  f.count = f.position = 0;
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
  f.count = f.position = 0;
  f.appendedFrom = f.appendedTo = -1;
  f.endsInsideLine = false;
  return true;
}

void openFailed(TextFile& f, int code) {
  if (closable(f)) sys::close(f.handle);
  f.handle = sys::kNoHandle;
  f.mode = FileMode::Closed;
  setError(f, code);
}

// Cuts a disk file at the first byte 26 among its last 128 bytes; writing
// then goes on behind the last byte that remains (the handle appends), whose
// position size is set to. Notes whether that last byte leaves a line open
// (it is no CR and no LF).
int cutEndMark(TextFile& f, int64_t& size) {
  f.endsInsideLine = false;
  if (size == 0) return 0;
  int64_t tail = size < static_cast<int64_t>(kTransferSize) ? size : kTransferSize;
  int64_t start = size - tail;
  size_t have = 0;
  while (have < static_cast<size_t>(tail)) {
    size_t got = 0;
    if (int code = sys::readAt(f.handle, start + static_cast<int64_t>(have), f.buffer + have,
                               static_cast<size_t>(tail) - have, got);
        code != 0)
      return code;
    if (got == 0) break;
    have += got;
  }
  size_t kept = have;
  for (size_t i = 0; i < have; ++i) {
    if (f.buffer[i] == 26) {
      int64_t cut = start + static_cast<int64_t>(i);
      if (int code = sys::truncate(f.handle, cut); code != 0) return code;
      size = cut;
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
    if (int code = sys::readAt(f.handle, size - 1, &last, 1, got); code != 0) return code;
    if (got == 0) last = 10;  // the file was cut meanwhile: nothing to end
  } else {
    return 0;  // the file is empty now
  }
  f.endsInsideLine = last != 13 && last != 10;
  return 0;
}

sys::Accept accepted(const TextFile& f) {
  return f.ownFile ? sys::Accept::OwnFile : sys::Accept::AnyFile;
}

// The lock of an open: for FileLock::UntilClosed it waits for another run,
// but not for this run itself: the file that this run holds for its whole
// duration (the scratch file named again as another file) gives 32, as
// another run's would, instead of a wait without end.
int lockFor(const TextFile& f, FileLock lock) {
  int code = sys::lockFile(f.handle, sys::LockWait::Fail);
  if (lock != FileLock::UntilClosed || code != sys::kSharingViolation) return code;
  if (heldForTheRun != sys::kNoHandle && sys::sameFile(heldForTheRun, f.handle)) return code;
  return sys::lockFile(f.handle, sys::LockWait::Wait);
}

void openForOutput(TextFile& f, bool append, FileLock lock) {
  f.input = false;
  if (!beginOpen(f)) return;
  int64_t size = 0;
  if (f.name.empty()) {
    // The standard output: never locked, cut or emptied.
    f.handle = sys::standardOutput();
    if (int code = sys::describe(f.handle, f.isDevice, size); code != 0) return openFailed(f, code);
    f.mode = FileMode::Writing;
    return;
  }
  SystemName name(f.name);
  f.isDevice = false;  // a created file is a regular one
  int code = append ? sys::openForAppend(name.bytes, f.handle, f.isDevice, size, accepted(f))
                    : sys::createFile(name.bytes, f.handle, size);
  if (code != 0) return openFailed(f, code);
  // The lock comes before anything is read, cut or emptied; a file held
  // for the run needs no other. Another run may have appended while this
  // one waited: the length is taken again once the lock is held. A system
  // that keeps no locks neither takes one nor looks at the length again.
  if (sys::kKeepsLocks && lock != FileLock::None && !f.isDevice && f.held == sys::kNoHandle) {
    if (code = lockFor(f, lock); code != 0) return openFailed(f, code);
    if (append) {
      if (code = sys::describe(f.handle, f.isDevice, size); code != 0) return openFailed(f, code);
    }
  }
  if (!append) {
    if (size > 0) {
      if (code = sys::truncate(f.handle, 0); code != 0) return openFailed(f, code);
    }
    f.ownFile = true;
  } else if (!f.isDevice) {
    if (code = cutEndMark(f, size); code != 0) return openFailed(f, code);
    f.appendedFrom = f.appendedTo = size;
  }
  // Where the system keeps no locks, holding the handle would hold nothing.
  if (lock == FileLock::UntilErased && sys::kKeepsLocks && f.held == sys::kNoHandle)
    f.held = heldForTheRun = f.handle;
  f.provenFile = true;
  f.mode = FileMode::Writing;
}

// A folder opened for reading fails at its open with the system's code (5,
// access denied), as it does on DOS, not at the first read. A name that this
// binding has opened for writing or appending is known to be no folder.
int refuseFolder(TextFile& f) {
  if (f.provenFile) return 0;
  bool isDevice = false;
  int64_t size = 0;
  return sys::describe(f.handle, isDevice, size);
}

// Fills the buffer: a typed line for the console, a block for a file.
bool refill(TextFile& f) {
  f.position = f.count = 0;
  if (f.console != nullptr) {
    f.count = f.console->fillLine(f.buffer, kTransferSize);
    return f.count > 0;
  }
  actOnBreak();
  size_t got = 0;
  if (int code = sys::read(f.handle, f.buffer, kReadAheadSize, got); code != 0) {
    setError(f, code);
    return false;
  }
  f.count = got;
  return got > 0;
}

// The next byte without taking it; false at the end of the data.
bool peek(TextFile& f, unsigned char& b) {
  if (f.position == f.count && !refill(f)) return false;
  b = f.buffer[f.position];
  return true;
}

// Passes over the rest of a line: through the next line end, a CR with one
// LF right behind it, a lone CR or a lone LF; stops in front of a 26 and at
// the end of the data. An LF ends its line at once, so LF CR is two line
// ends.
void skipRestOfLine(TextFile& f) {
  unsigned char b;
  while (peek(f, b) && b != 26) {
    ++f.position;
    if (b == 10) return;
    if (b == 13) {
      if (peek(f, b) && b == 10) ++f.position;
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
  f.buffer[f.count++] = b;
  if (f.count == kTransferSize) handOn(f);
}

// A device gets each write statement at once; the console then moves its
// visible cursor and checks for a break.
void endStatement(TextFile& f) {
  if (f.isDevice) handOn(f);
  if (f.console != nullptr) f.console->endWriteStatement();
}

// One write statement: its items, the line end when asked, then the
// statement's end; a failed hand-on stops it where it stands.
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

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One number of the number syntax: an optional sign, then decimal digits or
// "$" and hexadecimal digits, and nothing else.
bool parseNumber(std::string_view token, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  bool hex = i < token.size() && token[i] == '$';
  if (hex) ++i;
  if (i == token.size()) return false;
  uint64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(token[i]);
    int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > 0xFFFFFFFFull) return false;
  }
  uint32_t pattern = static_cast<uint32_t>(magnitude);
  if (!hex && magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return false;
  if (negative) pattern = 0u - pattern;
  value = static_cast<int32_t>(pattern);
  return true;
}

// A code as exactly three decimal digits, with leading zeros.
BoundedString threeDigits(uint16_t code) {
  BoundedString digits;
  digits.push(static_cast<char>('0' + code / 100 % 10));
  digits.push(static_cast<char>('0' + code / 10 % 10));
  digits.push(static_cast<char>('0' + code % 10));
  return digits;
}

// Four upper-case hexadecimal digits.
void appendHex(BoundedString& line, uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) line.push("0123456789ABCDEF"[(value >> shift) & 15]);
}

// The stop's words, put together in a fixed buffer; what does not fit is
// left out.
struct Words {
  char* out;
  size_t capacity;
  size_t length = 0;
  void add(std::string_view text) {
    for (char c : text) {
      if (length < capacity) out[length++] = c;
    }
  }
};

// The meaning of a code in words: the system's codes (as DOS numbered them)
// and the text layer's own.
const char* reasonOf(uint16_t code) {
  struct Reason {
    uint16_t code;
    const char* words;
  };
  static constexpr Reason kReasons[] = {
      {1, "invalid function"},
      {2, "file not found"},
      {3, "path not found"},
      {4, "too many open files"},
      {5, "access denied"},
      {6, "invalid handle"},
      {12, "invalid access code"},
      {15, "invalid drive"},
      {32, "sharing violation"},
      {33, "lock violation"},
      {kDiskWriteError, "disk full"},
      {kNotBound, "file not bound to a name"},
      {kNotOpen, "file not open"},
      {kNotOpenForReading, "file not open for reading"},
      {kNotOpenForWriting, "file not open for writing"},
      {kInvalidNumber, "invalid number"},
      {150, "write-protected"},
      {151, "unit not recognised"},
      {152, "drive not ready"},
      {153, "command not recognised"},
      {154, "data error"},
      {155, "bad request length"},
      {156, "seek error"},
      {157, "media type not recognised"},
      {158, "sector not found"},
      {159, "printer out of paper"},
      {160, "write fault"},
      {161, "read fault"},
      {162, "general failure"},
  };
  for (const Reason& r : kReasons) {
    if (r.code == code) return r.words;
  }
  return nullptr;
}

}  // namespace

void bindName(TextFile& f, std::string_view name) {
  size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  f.nameFits = name.size() <= BoundedString::capacity;
  f.name.assign(name);
  f.mode = FileMode::Closed;
  f.handle = sys::kNoHandle;
  f.isDevice = false;
  f.console = nullptr;
  f.count = f.position = 0;
  f.appendedFrom = f.appendedTo = -1;
  f.ownFile = false;
  f.held = sys::kNoHandle;
  f.endsInsideLine = false;
  f.provenFile = false;
}

void markNameCut(TextFile& f) {
  f.nameFits = false;
}

void attachConsole(TextFile& f, StreamDevice& device, FileMode mode) {
  bindName(f, "");
  f.console = &device;
  f.role = nullptr;
  f.isDevice = true;
  f.mode = mode;
  f.input = mode == FileMode::Reading;
}

void openForReading(TextFile& f) {
  f.input = true;
  if (!beginOpen(f)) return;
  if (f.name.empty()) {
    f.handle = sys::standardInput();
  } else {
    SystemName name(f.name);
    if (int code = sys::openForReading(name.bytes, f.handle, accepted(f)); code != 0)
      return openFailed(f, code);
    if (int code = refuseFolder(f); code != 0) return openFailed(f, code);
  }
  f.mode = FileMode::Reading;
}

void openForWriting(TextFile& f, FileLock lock) {
  openForOutput(f, false, lock);
}
void openForAppending(TextFile& f, FileLock lock) {
  openForOutput(f, true, lock);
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
    ++f.position;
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

int32_t readIntegerLine(TextFile& f) {
  if (!readable(f)) return 0;
  unsigned char b;
  for (;;) {
    if (!peek(f, b) || b == 26) return 0;
    if (b > 32) break;
    ++f.position;
  }
  char token[32];
  size_t n = 0;
  while (n < sizeof token && peek(f, b) && b > 32) {
    token[n++] = static_cast<char>(b);
    ++f.position;
  }
  int32_t value = 0;
  if (ioError != 0) return 0;
  if (!parseNumber({token, n}, value)) {
    setError(f, kInvalidNumber);
    return 0;
  }
  skipRestOfLine(f);
  return value;
}

void write(TextFile& f, std::initializer_list<std::string_view> items) {
  writeStatement(f, items, false);
}

void writeLine(TextFile& f, std::initializer_list<std::string_view> items) {
  writeStatement(f, items, true);
}

void writeChar(TextFile& f, char c) {
  write(f, std::string_view(&c, 1));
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
  setError(f, sys::erase(name.bytes));
  // Erased while it is held, so that no other run takes the file over
  // before it is gone; then it is let go.
  if (f.held != sys::kNoHandle) {
    if (f.held != f.handle) setError(f, sys::close(f.held));
    if (heldForTheRun == f.held) heldForTheRun = sys::kNoHandle;
    f.held = sys::kNoHandle;
  }
}

void endOpenLine(TextFile& f) {
  if (!f.endsInsideLine) return;
  f.endsInsideLine = false;
  endLine(f);
}

void cutBack(TextFile& f) {
  if (f.appendedFrom < 0) return;
  int64_t length = f.appendedFrom;
  int64_t end = f.appendedTo;
  f.appendedFrom = f.appendedTo = -1;
  f.count = f.position = 0;
  // The codes of the system calls here are dropped: the first error stays.
  if (f.mode == FileMode::Writing) {
    // Still open, and so still locked: nothing but this file's own writing
    // lies behind length.
    sys::truncate(f.handle, length);
    if (closable(f)) sys::close(f.handle);
    f.handle = sys::kNoHandle;
    f.mode = FileMode::Closed;
    return;
  }
  // A failed close has released the handle all the same, and its lock (and
  // may have lost data handed on before it): the file is opened and locked
  // again by its name. Grown past what this file handed on, it holds what
  // another run appended since, which is not cut away.
  SystemName name(f.name);
  sys::Handle handle = sys::kNoHandle;
  bool isDevice = false;
  int64_t size = 0;
  if (sys::openForAppend(name.bytes, handle, isDevice, size) != 0) return;
  if (!isDevice && sys::lockFile(handle, sys::LockWait::Wait) == 0 &&
      sys::describe(handle, isDevice, size) == 0 && size <= end) {
    sys::truncate(handle, length);
  }
  sys::close(handle);
}

#if !defined(KAVRID_DOS)
CheckLocation locate(const std::source_location& where) {
  std::string_view file = where.file_name();
  size_t slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint16_t unit = kUnknownUnit;
  for (const UnitNumber& u : kUnits) {
    if (u.file == file) unit = u.number;
  }
  return {unit, static_cast<uint16_t>(where.line())};
}
#endif

BoundedString stopLine(uint16_t code, CheckLocation at) {
  BoundedString line("Runtime error ");
  line = append(line, threeDigits(code));
  line = append(line, BoundedString(" at "));
  appendHex(line, at.unit);
  line.push(':');
  appendHex(line, at.line);
  return append(line, BoundedString(".\r\n"));
}

size_t stopWords(uint16_t code, char* out, size_t capacity) {
  Words w{out, capacity};
  w.add("kavrid: ");
  if (failedFile.known) {
    if (failedFile.role != nullptr) w.add(failedFile.role);
    if (failedFile.console) {
      if (failedFile.role == nullptr) w.add("the console");
    } else {
      if (failedFile.role != nullptr) w.add(" ");
      if (failedFile.name.empty()) {
        w.add(failedFile.input ? "(the standard input)" : "(the standard output)");
      } else {
        w.add("\"");
        w.add(failedFile.name.view());
        w.add(failedFile.nameFits ? "\"" : "...\"");
      }
    }
    w.add(": ");
  }
  if (const char* reason = reasonOf(code)) {
    w.add(reason);
  } else {
    w.add("error ");
    w.add(threeDigits(code).view());
  }
  if (code == kNameDoesNotFit && failedFile.known && !failedFile.nameFits) {
    w.add(" (the name is longer than 255 bytes)");
  }
  return w.length;
}

void stopRun(uint16_t code, CheckLocation at) {
  if (runEndHook != nullptr) runEndHook();
  BoundedString line = stopLine(code, at);
  sys::writeStandardOutput(line.view().data(), static_cast<size_t>(line.length()));
  char words[2 * BoundedString::capacity];
  sys::explainStop(words, stopWords(code, words, sizeof words));
  sys::exitProcess(code);
}

#if defined(KAVRID_DOS)
// Never inlined nor called as a jump, so that its return address is the
// code right behind the check.
__attribute__((noipa)) void checkIo() {
  if (ioError == 0) return;
  auto behind = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  stopRun(ioError, {0x0000, static_cast<uint16_t>(behind)});
}
#else
void checkIo(const std::source_location& where) {
  if (ioError == 0) return;
  stopRun(ioError, locate(where));
}
#endif

void endRun(int status) {
  if (runEndHook != nullptr) runEndHook();
  sys::exitProcess(status);
}

void setRunEndHook(RunEndHook hook) {
  runEndHook = hook;
}

void setBreakHook(BreakHook hook) {
  breakHook = hook;
}

void setStandardOutputHook(StandardOutputHook hook) {
  standardOutputHook = hook;
}

void resetTextLayer() {
  ioError = 0;
  heldForTheRun = sys::kNoHandle;
  failedFile = FailedFile{};
}

}  // namespace kavrid
