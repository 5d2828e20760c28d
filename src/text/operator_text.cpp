#include "text/operator_text.h"

#include <cstring>

#include "text/system.h"
#include "text/utf8.h"

namespace kavrid {

namespace {

constexpr std::string_view kShortened = "...";

unsigned char byteAt(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

bool isByteOrderMark(std::string_view s) {
  return s.size() >= 3 && byteAt(s, 0) == 0xEF && byteAt(s, 1) == 0xBB && byteAt(s, 2) == 0xBF;
}

size_t escapeAll(std::string_view bytes, char* out) {
  for (size_t i = 0; i < bytes.size(); ++i) escapeByte(byteAt(bytes, i), out + 4 * i);
  return 4 * bytes.size();
}

// How each edition shows code page 866 data: as it stands where the console
// is the PC's own (DOS, the Windows console), in the locale's character set
// elsewhere (sys::cp866ForOperator).
#if defined(KAVRID_DOS) || defined(_WIN32)
constexpr bool kCp866Stands = true;
#else
constexpr bool kCp866Stands = false;
#endif

// The same for the system's own texts: DOS gives its names in code page 866.
#if defined(KAVRID_DOS)
constexpr bool kSystemTextIsCp866 = true;
#else
constexpr bool kSystemTextIsCp866 = false;
#endif

}  // namespace

void escapeByte(unsigned char b, char* out) {
  out[0] = '\\';
  out[1] = 'x';
  hexForm(b, 2, LetterCase::Lower, out + 2);
}

size_t decimalForm(int64_t value, char* out, size_t digits) {
  char reversed[kLongestDecimal];
  size_t n = 0;
  // Worked on as unsigned, so that the lowest value has a magnitude too.
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    reversed[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 || n < digits);
  size_t length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = reversed[--n];
  return length;
}

void hexForm(uint16_t value, size_t digits, LetterCase letters, char* out) {
  const char* set = letters == LetterCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (size_t i = digits; i-- > 0; value = static_cast<uint16_t>(value >> 4))
    out[i] = set[value & 15];
}

size_t showUnit(std::string_view bytes, ShownAs as, char* out, size_t& taken) {
  unsigned char b = byteAt(bytes, 0);
  taken = 1;
  if (isByteOrderMark(bytes)) {
    taken = 3;
    return escapeAll(bytes.substr(0, 3), out);
  }
  if (b < 32 || b == 127) return escapeAll(bytes.substr(0, 1), out);
  const bool cp866 = as == ShownAs::Cp866Data ? kCp866Stands : kSystemTextIsCp866;
  if (b < 128 || cp866) {
    out[0] = static_cast<char>(b);
    return 1;
  }
  if (as == ShownAs::Cp866Data) {
    // In the locale's set, as the screen shows it; escaped where it lacks
    // the character.
    if (size_t n = sys::cp866ForOperator(b, out); n > 0) return n;
    return escapeAll(bytes.substr(0, 1), out);
  }
  const utf8::Decoded character = utf8::decode(bytes);
  if (character.outcome == utf8::Outcome::Character) taken = character.length;
  // A C1 control as a UTF-8 character, or a byte above 127 that is no part
  // of a well-formed character: no text, so shown escaped.
  if (taken == 1 || character.code < 0xA0) {
    return escapeAll(bytes.substr(0, taken), out);
  }
  std::memcpy(out, bytes.data(), taken);
  return taken;
}

size_t shownLength(std::string_view bytes, ShownAs as) {
  size_t length = 0;
  char unit[kLongestShown];
  for (size_t i = 0; i < bytes.size();) {
    size_t taken = 0;
    length += showUnit(bytes.substr(i), as, unit, taken);
    i += taken;
  }
  return length;
}

OperatorText& OperatorText::add(std::string_view words) {
  const size_t room = capacity_ > words_ ? capacity_ - words_ : 0;
  const size_t n = words.size() < room ? words.size() : room;
  if (n != 0) std::memcpy(buffer_ + words_, words.data(), n);  // an empty view may hold no bytes
  words_ += n;
  return *this;
}

OperatorText& OperatorText::addNumber(int64_t value, size_t digits) {
  char form[kLongestDecimal];
  return add(std::string_view(form, decimalForm(value, form, digits)));
}

OperatorText& OperatorText::addShown(std::string_view bytes, ShownAs as) {
  if (pieceCount_ < kPieces) pieces_[pieceCount_++] = {words_, bytes, as, false, true};
  return *this;
}

OperatorText& OperatorText::addQuoted(std::string_view bytes, ShownAs as, bool whole) {
  if (pieceCount_ < kPieces) pieces_[pieceCount_++] = {words_, bytes, as, true, whole};
  return *this;
}

size_t OperatorText::finish() {
  const size_t count = pieceCount_;
  size_t full[kPieces];
  size_t budget[kPieces];
  bool cut[kPieces];
  size_t taken[kPieces];  // the bytes of a piece that are shown
  size_t fullSum = 0;
  for (size_t i = 0; i < count; ++i) {
    cut[i] = !pieces_[i].whole;
    full[i] = shownLength(pieces_[i].bytes, pieces_[i].as) + (pieces_[i].quoted ? 2 : 0) +
              (cut[i] ? kShortened.size() : 0);
    budget[i] = full[i];
    taken[i] = pieces_[i].bytes.size();
    fullSum += full[i];
  }
  const size_t room = capacity_ - words_;
  if (fullSum > room) {
    // The room is shared: a piece that needs less than an equal share is
    // shown whole, the others get equal shares of what is left.
    bool settled[kPieces] = {};
    size_t left = room;
    size_t open = count;
    for (bool changed = true; changed && open > 0;) {
      changed = false;
      const size_t share = left / open;
      for (size_t i = 0; i < count; ++i) {
        if (settled[i] || full[i] > share) continue;
        settled[i] = true;
        left -= full[i];
        --open;
        changed = true;
      }
    }
    const size_t share = open > 0 ? left / open : 0;
    for (size_t i = 0; i < count; ++i) {
      if (settled[i]) continue;
      cut[i] = true;
      const size_t extras = kShortened.size() + (pieces_[i].quoted ? 2 : 0);
      if (share < extras) {
        // Not even its quotes and "..." fit: the piece is left out.
        taken[i] = 0;
        budget[i] = 0;
        continue;
      }
      const size_t limit = share - extras;
      // Whole units only, up to the limit.
      size_t shown = 0;
      size_t at = 0;
      char unit[kLongestShown];
      std::string_view bytes = pieces_[i].bytes;
      while (at < bytes.size()) {
        size_t n = 0;
        size_t length = showUnit(bytes.substr(at), pieces_[i].as, unit, n);
        if (shown + length > limit) break;
        shown += length;
        at += n;
      }
      taken[i] = at;
      budget[i] = shown + extras;
    }
  }
  // Laid out from the end, so that the words move only towards the end.
  size_t total = words_;
  for (size_t i = 0; i < count; ++i) total += budget[i];
  size_t end = total;
  size_t wordsEnd = words_;
  for (size_t k = count; k-- > 0;) {
    const Piece& p = pieces_[k];
    size_t segment = wordsEnd - p.at;
    end -= segment;
    std::memmove(buffer_ + end, buffer_ + p.at, segment);
    end -= budget[k];
    wordsEnd = p.at;
    if (budget[k] == 0) continue;
    char* out = buffer_ + end;
    if (p.quoted) *out++ = '"';
    std::string_view bytes = p.bytes.substr(0, taken[k]);
    for (size_t at = 0; at < bytes.size();) {
      size_t n = 0;
      out += showUnit(bytes.substr(at), p.as, out, n);
      at += n;
    }
    if (p.quoted) *out++ = '"';
    if (cut[k]) {
      std::memcpy(out, kShortened.data(), kShortened.size());
    }
  }
  pieceCount_ = 0;
  words_ = total;
  return total;
}

}  // namespace kavrid
