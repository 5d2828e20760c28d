#include "text/text_file.h"

namespace kavrid {

uint16_t ioError = 0;

namespace {

RunEndHook runEndHook = nullptr;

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

void setError(int code) {
  if (code != 0) ioError = static_cast<uint16_t>(code);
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
  int code = sys::write(f.handle, f.buffer, n, written);
  if (code != 0) {
    setError(code);
  } else if (written < n && !f.isDevice) {
    ioError = kDiskWriteError;
  }
}

void closeHandle(TextFile& f) {
  if (f.mode == FileMode::Writing && ioError == 0) handOn(f);
  if (f.console == nullptr && f.handle != sys::kNoHandle && !sys::isStandardHandle(f.handle)) {
    setError(sys::close(f.handle));
  }
  f.handle = sys::kNoHandle;
  f.mode = FileMode::Closed;
  f.count = f.position = 0;
}

// The first steps of every open: an open file is closed, an unbound one fails.
bool beginOpen(TextFile& f) {
  if (f.mode == FileMode::Reading || f.mode == FileMode::Writing) closeHandle(f);
  if (f.mode == FileMode::Unbound) {
    ioError = kNotBound;
    return false;
  }
  f.count = f.position = 0;
  f.appendedFrom = -1;
  return true;
}

void openFailed(TextFile& f, int code) {
  if (f.handle != sys::kNoHandle && !sys::isStandardHandle(f.handle)) sys::close(f.handle);
  f.handle = sys::kNoHandle;
  f.mode = FileMode::Closed;
  setError(code);
}

// Cuts a disk file at the first byte 26 among its last 128 bytes; writing
// then goes on behind the last byte that remains (the handle appends), whose
// position size is set to.
int cutEndMark(TextFile& f, int64_t& size) {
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
  for (size_t i = 0; i < have; ++i) {
    if (f.buffer[i] == 26) {
      int64_t cut = start + static_cast<int64_t>(i);
      if (int code = sys::truncate(f.handle, cut); code != 0) return code;
      size = cut;
      return 0;
    }
  }
  return 0;
}

void openForOutput(TextFile& f, bool append) {
  if (!beginOpen(f)) return;
  if (f.name.empty()) {
    f.handle = sys::standardOutput();
  } else {
    SystemName name(f.name);
    int code =
        append ? sys::openForAppend(name.bytes, f.handle) : sys::createFile(name.bytes, f.handle);
    if (code != 0) return openFailed(f, code);
  }
  int64_t size = 0;
  if (int code = sys::describe(f.handle, f.isDevice, size); code != 0) return openFailed(f, code);
  if (append && !f.isDevice && !f.name.empty()) {
    if (int code = cutEndMark(f, size); code != 0) return openFailed(f, code);
    f.appendedFrom = size;
  }
  f.mode = FileMode::Writing;
}

// Fills the buffer: a typed line for the console, a block for a file.
bool refill(TextFile& f) {
  f.position = f.count = 0;
  if (f.console != nullptr) {
    f.count = f.console->fillLine(f.buffer, kTransferSize);
    return f.count > 0;
  }
  size_t got = 0;
  if (int code = sys::read(f.handle, f.buffer, kReadAheadSize, got); code != 0) {
    setError(code);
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

// Passes over the rest of a line: through the next CR and one LF right
// behind it; stops in front of a 26 and at the end of the data.
void skipRestOfLine(TextFile& f) {
  unsigned char b;
  while (peek(f, b) && b != 26) {
    ++f.position;
    if (b == 13) {
      if (peek(f, b) && b == 10) ++f.position;
      return;
    }
  }
}

bool readable(TextFile& f) {
  if (ioError != 0) return false;
  if (f.mode != FileMode::Reading) {
    ioError = kNotOpenForReading;
    return false;
  }
  return true;
}

bool writable(TextFile& f) {
  if (ioError != 0) return false;
  if (f.mode != FileMode::Writing) {
    ioError = kNotOpenForWriting;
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

// Four upper-case hexadecimal digits.
void appendHex(BoundedString& line, uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) line.push("0123456789ABCDEF"[(value >> shift) & 15]);
}

}  // namespace

void bindName(TextFile& f, std::string_view name) {
  size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  f.name.assign(name);
  f.mode = FileMode::Closed;
  f.handle = sys::kNoHandle;
  f.isDevice = false;
  f.console = nullptr;
  f.count = f.position = 0;
  f.appendedFrom = -1;
}

void attachConsole(TextFile& f, StreamDevice& device, FileMode mode) {
  bindName(f, "");
  f.console = &device;
  f.isDevice = true;
  f.mode = mode;
}

void openForReading(TextFile& f) {
  if (!beginOpen(f)) return;
  if (f.name.empty()) {
    f.handle = sys::standardInput();
  } else {
    SystemName name(f.name);
    if (int code = sys::openForReading(name.bytes, f.handle); code != 0) return openFailed(f, code);
  }
  f.mode = FileMode::Reading;
}

void openForWriting(TextFile& f) {
  openForOutput(f, false);
}
void openForAppending(TextFile& f) {
  openForOutput(f, true);
}

BoundedString readLine(TextFile& f) {
  BoundedString line;
  if (!readable(f)) return line;
  unsigned char b;
  while (line.length() < BoundedString::capacity && peek(f, b) && b != 13 && b != 26) {
    line.push(static_cast<char>(b));
    ++f.position;
  }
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
    ioError = kInvalidNumber;
    return 0;
  }
  skipRestOfLine(f);
  return value;
}

void write(TextFile& f, std::string_view text) {
  if (!writable(f)) return;
  for (char c : text) {
    put(f, static_cast<unsigned char>(c));
    if (ioError != 0) return;
  }
  endStatement(f);
}

void writeChar(TextFile& f, char c) {
  write(f, std::string_view(&c, 1));
}

void endLine(TextFile& f) {
  write(f, "\r\n");
}

void close(TextFile& f) {
  if (f.mode != FileMode::Reading && f.mode != FileMode::Writing) {
    ioError = kNotOpen;
    return;
  }
  closeHandle(f);
}

void eraseFile(TextFile& f) {
  SystemName name(f.name);
  setError(sys::erase(name.bytes));
}

void cutBack(TextFile& f) {
  if (f.appendedFrom < 0) return;
  int64_t length = f.appendedFrom;
  f.appendedFrom = -1;
  f.count = f.position = 0;
  // The codes of the system calls here are dropped: the first error stays.
  if (f.mode == FileMode::Writing) {
    sys::truncate(f.handle, length);
    sys::close(f.handle);
    f.handle = sys::kNoHandle;
    f.mode = FileMode::Closed;
    return;
  }
  // A failed close has released the handle all the same (and may have lost
  // data handed on before it): the file is opened again by its name.
  SystemName name(f.name);
  sys::Handle handle = sys::kNoHandle;
  if (sys::openForAppend(name.bytes, handle) != 0) return;
  sys::truncate(handle, length);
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
  BoundedString digits = fromInteger(code, 0);
  for (int i = digits.length(); i < 3; ++i) line.push('0');
  line = append(line, digits);
  line = append(line, BoundedString(" at "));
  appendHex(line, at.unit);
  line.push(':');
  appendHex(line, at.line);
  return append(line, BoundedString(".\r\n"));
}

void stopRun(uint16_t code, CheckLocation at) {
  if (runEndHook != nullptr) runEndHook();
  BoundedString line = stopLine(code, at);
  sys::writeStandardOutput(line.view().data(), static_cast<size_t>(line.length()));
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

void resetTextLayer() {
  ioError = 0;
}

}  // namespace kavrid
