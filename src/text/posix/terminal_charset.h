// The PC's character set on a terminal: each code page 866 byte shown as the
// same character in the terminal's own character set, and characters typed
// on the terminal taken back to code page 866 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavrid {

class CharacterSet {
 public:
  // codeset: the terminal's character set as iconv names it (the locale's
  // codeset, e.g. "UTF-8" or "KOI8-R").
  explicit CharacterSet(const char* codeset);
  CharacterSet(const CharacterSet&) = delete;
  CharacterSet& operator=(const CharacterSet&) = delete;
  ~CharacterSet();

  // The terminal's bytes for the glyph of a code page 866 byte: bytes 1 to 31
  // and 127 as the PC's own glyphs for them (smileys, card suits, arrows),
  // 0 as a blank; "?" for a glyph the terminal's set lacks.
  const std::string& glyph(unsigned char byte) const { return glyphs_[byte]; }

  enum class Outcome { Character, NoCp866, Incomplete, Invalid };
  struct Typed {
    Outcome outcome;
    unsigned char byte;  // the code page 866 byte of a Character
    size_t length;       // the terminal bytes it took (Character, NoCp866, Invalid)
  };
  // Takes the first character of bytes (which holds no control byte at its
  // start): its code page 866 byte, or that it has none, or that more bytes
  // are needed, or that the first byte is no character at all.
  Typed fromTerminal(std::string_view bytes) const;

 private:
  std::array<std::string, 256> glyphs_;
  void* toCp866_;    // iconv: terminal -> CP866
  void* toUnicode_;  // iconv: terminal -> UTF-8, to tell an unknown character
};

}  // namespace kavrid
