// The program's own texts are code page 866 bytes. They stand in the source
// as readable UTF-8 literals and are turned into CP866 bytes at compile time:
//
//   constexpr auto kTitle = cp866(u8"Дописываем");
//
// A character that code page 866 cannot show, or broken UTF-8, does not
// compile. Data bytes read from files are never converted; this is only for
// the literals of the program.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/utf8.h"

namespace kavrid {

namespace cp866_detail {

// Not constexpr: reaching it in a literal's conversion stops the compile,
// with no exception needed (the DOS build has none).
void textThatCodePage866CannotHold(const char* why);

// The Unicode characters of the CP866 bytes 128 to 255.
inline constexpr char32_t kHigh[128] = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B,
    0x041C, 0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433,
    0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B,
    0x044C, 0x044D, 0x044E, 0x044F, 0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

consteval unsigned char toByte(char32_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  for (int i = 0; i < 128; ++i) {
    if (kHigh[i] == c) return static_cast<unsigned char>(128 + i);
  }
  textThatCodePage866CannotHold("character without a code page 866 byte");
  return 0;
}

}  // namespace cp866_detail

template <size_t N>
struct Cp866Text {
  char bytes[N]{};
  size_t size = 0;
  constexpr std::string_view view() const { return {bytes, size}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
};

template <size_t N>
consteval Cp866Text<N> cp866(const char8_t (&text)[N]) {
  char bytes[N]{};
  for (size_t i = 0; i + 1 < N; ++i) bytes[i] = static_cast<char>(text[i]);
  std::string_view rest(bytes, N - 1);  // the last element is the literal's NUL
  Cp866Text<N> out;
  while (!rest.empty()) {
    const utf8::Decoded c = utf8::decode(rest);
    if (c.outcome != utf8::Outcome::Character)
      cp866_detail::textThatCodePage866CannotHold("broken UTF-8");
    out.bytes[out.size++] = static_cast<char>(cp866_detail::toByte(c.code));
    rest.remove_prefix(c.length);
  }
  return out;
}

}  // namespace kavrid
