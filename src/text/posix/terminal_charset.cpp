#include "text/posix/terminal_charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>

#include "text/cp866.h"
#include "text/utf8.h"

namespace kavrid {

namespace {

// The PC's glyphs for the bytes 0 to 31 and 127, which code page tables
// give as control characters; 0 is shown as a blank.
constexpr char32_t kControlGlyphs[32] = {
    U' ',   0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kDeleteGlyph = 0x2302;

// The character that the PC shows for a code page 866 byte.
char32_t codePointOf(unsigned char byte) {
  if (byte < 32) return kControlGlyphs[byte];
  if (byte == 127) return kDeleteGlyph;
  if (byte < 128) return byte;
  return cp866_detail::kHigh[byte - 128];
}

// The code page 866 byte of a character; false when it has none.
bool cp866Of(char32_t c, unsigned char& byte) {
  if (c < 0x80) {
    byte = static_cast<unsigned char>(c);
    return true;
  }
  for (int i = 0; i < 128; ++i) {
    if (cp866_detail::kHigh[i] == c) {
      byte = static_cast<unsigned char>(128 + i);
      return true;
    }
  }
  return false;
}

std::string utf8Of(char32_t c) {
  char bytes[utf8::kLongest];
  return std::string(bytes, utf8::encode(c, bytes));
}

// A character set's name as compared here: letters in lower case and
// digits, nothing else ("UTF-8" and "utf8" alike).
std::string comparable(std::string_view name) {
  std::string out;
  for (char ch : name) {
    if (ch >= 'A' && ch <= 'Z') out += static_cast<char>(ch - 'A' + 'a');
    if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
  }
  return out;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of in; false when iconv refuses any of it.
bool convert(iconv_t cd, std::string_view in, std::string& out, int* error = nullptr) {
  if (cd == kNoConverter) {
    if (error != nullptr) *error = EILSEQ;
    return false;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char buffer[32];
  char* outp = buffer;
  size_t outLeft = sizeof buffer;
  size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  if (r == static_cast<size_t>(-1)) {
    if (error != nullptr) *error = errno;
    return false;
  }
  // A stateful character set may need its closing shift.
  if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == static_cast<size_t>(-1)) {
    if (error != nullptr) *error = errno;
    return false;
  }
  // A conversion that reports irreversible steps has substituted a character.
  if (r != 0) {
    if (error != nullptr) *error = EILSEQ;
    return false;
  }
  out.assign(buffer, sizeof buffer - outLeft);
  return true;
}

// Whether the converter from UTF-8 gives every ASCII character as its own
// one byte.
bool asciiCompatible(iconv_t fromUtf8) {
  for (int c = 0; c < 0x80; ++c) {
    std::string shown;
    if (!convert(fromUtf8, std::string(1, static_cast<char>(c)), shown) || shown.size() != 1 ||
        static_cast<unsigned char>(shown[0]) != c)
      return false;
  }
  return true;
}

}  // namespace

CharacterSet::CharacterSet(const char* codeset) {
  std::string name = comparable(codeset != nullptr ? codeset : "");
  if (name == "utf8") {
    kind_ = Kind::Utf8;
  } else if (name.empty() || name == "ansix341968" || name == "ascii" || name == "usascii") {
    kind_ = Kind::Ascii;
  } else {
    kind_ = Kind::Converted;
    toUtf8_ = iconv_open("UTF-8", codeset);
    fromUtf8_ = iconv_open(codeset, "UTF-8");
    converterFound_ = static_cast<iconv_t>(toUtf8_) != kNoConverter &&
                      static_cast<iconv_t>(fromUtf8_) != kNoConverter;
    usable_ = converterFound_ && asciiCompatible(static_cast<iconv_t>(fromUtf8_));
  }
  for (int b = 0; b < 256; ++b) {
    char32_t c = codePointOf(static_cast<unsigned char>(b));
    std::string shown;
    switch (kind_) {
      case Kind::Utf8:
        shown = utf8Of(c);
        break;
      case Kind::Ascii:
        if (c < 0x80) shown.assign(1, static_cast<char>(c));
        break;
      case Kind::Converted:
        if (usable_ && !convert(static_cast<iconv_t>(fromUtf8_), utf8Of(c), shown)) shown.clear();
        break;
    }
    lacks_[b] = shown.empty();
    glyphs_[b] = shown.empty() ? std::string("?") : shown;
  }
}

const char* CharacterSet::problem() const {
  if (usable_) return nullptr;
  return converterFound_ ? "it is not ASCII-compatible" : "no converter for it";
}

CharacterSet::~CharacterSet() {
  for (void* cd : {toUtf8_, fromUtf8_}) {
    if (cd != nullptr && static_cast<iconv_t>(cd) != kNoConverter)
      iconv_close(static_cast<iconv_t>(cd));
  }
}

CharacterSet::Typed CharacterSet::fromTerminal(std::string_view bytes) const {
  auto typed = [](char32_t c, size_t length) {
    unsigned char byte = 0;
    if (cp866Of(c, byte)) return Typed{Outcome::Character, byte, length};
    return Typed{Outcome::NoCp866, 0, length};
  };
  switch (kind_) {
    case Kind::Utf8: {
      const utf8::Decoded d = utf8::decode(bytes);
      switch (d.outcome) {
        case utf8::Outcome::Character:
          return typed(d.code, d.length);
        case utf8::Outcome::Incomplete:
          return {Outcome::Incomplete, 0, 0};
        case utf8::Outcome::Invalid:
          return {Outcome::Invalid, 0, 1};
      }
      break;
    }
    case Kind::Ascii:
      if (static_cast<unsigned char>(bytes[0]) < 0x80)
        return typed(static_cast<unsigned char>(bytes[0]), 1);
      return {Outcome::Invalid, 0, 1};
    case Kind::Converted:
      break;
  }
  // One character is the shortest start of the bytes that converts whole.
  constexpr size_t kLongestCharacter = 8;
  for (size_t n = 1; n <= bytes.size() && n <= kLongestCharacter; ++n) {
    std::string converted;
    int error = 0;
    if (convert(static_cast<iconv_t>(toUtf8_), bytes.substr(0, n), converted, &error)) {
      if (!converted.empty()) {
        const utf8::Decoded d = utf8::decode(converted);
        if (d.outcome == utf8::Outcome::Character && d.length == converted.size())
          return typed(d.code, n);
      }
      return {Outcome::NoCp866, 0, n};
    }
    if (error == EINVAL) continue;  // the character goes on
    return {Outcome::Invalid, 0, 1};
  }
  if (bytes.size() < kLongestCharacter) return {Outcome::Incomplete, 0, 0};
  return {Outcome::Invalid, 0, 1};
}

std::string codesetOfLocaleName(std::string_view locale) {
  size_t dot = locale.find('.');
  if (dot != std::string_view::npos) {
    std::string_view codeset = locale.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    if (!codeset.empty()) return std::string(codeset);
  }
  return "ANSI_X3.4-1968";
}

std::string terminalCodeset() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) return nl_langinfo(CODESET);
  // The variable that names the locale, in the order of their precedence.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return codesetOfLocaleName(value);
  }
  return nl_langinfo(CODESET);
}

}  // namespace kavrid
