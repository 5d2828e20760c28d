// The operator's texts laid out in a fixed buffer: a line that does not fit
// shortens its shown texts, shares the room among them, keeps the
// program's words whole, and never cuts inside an escape or a character.
#include "text/operator_text.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/table_rows.h"

namespace kavrid {
namespace {

using kavrid::testing::ByName;
using kavrid::testing::printRow;

struct FitCase {
  const char* name;
  size_t capacity;
  std::vector<std::string> quoted;  // the shown texts, each quoted behind "k: "
  std::string expected;             // the line with " (reason)" at its end
};
void PrintTo(const FitCase& c, std::ostream* out) {
  printRow(out, c.name)("capacity", c.capacity)("quoted", c.quoted)("expected", c.expected);
}
class Fit : public ::testing::TestWithParam<FitCase> {};
TEST_P(Fit, ShortensTheShownTextsNeverTheWords) {
  const FitCase& c = GetParam();
  std::vector<char> buffer(c.capacity + 16, '#');
  OperatorText t(buffer.data(), c.capacity);
  t.add("k:");
  for (const std::string& q : c.quoted) t.add(" ").addQuoted(q);
  t.add(" (reason)");
  size_t n = t.finish();
  EXPECT_LE(n, c.capacity);
  EXPECT_EQ(std::string(buffer.data(), n), c.expected);
  EXPECT_EQ(buffer[c.capacity], '#');  // nothing written beyond the buffer
}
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
  std::string shown;
};
void PrintTo(const RuleCase& c, std::ostream* out) {
  printRow(out, c.name)("bytes", c.bytes)("as", static_cast<int>(c.as))("shown", c.shown);
}
class Rule : public ::testing::TestWithParam<RuleCase> {};
TEST_P(Rule, EscapesWhatMustNotReachATerminal) {
  const RuleCase& c = GetParam();
  char buffer[200];
  OperatorText t(buffer, sizeof buffer);
  size_t n = t.addShown(c.bytes, c.as).finish();
  EXPECT_EQ(std::string(buffer, n), c.shown);
  EXPECT_EQ(shownLength(c.bytes, c.as), c.shown.size());
}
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

}  // namespace
}  // namespace kavrid
