/*
 * Checks a string type limited to 255 bytes, the functions that cut, search, join, compare and
 * format such strings, and the conversion of UTF-8 literals to code page 866. Positions count from
 * 1, which leaves 0 free to mean "not found". In the table-driven tests a row reaches the test
 * body through GetParam, its texts become bounded strings through S, and the result is compared
 * with the row's expected value. The tests share no changing state, so they can run in any order.
 */
#include "text/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

#include "support/table_rows.h"
#include "text/cp866.h"

namespace kavrid {
namespace {

using testing::ByName;
using testing::printRow;

// A const char* argument becomes a string_view by measuring up to the first NUL, so table texts
// cannot carry NUL bytes.
BoundedString S(std::string_view v) {
  return BoundedString(v);
}

TEST(BoundedString, AssignmentCutsAt255AndKeepsEveryByte) {
  std::string bytes;
  // The 300 bytes run from 0 to 255 and then start again at 0. The cut therefore keeps the values
  // 0 to 254, with the NUL at position 1.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256);
  BoundedString s(bytes);
  EXPECT_EQ(s.length(), 255);
  EXPECT_EQ(s.view(), std::string_view(bytes).substr(0, 255));
  EXPECT_EQ(s.at(1), 0);  // NUL is an ordinary byte
}

struct SubstringCase {
  const char* name;
  const char* s;
  // Plain int keeps the rows free of casts. The test body narrows both to int16_t, so a row's
  // values must fit that range.
  int start, count;
  const char* expected;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// its struct.
void PrintTo(const SubstringCase& c, std::ostream* os) {
  printRow(os, c.name)("s", c.s)("start", c.start)("count", c.count)("expected", c.expected);
}
class Substring : public ::testing::TestWithParam<SubstringCase> {};
TEST_P(Substring, FollowsTheEdgeRules) {
  const auto& c = GetParam();
  EXPECT_EQ(substring(S(c.s), static_cast<int16_t>(c.start), static_cast<int16_t>(c.count)).str(),
            c.expected);
}
// A start below 1 is raised to 1 without shortening the count: start -5 with count 2 still gives
// "ab", not an empty string. The count is then limited by what is left, so start 6 with count 200
// gives the single byte "f".
INSTANTIATE_TEST_SUITE_P(
    Rules, Substring,
    ::testing::Values(
        SubstringCase{.name = "Inside", .s = "abcdef", .start = 2, .count = 3, .expected = "bcd"},
        SubstringCase{.name = "StartZeroCountsAsOne",
                      .s = "abcdef",
                      .start = 0,
                      .count = 2,
                      .expected = "ab"},
        SubstringCase{.name = "NegativeStartCountsAsOne",
                      .s = "abcdef",
                      .start = -5,
                      .count = 2,
                      .expected = "ab"},
        SubstringCase{.name = "CountPastTheEndStopsThere",
                      .s = "abcdef",
                      .start = 6,
                      .count = 200,
                      .expected = "f"},
        SubstringCase{.name = "StartBeyondTheLengthIsEmpty",
                      .s = "abcdef",
                      .start = 7,
                      .count = 1,
                      .expected = ""},
        SubstringCase{
            .name = "NegativeCountIsEmpty", .s = "abcdef", .start = 2, .count = -1, .expected = ""},
        SubstringCase{
            .name = "CountZeroIsEmpty", .s = "abcdef", .start = 2, .count = 0, .expected = ""},
        SubstringCase{.name = "OfTheEmptyString", .s = "", .start = 1, .count = 5, .expected = ""}),
    ByName());

struct FindCase {
  const char* name;
  const char* pattern;
  const char* s;
  int expected;
};
void PrintTo(const FindCase& c, std::ostream* os) {
  printRow(os, c.name)("pattern", c.pattern)("s", c.s)("expected", c.expected);
}
class Find : public ::testing::TestWithParam<FindCase> {};
TEST_P(Find, GivesTheLeftmostPositionOrZero) {
  const auto& c = GetParam();
  // The pattern comes first and the searched text second.
  EXPECT_EQ(find(S(c.pattern), S(c.s)), c.expected);
}
// In "a -p1 -p2" the pattern stands at positions 3 and 7, and 3 must win. An empty pattern gives
// 0, the same as no match, unlike std::string::find, which would find it at the very start.
INSTANTIATE_TEST_SUITE_P(
    Rules, Find,
    ::testing::Values(
        FindCase{.name = "LeftmostOfTwo", .pattern = "-p", .s = "a -p1 -p2", .expected = 3},
        FindCase{.name = "EmptyPatternIsZero", .pattern = "", .s = "abc", .expected = 0},
        FindCase{.name = "LongerPatternIsZero", .pattern = "abcd", .s = "abc", .expected = 0},
        FindCase{.name = "CaseCounts", .pattern = "-P", .s = "-p", .expected = 0},
        FindCase{.name = "WholeString", .pattern = "abc", .s = "abc", .expected = 1},
        FindCase{.name = "LastByte", .pattern = "c", .s = "abc", .expected = 3}),
    ByName());

struct RemoveCase {
  const char* name;
  const char* s;
  int start, count;
  const char* expected;
};
void PrintTo(const RemoveCase& c, std::ostream* os) {
  printRow(os, c.name)("s", c.s)("start", c.start)("count", c.count)("expected", c.expected);
}
class RemoveRange : public ::testing::TestWithParam<RemoveCase> {};
TEST_P(RemoveRange, FollowsTheEdgeRules) {
  const auto& c = GetParam();
  // removeRange changes its argument in place, so the string needs a variable that can be checked
  // afterwards.
  BoundedString s = S(c.s);
  removeRange(s, static_cast<int16_t>(c.start), static_cast<int16_t>(c.count));
  EXPECT_EQ(s.str(), c.expected);
}
// As with substring, start 0 is raised to 1 and the full count still applies, so count 2 leaves
// "cdef". A start of 256 must not wrap to 0 in a byte, as it would then count as 1 and remove
// "ab".
INSTANTIATE_TEST_SUITE_P(
    Rules, RemoveRange,
    ::testing::Values(
        RemoveCase{.name = "Inside", .s = "abcdef", .start = 2, .count = 2, .expected = "adef"},
        RemoveCase{.name = "CountZeroKeepsAll",
                   .s = "abcdef",
                   .start = 1,
                   .count = 0,
                   .expected = "abcdef"},
        RemoveCase{.name = "NegativeCountKeepsAll",
                   .s = "abcdef",
                   .start = 1,
                   .count = -3,
                   .expected = "abcdef"},
        RemoveCase{.name = "StartZeroCountsAsOne",
                   .s = "abcdef",
                   .start = 0,
                   .count = 2,
                   .expected = "cdef"},
        RemoveCase{.name = "StartBeyondTheLengthKeepsAll",
                   .s = "abcdef",
                   .start = 7,
                   .count = 2,
                   .expected = "abcdef"},
        RemoveCase{.name = "StartAbove255KeepsAll",
                   .s = "abcdef",
                   .start = 256,
                   .count = 2,
                   .expected = "abcdef"},
        RemoveCase{.name = "CountAbove255CountsAs255",
                   .s = "abcdef",
                   .start = 4,
                   .count = 300,
                   .expected = "abc"},
        RemoveCase{.name = "CountPastTheEndStopsThere",
                   .s = "abcdef",
                   .start = 5,
                   .count = 10,
                   .expected = "abcd"}),
    ByName());

TEST(BoundedString, AppendCutsAt255) {
  BoundedString a(std::string(200, 'a')), b(std::string(200, 'b'));
  BoundedString j = append(a, b);
  // All 200 bytes of a fit, which leaves room for 255 - 200 = 55 bytes of b.
  EXPECT_EQ(j.length(), 255);
  EXPECT_EQ(j.view(), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(BoundedString, Equals) {
  EXPECT_TRUE(equals(S("EchoArea"), S("EchoArea")));
  EXPECT_FALSE(equals(S("EchoArea"), S("echoarea")));
  // One text is the beginning of the other, so comparing only the shared bytes would wrongly find
  // them equal.
  EXPECT_FALSE(equals(S("Echo"), S("EchoArea")));
}

struct IntegerCase {
  const char* name;
  int32_t value;
  int width;
  const char* expected;
};
void PrintTo(const IntegerCase& c, std::ostream* os) {
  printRow(os, c.name)("value", c.value)("width", c.width)("expected", c.expected);
}
class FromInteger : public ::testing::TestWithParam<IntegerCase> {};
TEST_P(FromInteger, WritesDecimalText) {
  const auto& c = GetParam();
  EXPECT_EQ(fromInteger(c.value, static_cast<int16_t>(c.width)).str(), c.expected);
}
// The width is a minimum: 7 in width 3 gets two blanks, while 123 in width 2 keeps its three
// digits. INT32_MIN has no positive counterpart in 32 bits, so its digits cannot come from a plain
// int32_t negation.
INSTANTIATE_TEST_SUITE_P(
    Rules, FromInteger,
    ::testing::Values(
        IntegerCase{.name = "Negative", .value = -5, .width = 0, .expected = "-5"},
        IntegerCase{.name = "Zero", .value = 0, .width = 0, .expected = "0"},
        IntegerCase{.name = "BlanksUpToTheWidth", .value = 7, .width = 3, .expected = "  7"},
        IntegerCase{.name = "Smallest16Bit", .value = -32768, .width = 0, .expected = "-32768"},
        IntegerCase{
            .name = "Smallest32Bit", .value = INT32_MIN, .width = 0, .expected = "-2147483648"},
        IntegerCase{.name = "WiderThanTheWidth", .value = 123, .width = 2, .expected = "123"},
        IntegerCase{.name = "NegativeWidthIsNone", .value = 5, .width = -4, .expected = "5"}),
    ByName());

TEST(FromInteger, WidthIsCutAt255) {
  EXPECT_EQ(fromInteger(1, 300).length(), 255);
  // The width is cut before the blanks are added, giving 254 blanks and then the digit. Padding to
  // 300 first and cutting afterwards would lose the digit.
  EXPECT_EQ(fromInteger(1, 300).at(255), '1');
}

TEST(Cp866, ProgramTextsBecomeCodePage866Bytes) {
  // constexpr makes the conversion happen at compile time. The 20 UTF-8 bytes become 10, one for
  // each character, and the two similar dots must stay distinct as FA and F9.
  constexpr auto text = cp866(u8"Эту ·∙■ ёЁ");
  EXPECT_EQ(std::string(text.view()), "\x9D\xE2\xE3 \xFA\xF9\xFE \xF1\xF0");
  constexpr auto ascii = cp866(u8"MSGAREA.CTL");
  EXPECT_EQ(std::string(ascii.view()), "MSGAREA.CTL");
}

}  // namespace
}  // namespace kavrid
