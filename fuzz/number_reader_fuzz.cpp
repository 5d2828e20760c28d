// The number reader over arbitrary bytes: readIntegerLine gives the value
// and the error of a plain model of the number syntax, and then the line
// after the number's line.
//
// Input: one byte for the most bytes a read gives (1 to 256), then the file.
#include <charconv>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "text/text_file.h"

using namespace kavrid;

namespace {

struct Expected {
  bool valid;
  int32_t value;
  size_t rest;  // where the token ends
};

// Blanks and control bytes are passed over; 26 or the end of the data give
// 0; the token is at most 32 bytes above 32, and must be one number.
Expected model(std::string_view d) {
  size_t at = 0;
  while (at < d.size() && static_cast<unsigned char>(d[at]) <= 32 && d[at] != '\x1A') ++at;
  if (at == d.size() || d[at] == '\x1A') return {true, 0, std::string_view::npos};
  size_t start = at;
  while (at < d.size() && at - start < 32 && static_cast<unsigned char>(d[at]) > 32) ++at;
  std::string_view t = d.substr(start, at - start);
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  bool hex = !t.empty() && t[0] == '$';
  if (hex) t.remove_prefix(1);
  if (t.empty()) return {false, 0, at};
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), magnitude, hex ? 16 : 10);
  if (ec != std::errc() || end != t.data() + t.size()) return {false, 0, at};
  if (hex) {
    if (magnitude > 0xFFFFFFFFu) return {false, 0, at};
    uint32_t pattern = static_cast<uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;
    return {true, static_cast<int32_t>(pattern), at};
  }
  if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) return {false, 0, at};
  int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return {true, static_cast<int32_t>(v), at};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FileInput input(data, size);
  std::string_view bytes = input.bytes();

  static TextFile f;
  input.openForReading(f);
  int32_t value = readIntegerLine(f);
  Expected e = model(bytes);
  fuzz::require(value == e.value, "the value differs from the number syntax");
  fuzz::require((ioError == 0) == e.valid, "the error differs from the number syntax");
  if (e.valid && e.rest != std::string_view::npos) {
    // The rest of the number's line is passed over: the next line read is
    // the model's first line behind it.
    std::string_view behind = bytes.substr(e.rest);
    size_t end = behind.find_first_of("\r\n\x1A");
    std::string next;
    if (end != std::string_view::npos && behind[end] != '\x1A') {
      bool cr = behind[end] == '\r';
      behind.remove_prefix(end + 1);
      if (cr && !behind.empty() && behind[0] == '\n') behind.remove_prefix(1);
      auto lines = fuzz::modelLines(behind);
      if (!lines.empty()) next = lines[0];
    }
    fuzz::require(readLine(f).view() == next, "the rest of the number's line was not passed over");
  }
  close(f);
  return 0;
}
