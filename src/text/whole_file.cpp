/*
 * Splits a file into lines through a lent buffer, which peek refills when it is used up and take
 * steps through. openWholeFile starts the state anew, readWholeLine is then called until it gives
 * false, and closeWholeFile lets the handle go. The place in the buffer is kept in WholeFile, so a
 * line may span refills. Once ioError is set, no refill happens.
 */
#include "text/whole_file.h"

#include "text/break.h"
#include "text/text_file.h"

namespace kavrid {

namespace {

void fail(const WholeFile& f, ErrorCode code) {
  noteFileFailure(
      code, {.role = f.role, .name = BoundedString(f.name), .nameFits = f.nameFits, .input = true});
}

// The next byte without taking it; false at the end of the data or on a
// failure.
bool peek(WholeFile& f, unsigned char& b) {
  if (f.position == f.count) {
    if (ioError != 0) return false;
    breakCheck();
    f.position = f.count = 0;
    const int64_t left = f.length - f.fetched;
    if (left <= 0) return false;
    // With 1000 bytes left and a capacity of 400, full reads ask for 400, 400 and 200.
    const size_t want =
        left < static_cast<int64_t>(f.capacity) ? static_cast<size_t>(left) : f.capacity;
    size_t got = 0;
    if (ErrorCode code = sys::read(f.handle, f.buffer, want, got); code != 0) {
      fail(f, code);
      return false;
    }
    f.count = got;
    f.fetched += static_cast<int64_t>(got);
    // A file that became shorter since the open ends here, without a failure.
    if (got == 0) return false;
  }
  b = f.buffer[f.position];
  return true;
}

void take(WholeFile& f) {
  ++f.position;
  ++f.bytes;
}

}  // namespace

bool openWholeFile(WholeFile& f, std::string_view name, bool nameFits, const char* role,
                   unsigned char* buffer, size_t capacity) {
  size_t nul = name.find('\0');
  if (nul != std::string_view::npos) name = name.substr(0, nul);
  f.role = role;
  f.nameFits = nameFits && name.size() <= BoundedString::capacity;
  f.name = name;
  f.buffer = buffer;
  f.capacity = capacity;
  f.handle = sys::kNoHandle;
  f.lines = 0;
  f.bytes = 0;
  f.length = 0;
  f.fetched = 0;
  f.firstMark = -1;
  f.firstMarkLine = 0;
  f.position = f.count = 0;
  if (!f.nameFits) {
    fail(f, kNameDoesNotFit);
    return false;
  }
  SystemName system{BoundedString(f.name)};
  bool isFile = false;
  if (ErrorCode code = sys::openFileForReading(system.bytes, f.handle, isFile); code != 0) {
    f.handle = sys::kNoHandle;
    fail(f, code);
    return false;
  }
  if (!isFile) return false;
  bool isDevice = false;
  if (ErrorCode code = sys::describe(f.handle, isDevice, f.length); code != 0) {
    fail(f, code);
    closeWholeFile(f);
    return false;
  }
  return true;
}

bool readWholeLine(WholeFile& f, BoundedString& line) {
  line = {};
  unsigned char b;
  if (ioError != 0 || !peek(f, b)) return false;
  ++f.lines;
  while (peek(f, b) && b != 13 && b != 10) {
    if (b == 26) {
      if (f.firstMark < 0) {
        // The mark itself is not counted yet, so this offset starts at 0: a 26 behind "ab" gives
        // 2.
        f.firstMark = f.bytes;
        f.firstMarkLine = f.lines;
      }
      b = ' ';
    }
    if (line.length() < BoundedString::capacity) line.push(static_cast<char>(b));
    take(f);
  }
  if (peek(f, b)) {
    take(f);
    // This peek may refill the buffer, so a CR LF split between two reads still ends one line.
    if (b == 13 && peek(f, b) && b == 10) take(f);
  }
  // After a failure inside a line, line holds only a part and lines has already counted it.
  return ioError == 0;
}

void closeWholeFile(WholeFile& f) {
  if (f.handle == sys::kNoHandle) return;
  ErrorCode code = sys::close(f.handle);
  // Cleared even when the close failed, so a second call does nothing.
  f.handle = sys::kNoHandle;
  if (code != 0) fail(f, code);
}

}  // namespace kavrid
