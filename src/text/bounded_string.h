// Bounded strings: the string type of the whole program.
//
// A BoundedString holds 0 to 255 bytes. Positions count from 1. Bytes are
// taken as they come: no byte is special, nothing is case-folded or
// converted. Every operation cuts its result at 255 bytes, and the edge rules
// of start and count below are the ones the conversion's results rest on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavrid {

class BoundedString {
 public:
  static constexpr int capacity = 255;

  constexpr BoundedString() = default;
  // Takes the first min(length, 255) bytes of the source.
  constexpr BoundedString(std::string_view source) { assign(source); }  // NOLINT(runtime/explicit)

  constexpr void assign(std::string_view source) {
    length_ = static_cast<uint8_t>(source.size() < capacity ? source.size() : capacity);
    for (int i = 0; i < length_; ++i) bytes_[i] = source[i];
  }

  constexpr int length() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  // The byte at position i (1 to length()); the caller keeps i within the
  // length.
  constexpr unsigned char at(int i) const { return static_cast<unsigned char>(bytes_[i - 1]); }
  constexpr std::string_view view() const { return {bytes_.data(), length_}; }
  std::string str() const { return std::string(view()); }

  // Adds one byte unless the string is full; gives false when it was full.
  constexpr bool push(char c) {
    if (length_ == capacity) return false;
    bytes_[length_++] = c;
    return true;
  }

  friend constexpr bool operator==(const BoundedString& a, const BoundedString& b) {
    return a.view() == b.view();
  }

 private:
  uint8_t length_ = 0;
  std::array<char, capacity> bytes_{};
};

// a followed by b, cut to the first 255 bytes.
BoundedString append(const BoundedString& a, const BoundedString& b);
// A part of s: a start below 1 counts as 1, a start beyond the length gives the
// empty string, a negative count counts as 0, a count past the end stops there.
BoundedString substring(const BoundedString& s, int16_t start, int16_t count);
// The position of the leftmost occurrence of pattern in s, or 0 (also for an
// empty pattern or one longer than s).
int find(const BoundedString& pattern, const BoundedString& s);
bool equals(const BoundedString& a, const BoundedString& b);
// Removes the bytes from start to start + count - 1 that exist. A count of 0
// or below, or a start above 255, leaves s as it is; a count above 255 counts
// as 255; a start below 1 counts as 1.
void removeRange(BoundedString& s, int16_t start, int16_t count);
// An ASCII letter in lower case; any other byte as it stands.
inline char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// Whether two texts are the same but for the letter case of ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b);
// The decimal text of value, "-" before a negative one, blanks in front up to
// width; width and text are cut at 255.
BoundedString fromInteger(int32_t value, int16_t width);

}  // namespace kavrid
