// The PC's character set on a terminal: the terminal's own character set,
// as the locale names it, each code page 866 byte shown as the same
// character in it, and characters typed on the terminal taken back to code
// page 866 bytes.
//
// The code page 866 side is the program's own table of its characters (the
// one its texts are compiled with), so it needs no converter. A UTF-8 or an
// ASCII terminal is served by hand; only a terminal with another character
// set (KOI8-R, ISO-8859-5, CP866...) goes through iconv, to and from UTF-8.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kavrid {

class CharacterSet {
 public:
  // codeset: the terminal's character set as the locale names it (its
  // codeset, e.g. "UTF-8", "ANSI_X3.4-1968" or "KOI8-R").
  explicit CharacterSet(const char* codeset);
  CharacterSet(const CharacterSet&) = delete;
  CharacterSet& operator=(const CharacterSet&) = delete;
  ~CharacterSet();

  // False when the terminal's character set needs a converter that cannot
  // be had (an unknown name, or the converter modules missing), or is not
  // ASCII-compatible: the terminal's control sequences and keys are ASCII
  // bytes, so a set that does not give every ASCII character as that one
  // byte (UTF-16, UTF-32, EBCDIC, UTF-7) cannot hold the dialogue.
  bool usable() const { return usable_; }
  // Why it is not usable, in words ("no converter for it"); nullptr when it is.
  const char* problem() const;

  // The terminal's bytes for the glyph of a code page 866 byte: bytes 1 to 31
  // and 127 as the PC's own glyphs for them (smileys, card suits, arrows),
  // 0 as a blank; "?" for a glyph the terminal's set lacks.
  const std::string& glyph(unsigned char byte) const { return glyphs_[byte]; }
  // Whether the terminal's set lacks the glyph of a code page 866 byte (its
  // glyph is then "?").
  bool lacks(unsigned char byte) const { return lacks_[byte]; }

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
  enum class Kind { Utf8, Ascii, Converted };
  Kind kind_ = Kind::Ascii;
  bool usable_ = true;
  bool converterFound_ = true;
  std::array<std::string, 256> glyphs_;
  std::array<bool, 256> lacks_{};
  void* toUtf8_ = nullptr;    // iconv, Converted only: terminal -> UTF-8
  void* fromUtf8_ = nullptr;  // iconv, Converted only: UTF-8 -> terminal
};

// The character set that a locale's name gives: the part after its dot (up
// to an "@" modifier), as in "ru_RU.UTF-8" or "ru_RU.koi8r@x"; ASCII when the
// name gives none. For a locale that is named but not installed.
std::string codesetOfLocaleName(std::string_view locale);

// The terminal's character set: the locale's, set from the environment; when
// the locale that the environment names is not installed, the one its name
// gives (the part after the dot of LC_ALL, LC_CTYPE or LANG, whichever rules).
std::string terminalCodeset();

}  // namespace kavrid
