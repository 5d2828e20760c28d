// Texts for the operator's eyes: the usage line, the report and the stop's
// words. The bytes of names and data lines are shown under one rule, so that
// none of them can reach a terminal as a control: the C0 controls (0 to 31),
// DEL (127), a byte-order mark (EF BB BF) and the C1 controls of the
// character set the text is shown in are written as "\xhh", in lower case.
// C1 controls are the UTF-8 characters C2 80 to C2 9F. The system's own
// texts (UTF-8 off DOS) show every byte above 127 that is not part of a
// well-formed UTF-8 character (text/utf8.h) escaped too: it is no text; in
// code page 866 all those bytes are letters and stand. Everything else
// stands as it is, the backslash included (DOS names are full of them).
//
// A line is put together in a fixed buffer. When the shown texts do not fit,
// they are shortened, never the program's own words, and a shortened one is
// followed by "...": the line keeps its reason whole. No text is ever cut
// inside an escape or inside a character.
//
// The numbers the program writes have their forms here too, for the
// operator's texts and for fromInteger (an area's number in its block):
// decimal, with zeros in front up to a count of digits where a form asks for
// them (the stop's code, the report's dates), and hexadecimal, in upper case
// for the stop line's location and in lower case in the escapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrid {

// What the bytes of a shown text are.
enum class ShownAs : uint8_t {
  // Bytes as the system gives them (names, arguments, the locale's name):
  // UTF-8 or a byte set of the system; code page 866 on DOS.
  SystemText,
  // Code page 866 data (tags, descriptions, lines of SQUISH.CFG): as it
  // stands on DOS and Windows, in the locale's character set on POSIX.
  Cp866Data,
};

// The shown form of the unit (a character or a byte) at the start of bytes:
// puts at most kLongestShown bytes into out and gives their number; taken
// is the number of bytes of the unit.
inline constexpr size_t kLongestShown = 12;
size_t showUnit(std::string_view bytes, ShownAs as, char* out, size_t& taken);

// The length of the shown form of bytes, whole.
size_t shownLength(std::string_view bytes, ShownAs as);

// The escaped form of one byte, "\xhh" in lower case, into out (4 bytes).
void escapeByte(unsigned char b, char* out);

// The decimal form of value: "-" in front of a negative one, then its
// digits, at least digits of them (7 with 3 gives "007"). Puts it into out,
// kLongestDecimal bytes at the most (digits at most 19), and gives its
// length.
inline constexpr size_t kLongestDecimal = 20;
size_t decimalForm(int64_t value, char* out, size_t digits = 1);

enum class LetterCase : uint8_t { Upper, Lower };
// The last digits hexadecimal digits of value, zeros in front, into out.
void hexForm(uint16_t value, size_t digits, LetterCase letters, char* out);

// A line put together in a buffer that its owner gives. The program's own
// words are taken at once; the shown texts are kept as views (which must
// live until finish) and laid out by finish, shortened where the line would
// not fit otherwise.
class OperatorText {
 public:
  // reserve: bytes kept free at the end (for a line end added later).
  OperatorText(char* buffer, size_t capacity, size_t reserve = 0)
      : buffer_(buffer), capacity_(capacity - reserve) {}

  OperatorText& add(std::string_view words);
  // Its decimal form, at least digits digits (decimalForm).
  OperatorText& addNumber(int64_t value, size_t digits = 1);
  // A text shown under the rule; "..." follows it when it is shortened.
  OperatorText& addShown(std::string_view bytes, ShownAs as = ShownAs::SystemText);
  // The same in double quotes; "..." follows the closing quote when it is
  // shortened, or when the bytes are known to be only the first part of the
  // text (whole false).
  OperatorText& addQuoted(std::string_view bytes, ShownAs as = ShownAs::SystemText,
                          bool whole = true);

  // Lays the line out in the buffer and gives its length; the buffer holds
  // it until the next add. The shown texts are taken in.
  size_t finish();

 private:
  struct Piece {
    size_t at;  // where it stands among the words
    std::string_view bytes;
    ShownAs as;
    bool quoted;
    bool whole;
  };
  static constexpr size_t kPieces = 8;
  char* buffer_;
  size_t capacity_;
  size_t words_ = 0;  // the words' bytes in the buffer, without the pieces
  Piece pieces_[kPieces];
  size_t pieceCount_ = 0;
};

}  // namespace kavrid
