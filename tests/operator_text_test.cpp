// The operator's texts laid out in a fixed buffer: a line that does not fit
// shortens its shown texts, shares the room among them, keeps the
// program's words whole, and never cuts inside an escape or a character.
// And the one UTF-8 decoder and encoder the rule rests on: what is a
// character and what is not, at every edge of the forms.
#include "text/operator_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/table_rows.h"
#include "text/utf8.h"

namespace kavrid {
namespace {

using kavrid::testing::ByName;
using kavrid::testing::printRow;

// Runs the operator text builder, the number forms and the UTF-8 decoder and encoder through
// tables that name an input and its exact output. Each suite is a case struct, a PrintTo that
// labels a failing row, a fixture and a TEST_P body that reads its row with GetParam(). The
// fitting, number and encoding tests put '#' bytes behind the room they allow and look at them
// afterwards, so a write past the end shows up without a crash. The encoding test also feeds its
// output back to the decoder, which ties the two tables at the end to each other.
struct FitCase {
  const char* name;
  size_t capacity;
  std::vector<std::string> quoted;  // the shown texts, each quoted behind "k: "
  std::string expected;             // the line with " (reason)" at its end
};
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// struct. Without it a failing row would be printed as a dump of raw bytes.
void PrintTo(const FitCase& c, std::ostream* out) {
  printRow(out, c.name)("capacity", c.capacity)("quoted", c.quoted)("expected", c.expected);
}
class Fit : public ::testing::TestWithParam<FitCase> {};
TEST_P(Fit, ShortensTheShownTextsNeverTheWords) {
  const FitCase& c = GetParam();
  // The vector is 16 bytes longer than the capacity passed on below, so a small overrun lands in
  // memory the test owns and replaces the '#' checked at index c.capacity.
  std::vector<char> buffer(c.capacity + 16, '#');
  OperatorText t(buffer.data(), c.capacity);
  t.add("k:");
  // The separating space is added as a word, outside the shown text. For two texts the words
  // therefore take 2 + 2 + 9 = 13 bytes: "k:", two spaces and " (reason)".
  for (const std::string& q : c.quoted) t.add(" ").addQuoted(q);
  t.add(" (reason)");
  size_t n = t.finish();
  // Filling the buffer to its last byte is allowed. TheShortStandsWhole does so: 13 bytes of
  // words, 4 for "ab" in quotes and 47 for the long text make exactly 64.
  EXPECT_LE(n, c.capacity);
  EXPECT_EQ(std::string(buffer.data(), n), c.expected);
  EXPECT_EQ(buffer[c.capacity], '#');  // nothing written beyond the buffer
}
// The quotes and the three dots are paid for from the room of the shown text, 5 bytes for each
// shortened one. NeverInsideAnEscape: 40 - 12 = 28, less 5 is 23, which holds five 4-byte escapes
// and leaves 3 bytes unused. NeverInsideACharacter: 30 - 12 - 5 = 13, so six 2-byte letters and
// one byte unused. EqualSharesForTwoLongTexts: 60 - 13 = 47, 23 for each text, less 5 is 18
// letters.
INSTANTIATE_TEST_SUITE_P(
    Lines, Fit,
    ::testing::Values(
        FitCase{"Fits", 100, {"ab", "c\x1b"}, "k: \"ab\" \"c\\x1b\" (reason)"},
        // 51 bytes of room behind the words' 13: the long text gets what
        // the short one leaves.
        FitCase{"TheShortStandsWhole",
                64,
                {"ab", std::string(60, 'x')},
                "k: \"ab\" \"" + std::string(42, 'x') + "\"... (reason)"},
        FitCase{"NeverInsideAnEscape",
                40,
                {std::string(20, '\x1b')},
                "k: \"\\x1b\\x1b\\x1b\\x1b\\x1b\"... (reason)"},
        FitCase{"NeverInsideACharacter", 30, {"ééééééééééé"}, "k: \"éééééé\"... (reason)"},
        FitCase{
            "EqualSharesForTwoLongTexts",
            60,
            {std::string(40, 'a'), std::string(40, 'b')},
            "k: \"" + std::string(18, 'a') + "\"... \"" + std::string(18, 'b') + "\"... (reason)"}),
    ByName());

// Code page 866 data: its controls escaped whatever the set it is shown in
// (how the letters are shown on POSIX, in the locale's set, the end-to-end
// tests show with their locales); on Windows the letters stand.
#if defined(_WIN32)
#define kCp866Row                                                                    \
  RuleCase {                                                                         \
    "Cp866LettersStand", "\x8f\x9b\xe0\x1b", ShownAs::Cp866Data, "\x8f\x9b\xe0\\x1b" \
  }
#else
// The row is a macro because a preprocessor conditional must not stand among the arguments of
// INSTANTIATE_TEST_SUITE_P. It may name RuleCase before that struct is declared, since it is
// expanded only in the table further down.
#define kCp866Row                                                          \
  RuleCase {                                                               \
    "Cp866ControlsEscaped", "a\x1b\x7f", ShownAs::Cp866Data, "a\\x1b\\x7f" \
  }
#endif

// The one rule, byte by byte.
struct RuleCase {
  const char* name;
  std::string bytes;
  ShownAs as;
  // The expected text as it appears: "\\x1b" in the source is four visible characters that take
  // the place of one ESC byte.
  std::string shown;
};
void PrintTo(const RuleCase& c, std::ostream* out) {
  printRow(out, c.name)("bytes", c.bytes)("as", static_cast<int>(c.as))("shown", c.shown);
}
class Rule : public ::testing::TestWithParam<RuleCase> {};
TEST_P(Rule, EscapesWhatMustNotReachATerminal) {
  const RuleCase& c = GetParam();
  // Far larger than any row's output, so shortening plays no part here and the result shows the
  // escaping alone.
  char buffer[200];
  OperatorText t(buffer, sizeof buffer);
  size_t n = t.addShown(c.bytes, c.as).finish();
  EXPECT_EQ(std::string(buffer, n), c.shown);
  // The length foretold without writing must equal the length written. In C0AndDelete, 4 bytes
  // become 1 + 3 * 4 = 13.
  EXPECT_EQ(shownLength(c.bytes, c.as), c.shown.size());
}
// U+0085 is a C1 control, so both of its bytes are escaped, while U+00A0, just past that range,
// stands. The overlong \xc0\x9b would come out as ESC (0x1B) in a decoder that accepted it, hence
// it is escaped byte by byte. The literals before "a" are split because a C++ hex escape takes in
// every hex digit that follows, and a is one.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Rule,
    ::testing::Values(
        RuleCase{"C0AndDelete", "a\x01\x1f\x7f", ShownAs::SystemText, "a\\x01\\x1f\\x7f"},
        RuleCase{"ARawC1Byte",
                 "\x80\x9f"
                 "a",
                 ShownAs::SystemText,
                 "\\x80\\x9f"
                 "a"},
        RuleCase{"AUtf8C1Character", "\xc2\x85\xc2\xa0", ShownAs::SystemText, "\\xc2\\x85\xc2\xa0"},
        RuleCase{"AnOverlongFormIsNoCharacter", "\xc0\x9b", ShownAs::SystemText, "\\xc0\\x9b"},
        // Bytes that are no UTF-8 text: a byte no character begins with, a
        // lone continuation byte, a character cut short.
        RuleCase{"BytesThatAreNoText", "a\xff\xa0\xe2\x82z", ShownAs::SystemText,
                 "a\\xff\\xa0\\xe2\\x82z"},
        RuleCase{"AByteOrderMarkAnywhere", "a\xef\xbb\xbf", ShownAs::SystemText,
                 "a\\xef\\xbb\\xbf"},
        RuleCase{"TheBackslashStands", "C:\\x1b", ShownAs::SystemText, "C:\\x1b"}, kCp866Row),
    ByName());

// ---- Number forms -----------------------------------------------------------

// Decimal with zeros in front up to a count of digits; hexadecimal, the last
// digits of a 16-bit value.
enum class Form { Decimal, UpperHex, LowerHex };
struct NumberCase {
  const char* name;
  Form form;
  // For the hexadecimal forms only the low 16 bits count, as the test casts the value to uint16_t.
  int64_t value;
  // A minimum for Decimal, where a longer number is written in full, but the exact count for the
  // hexadecimal forms, where higher digits are dropped.
  size_t digits;
  std::string text;
};
class Number : public ::testing::TestWithParam<NumberCase> {};
void PrintTo(const NumberCase& c, std::ostream* out) {
  printRow(out, c.name)("form", static_cast<int>(c.form))("value", c.value)("digits", c.digits)(
      "text", c.text);
}
TEST_P(Number, IsWrittenInItsForm) {
  const NumberCase& c = GetParam();
  // One byte more than the longest decimal form, for the '#' behind it. The row TheLowest needs 20
  // bytes, a sign and 19 digits.
  char out[kLongestDecimal + 1];
  out[kLongestDecimal] = '#';
  if (c.form == Form::Decimal) {
    EXPECT_EQ(std::string(out, decimalForm(c.value, out, c.digits)), c.text);
    char line[40];
    OperatorText t(line, sizeof line);
    // The builder has to write a number in the same form as the free function; "n=" in front shows
    // that it goes on from where the line stands.
    EXPECT_EQ(std::string(line, t.add("n=").addNumber(c.value, c.digits).finish()), "n=" + c.text);
  } else {
    // hexForm gets a digit count but returns no length, so a second '#' directly behind the digits
    // asked for shows whether it wrote more.
    out[c.digits] = '#';
    hexForm(static_cast<uint16_t>(c.value), c.digits,
            c.form == Form::UpperHex ? LetterCase::Upper : LetterCase::Lower, out);
    EXPECT_EQ(std::string(out, c.digits), c.text);
    EXPECT_EQ(out[c.digits], '#');
  }
  EXPECT_EQ(out[kLongestDecimal], '#');  // nothing written beyond the longest form
}
// The count of digits leaves out the sign: -7 with 3 digits is "-007", four characters. INT64_MIN
// is there because its magnitude does not fit in an int64_t, so simply negating it would overflow.
INSTANTIATE_TEST_SUITE_P(
    Forms, Number,
    ::testing::Values(NumberCase{"Zero", Form::Decimal, 0, 1, "0"},
                      NumberCase{"Negative", Form::Decimal, -5, 1, "-5"},
                      NumberCase{"ZerosInFront", Form::Decimal, 7, 3, "007"},
                      NumberCase{"ZerosInFrontOfZero", Form::Decimal, 0, 2, "00"},
                      NumberCase{"MoreDigitsThanAsked", Form::Decimal, 1234, 3, "1234"},
                      NumberCase{"ZerosBehindTheSign", Form::Decimal, -7, 3, "-007"},
                      NumberCase{"TheHighest", Form::Decimal, INT64_MAX, 1, "9223372036854775807"},
                      NumberCase{"TheLowest", Form::Decimal, INT64_MIN, 1, "-9223372036854775808"},
                      NumberCase{"NineteenDigits", Form::Decimal, 12, 19, "0000000000000000012"},
                      NumberCase{"UpperCaseHex", Form::UpperHex, 0xABCD, 4, "ABCD"},
                      NumberCase{"LowerCaseHex", Form::LowerHex, 0xABCD, 4, "abcd"},
                      NumberCase{"HexZerosInFront", Form::UpperHex, 0x17, 4, "0017"},
                      NumberCase{"TheLastTwoHexDigits", Form::LowerHex, 0x1B3F, 2, "3f"},
                      NumberCase{"HexZero", Form::LowerHex, 0, 2, "00"},
                      NumberCase{"TheHighestHex", Form::UpperHex, 0xFFFF, 4, "FFFF"}),
    ByName());

// ---- UTF-8 ------------------------------------------------------------------

struct DecodeCase {
  const char* name;
  std::string bytes;
  utf8::Outcome outcome;
  char32_t code;  // of a Character
  // The bytes the caller may step over: the whole character, 1 for an invalid byte, 0 for a
  // character cut short, where more input may still complete it.
  size_t length;
};
void PrintTo(const DecodeCase& c, std::ostream* out) {
  // The code is printed as a number because C++20 deletes the stream output of char32_t to a
  // narrow stream.
  printRow(out, c.name)("bytes", c.bytes)("outcome", static_cast<int>(c.outcome))(
      "code", static_cast<uint32_t>(c.code))("length", c.length);
}
class Decode : public ::testing::TestWithParam<DecodeCase> {};
TEST_P(Decode, TakesTheFirstCharacter) {
  const DecodeCase& c = GetParam();
  const utf8::Decoded d = utf8::decode(c.bytes);
  EXPECT_EQ(d.outcome, c.outcome);
  EXPECT_EQ(d.length, c.length);
  // The code has a meaning only for a Character; the 0 in the other rows is not compared.
  if (c.outcome == utf8::Outcome::Character) {
    EXPECT_EQ(static_cast<uint32_t>(d.code), static_cast<uint32_t>(c.code));
  }
}
constexpr auto kCharacter = utf8::Outcome::Character;
constexpr auto kIncomplete = utf8::Outcome::Incomplete;
constexpr auto kInvalid = utf8::Outcome::Invalid;
// The rows sit on both sides of each limit: \xe0 needs a second byte from \xa0, \xf0 one from
// \x90, \xed one up to \x9f and \xf4 one up to \x8f. CyrillicBeforeMore: \xd0 gives 0x10, \x96
// gives 0x16, and 0x10 * 64 + 0x16 = 0x416. The same three bytes \xf0\x9f\x98 are Incomplete at
// the end of the input but Invalid before a z. Nul is built by count, since a literal would end at
// its zero byte.
INSTANTIATE_TEST_SUITE_P(
    Forms, Decode,
    ::testing::Values(DecodeCase{"Nul", std::string(1, '\0'), kCharacter, 0, 1},
                      DecodeCase{"AsciiBeforeMore", "az", kCharacter, U'a', 1},
                      DecodeCase{"LastOfOneByte", "\x7f", kCharacter, 0x7F, 1},
                      DecodeCase{"FirstOfTwoBytes", "\xc2\x80", kCharacter, 0x80, 2},
                      DecodeCase{"CyrillicBeforeMore", "\xd0\x96z", kCharacter, 0x416, 2},
                      DecodeCase{"LastOfTwoBytes", "\xdf\xbf", kCharacter, 0x7FF, 2},
                      DecodeCase{"FirstOfThreeBytes", "\xe0\xa0\x80", kCharacter, 0x800, 3},
                      DecodeCase{"BeforeTheSurrogates", "\xed\x9f\xbf", kCharacter, 0xD7FF, 3},
                      DecodeCase{"AfterTheSurrogates", "\xee\x80\x80", kCharacter, 0xE000, 3},
                      DecodeCase{"LastOfThreeBytes", "\xef\xbf\xbf", kCharacter, 0xFFFF, 3},
                      DecodeCase{"FirstOfFourBytes", "\xf0\x90\x80\x80", kCharacter, 0x10000, 4},
                      DecodeCase{"TheLastCodePoint", "\xf4\x8f\xbf\xbf", kCharacter, 0x10FFFF, 4},
                      DecodeCase{"AContinuationByteAlone", "\x80", kInvalid, 0, 1},
                      DecodeCase{"OverlongTwoBytes", "\xc1\xbf", kInvalid, 0, 1},
                      DecodeCase{"OverlongThreeBytes", "\xe0\x9f\xbf", kInvalid, 0, 1},
                      DecodeCase{"OverlongFourBytes", "\xf0\x8f\xbf\xbf", kInvalid, 0, 1},
                      DecodeCase{"ASurrogate", "\xed\xa0\x80", kInvalid, 0, 1},
                      DecodeCase{"BeyondTheLastCodePoint", "\xf4\x90\x80\x80", kInvalid, 0, 1},
                      DecodeCase{"ALeadOfNoCharacter", "\xf5\x80\x80\x80", kInvalid, 0, 1},
                      DecodeCase{"AByteOfNoCharacter", "\xff", kInvalid, 0, 1},
                      DecodeCase{"ContinuationMissing", "\xe2(\xac", kInvalid, 0, 1},
                      DecodeCase{"LastContinuationMissing", "\xf0\x9f\x98z", kInvalid, 0, 1},
                      DecodeCase{"CutAfterItsLead", "\xd0", kIncomplete, 0, 0},
                      DecodeCase{"CutInsideFourBytes", "\xf0\x9f\x98", kIncomplete, 0, 0}),
    ByName());

struct EncodeCase {
  const char* name;
  char32_t code;
  std::string bytes;
};
void PrintTo(const EncodeCase& c, std::ostream* out) {
  printRow(out, c.name)("code", static_cast<uint32_t>(c.code))("bytes", c.bytes);
}
class Encode : public ::testing::TestWithParam<EncodeCase> {};
TEST_P(Encode, WritesTheShortestForm) {
  const EncodeCase& c = GetParam();
  // The five '#' fill the array when kLongest is 4, the length of U+10FFFF in UTF-8; the last of
  // them is the one checked below.
  char out[utf8::kLongest + 1] = {'#', '#', '#', '#', '#'};
  const size_t n = utf8::encode(c.code, out);
  EXPECT_EQ(std::string(out, n), c.bytes);
  EXPECT_EQ(out[utf8::kLongest], '#');  // nothing written beyond the longest form
  // What is written is read back as the same one character.
  const utf8::Decoded d = utf8::decode(std::string_view(out, n));
  EXPECT_EQ(d.outcome, utf8::Outcome::Character);
  EXPECT_EQ(static_cast<uint32_t>(d.code), static_cast<uint32_t>(c.code));
  EXPECT_EQ(d.length, n);
}
// The rows take both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
// 0x10000. ABoxCorner by hand: 0x2554 splits into 0x2, 0x15 and 0x14, which with the marks 0xE0,
// 0x80 and 0x80 give \xe2\x95\x94.
INSTANTIATE_TEST_SUITE_P(
    CodePoints, Encode,
    ::testing::Values(EncodeCase{"LastOfOneByte", 0x7F, "\x7f"},
                      EncodeCase{"FirstOfTwoBytes", 0x80, "\xc2\x80"},
                      EncodeCase{"Cyrillic", 0x416, "\xd0\x96"},
                      EncodeCase{"LastOfTwoBytes", 0x7FF, "\xdf\xbf"},
                      EncodeCase{"FirstOfThreeBytes", 0x800, "\xe0\xa0\x80"},
                      EncodeCase{"ABoxCorner", 0x2554, "\xe2\x95\x94"},
                      EncodeCase{"LastOfThreeBytes", 0xFFFF, "\xef\xbf\xbf"},
                      EncodeCase{"FirstOfFourBytes", 0x10000, "\xf0\x90\x80\x80"},
                      EncodeCase{"TheLastCodePoint", 0x10FFFF, "\xf4\x8f\xbf\xbf"}),
    ByName());

}  // namespace
}  // namespace kavrid
