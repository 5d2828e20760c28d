// UTF-8, the system's text off DOS and the form of the program's literals:
// its one decoder and its one encoder.
//
// A character is the shortest form of a code point up to U+10FFFF that is no
// surrogate (U+D800 to U+DFFF). Overlong forms, surrogates, code points
// beyond U+10FFFF, a lead byte no character begins with and a continuation
// byte out of place are no characters. Both work at compile time too (the
// literals of cp866.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrid::utf8 {

enum class Outcome : uint8_t {
  Character,
  // The bytes end inside a character that is whole so far: more are needed.
  Incomplete,
  // The first byte begins no character.
  Invalid,
};

struct Decoded {
  Outcome outcome;
  char32_t code;  // the code point of a Character
  // The bytes of a Character; 1 for Invalid (the byte to pass over); 0 for
  // Incomplete.
  size_t length;
};

// The first character of bytes, which are not empty.
constexpr Decoded decode(std::string_view bytes) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  constexpr Decoded kInvalid{Outcome::Invalid, 0, 1};
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {Outcome::Character, lead, 1};
  size_t length = 0;
  char32_t c = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07u;
  } else {
    return kInvalid;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return {Outcome::Incomplete, 0, 0};
    if ((byte(i) & 0xC0) != 0x80) return kInvalid;
    c = (c << 6) | (byte(i) & 0x3Fu);
  }
  if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF))
    return kInvalid;
  return {Outcome::Character, c, length};
}

// The longest form of a character.
inline constexpr size_t kLongest = 4;

// The form of a code point up to U+10FFFF, into out (kLongest bytes at the
// most); gives its length.
constexpr size_t encode(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  const size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  constexpr unsigned char kLeads[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (size_t i = length; i-- > 1; c >>= 6) out[i] = static_cast<char>(0x80 | (c & 0x3F));
  out[0] = static_cast<char>(kLeads[length] | c);
  return length;
}

}  // namespace kavrid::utf8
