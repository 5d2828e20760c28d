#include "text/posix/terminal_charset.h"

#include <iconv.h>

#include <cerrno>

namespace kavrid {

namespace {

// The PC's glyphs for the bytes 0 to 31 and 127, which the code page tables
// of iconv give as control characters.
constexpr std::string_view kControlGlyphs[32] = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};
constexpr std::string_view kDeleteGlyph = "\u2302";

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

}  // namespace

CharacterSet::CharacterSet(const char* codeset) {
  iconv_t fromCp866 = iconv_open(codeset, "CP866");
  iconv_t fromUtf8 = iconv_open(codeset, "UTF-8");
  toCp866_ = iconv_open("CP866", codeset);
  toUnicode_ = iconv_open("UTF-8", codeset);
  for (int b = 0; b < 256; ++b) {
    std::string shown;
    bool ok;
    if (b < 32) {
      ok = convert(fromUtf8, kControlGlyphs[b], shown);
    } else if (b == 127) {
      ok = convert(fromUtf8, kDeleteGlyph, shown);
    } else if (b < 127) {
      shown.assign(1, static_cast<char>(b));
      ok = true;
    } else {
      char c = static_cast<char>(b);
      ok = convert(fromCp866, std::string_view(&c, 1), shown);
    }
    glyphs_[b] = ok && !shown.empty() ? shown : std::string("?");
  }
  if (fromCp866 != kNoConverter) iconv_close(fromCp866);
  if (fromUtf8 != kNoConverter) iconv_close(fromUtf8);
}

CharacterSet::~CharacterSet() {
  if (static_cast<iconv_t>(toCp866_) != kNoConverter) iconv_close(static_cast<iconv_t>(toCp866_));
  if (static_cast<iconv_t>(toUnicode_) != kNoConverter)
    iconv_close(static_cast<iconv_t>(toUnicode_));
}

CharacterSet::Typed CharacterSet::fromTerminal(std::string_view bytes) const {
  // One character is the shortest start of the bytes that converts whole.
  constexpr size_t kLongestCharacter = 8;
  for (size_t n = 1; n <= bytes.size() && n <= kLongestCharacter; ++n) {
    std::string out;
    int error = 0;
    std::string_view one = bytes.substr(0, n);
    if (convert(static_cast<iconv_t>(toCp866_), one, out, &error)) {
      if (out.size() == 1) return {Outcome::Character, static_cast<unsigned char>(out[0]), n};
      return {Outcome::NoCp866, 0, n};
    }
    if (error == EINVAL) continue;  // the character goes on
    // Refused: a character without a code page 866 byte, or no character.
    std::string unicode;
    int unicodeError = 0;
    if (convert(static_cast<iconv_t>(toUnicode_), one, unicode, &unicodeError))
      return {Outcome::NoCp866, 0, n};
    if (unicodeError == EINVAL) continue;
    return {Outcome::Invalid, 0, 1};
  }
  if (bytes.size() < kLongestCharacter) return {Outcome::Incomplete, 0, 0};
  return {Outcome::Invalid, 0, 1};
}

}  // namespace kavrid
