// Numbers read from text: the typed answer (readIntegerLine), the value of
// --first and the numbers of MsgArea lines in MSGAREA.CTL, each by its form
// of one reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrid {

// A number's token is the run of bytes above the blank that follows the
// bytes up to 32 (blank, TAB, CR, LF and the other control bytes) in front
// of it, and only its first 32 bytes count: of a longer run the rest is not
// part of the number (32 zeros and then 77 give 0).
inline constexpr size_t kNumberTokenSize = 32;
inline bool inNumberToken(unsigned char b) {
  return b > 32;
}

enum class NumberForm : uint8_t {
  // The typed answer's syntax: an optional "+" or "-", then decimal digits
  // within the 32-bit signed range, or "$" and hexadecimal digits (0 to 9,
  // A to F, a to f) of at most 32 significant bits, taken as a two's
  // complement pattern that a "-" then negates.
  Typed,
  // A number as the program writes it in a block: an optional "-", then
  // decimal digits, as many as stand there. One beyond the 32-bit range
  // counts as the end of that range, so that it stays above (or below)
  // every number a block can carry.
  Whole,
};

// Whether the text is exactly one number of the form; value gets it. A sign
// or "$" alone, an empty text, any other byte, and a typed number out of
// range are none (value is left as it was).
bool readNumber(std::string_view text, NumberForm form, int32_t& value);

// The token of a number given as text: the bytes up to 32 in front of it
// passed over, then at most kNumberTokenSize bytes above 32.
std::string_view numberToken(std::string_view text);

// A number given as text, read as readIntegerLine reads the typed one: its
// token (the rest passed over) in the typed syntax. A malformed one sets
// ioError to 106 (invalid number), the role naming the answer in the stop's
// words, and gives 0.
int32_t integerFromText(std::string_view text, const char* role);

}  // namespace kavrid
