/*
 * Puts one operator line together in a fixed buffer. Text, escaped bytes and digits all go in
 * through add, which drops what does not fit; toStandardError then ends, writes and empties the
 * line. The first write error is shared by all lines.
 */
#include "conversion/operator_line.h"

#include "text/system.h"

namespace kavrid {

OperatorLine& OperatorLine::add(std::string_view text) {
  // The line end needs its place: what does not fit before it is left out.
  for (char c : text) {
    if (length_ + kTextLineEnd.size() < kCapacity) bytes_[length_++] = c;
  }
  return *this;
}

OperatorLine& OperatorLine::addEscaped(std::string_view bytes) {
  for (char c : bytes) {
    // Unsigned, so that bytes from 128 up pass as they are even where char is signed.
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b != 127) {
      add(std::string_view(&c, 1));
      continue;
    }
    // Byte 26 gives 1 and 10, so \x1A.
    const char escaped[] = {'\\', 'x', "0123456789ABCDEF"[b >> 4], "0123456789ABCDEF"[b & 15]};
    add(std::string_view(escaped, sizeof escaped));
  }
  return *this;
}

OperatorLine& OperatorLine::addNumber(int64_t value) {
  char digits[24];
  size_t n = 0;
  // Negated as unsigned: the lowest int64_t has no positive counterpart.
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) add("-");
  while (n > 0) add(std::string_view(&digits[--n], 1));
  return *this;
}

namespace {
ErrorCode failedWrite = 0;
}  // namespace

void OperatorLine::toStandardError() {
  // Needs no check: add stops at 698 bytes for CR LF.
  for (char c : kTextLineEnd) bytes_[length_++] = c;
  ErrorCode code = sys::writeStandardError(bytes_, length_);
  if (failedWrite == 0) failedWrite = code;
  length_ = 0;
}

ErrorCode OperatorLine::firstFailedWrite() {
  return failedWrite;
}

void OperatorLine::forgetFailedWrites() {
  failedWrite = 0;
}

}  // namespace kavrid
