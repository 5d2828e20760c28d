#include "text/number_text.h"

#include "text/stop.h"

namespace kavrid {

namespace {

// The value of a digit in the base (10 or 16), or -1 for a byte that is none.
int digitValue(char c, unsigned base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool readNumber(std::string_view text, NumberForm form, int32_t& value) {
  const bool typed = form == NumberForm::Typed;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || (typed && text[i] == '+'))) {
    negative = text[i++] == '-';
  }
  const bool hex = typed && i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  const unsigned base = hex ? 16 : 10;
  // The largest magnitude: 32 bits of a pattern, or the 32-bit range on the
  // side of the sign.
  const uint64_t largest = hex ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = digitValue(text[i], base);
    if (digit < 0) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
    if (magnitude > largest) {
      if (typed) return false;
      magnitude = largest;  // the range's end, whatever digits follow
    }
  }
  uint32_t pattern = static_cast<uint32_t>(magnitude);
  if (negative) pattern = 0u - pattern;
  value = static_cast<int32_t>(pattern);
  return true;
}

std::string_view numberToken(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && !inNumberToken(static_cast<unsigned char>(text[start]))) ++start;
  size_t n = 0;
  while (start + n < text.size() && n < kNumberTokenSize &&
         inNumberToken(static_cast<unsigned char>(text[start + n])))
    ++n;
  return text.substr(start, n);
}

int32_t integerFromText(std::string_view text, const char* role) {
  int32_t value = 0;
  if (readNumber(numberToken(text), NumberForm::Typed, value)) return value;
  // An answer, not a file: the words name the role alone.
  FailedFile what;
  what.role = role;
  what.console = true;
  setIoError(kInvalidNumber, what);
  return 0;
}

}  // namespace kavrid
