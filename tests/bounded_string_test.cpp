#include "text/bounded_string.h"

#include <gtest/gtest.h>

#include <string>

#include "text/cp866.h"

namespace kavrid {
namespace {

BoundedString S(std::string_view v) {
  return BoundedString(v);
}

TEST(BoundedString, AssignmentCutsAt255AndKeepsEveryByte) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256);
  BoundedString s(bytes);
  EXPECT_EQ(s.length(), 255);
  EXPECT_EQ(s.view(), std::string_view(bytes).substr(0, 255));
  EXPECT_EQ(s.at(1), 0);  // NUL is an ordinary byte
}

struct SubstringCase {
  const char* s;
  int start, count;
  const char* expected;
};
class Substring : public ::testing::TestWithParam<SubstringCase> {};
TEST_P(Substring, FollowsTheEdgeRules) {
  const auto& c = GetParam();
  EXPECT_EQ(substring(S(c.s), static_cast<int16_t>(c.start), static_cast<int16_t>(c.count)).str(),
            c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Rules, Substring,
    ::testing::Values(SubstringCase{"abcdef", 2, 3, "bcd"}, SubstringCase{"abcdef", 0, 2, "ab"},
                      SubstringCase{"abcdef", -5, 2, "ab"}, SubstringCase{"abcdef", 6, 200, "f"},
                      SubstringCase{"abcdef", 7, 1, ""}, SubstringCase{"abcdef", 2, -1, ""},
                      SubstringCase{"abcdef", 2, 0, ""}, SubstringCase{"", 1, 5, ""}));

struct FindCase {
  const char* pattern;
  const char* s;
  int expected;
};
class Find : public ::testing::TestWithParam<FindCase> {};
TEST_P(Find, GivesTheLeftmostPositionOrZero) {
  const auto& c = GetParam();
  EXPECT_EQ(find(S(c.pattern), S(c.s)), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Rules, Find,
                         ::testing::Values(FindCase{"-p", "a -p1 -p2", 3}, FindCase{"", "abc", 0},
                                           FindCase{"abcd", "abc", 0}, FindCase{"-P", "-p", 0},
                                           FindCase{"abc", "abc", 1}, FindCase{"c", "abc", 3}));

struct RemoveCase {
  const char* s;
  int start, count;
  const char* expected;
};
class RemoveRange : public ::testing::TestWithParam<RemoveCase> {};
TEST_P(RemoveRange, FollowsTheEdgeRules) {
  const auto& c = GetParam();
  BoundedString s = S(c.s);
  removeRange(s, static_cast<int16_t>(c.start), static_cast<int16_t>(c.count));
  EXPECT_EQ(s.str(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Rules, RemoveRange,
    ::testing::Values(RemoveCase{"abcdef", 2, 2, "adef"}, RemoveCase{"abcdef", 1, 0, "abcdef"},
                      RemoveCase{"abcdef", 1, -3, "abcdef"}, RemoveCase{"abcdef", 0, 2, "cdef"},
                      RemoveCase{"abcdef", 7, 2, "abcdef"}, RemoveCase{"abcdef", 256, 2, "abcdef"},
                      RemoveCase{"abcdef", 4, 300, "abc"}, RemoveCase{"abcdef", 5, 10, "abcd"}));

TEST(BoundedString, AppendCutsAt255) {
  BoundedString a(std::string(200, 'a')), b(std::string(200, 'b'));
  BoundedString j = append(a, b);
  EXPECT_EQ(j.length(), 255);
  EXPECT_EQ(j.view(), std::string(200, 'a') + std::string(55, 'b'));
}

TEST(BoundedString, EqualsAndOrder) {
  EXPECT_TRUE(equals(S("EchoArea"), S("EchoArea")));
  EXPECT_FALSE(equals(S("EchoArea"), S("echoarea")));
  EXPECT_FALSE(equals(S("Echo"), S("EchoArea")));
  EXPECT_LT(compare(S("ab"), S("abc")), 0);
  EXPECT_GT(compare(S("\x80"), S("a")), 0);  // bytes compare unsigned
  EXPECT_EQ(compare(S("abc"), S("abc")), 0);
}

struct IntegerCase {
  int32_t value;
  int width;
  const char* expected;
};
class FromInteger : public ::testing::TestWithParam<IntegerCase> {};
TEST_P(FromInteger, WritesDecimalText) {
  const auto& c = GetParam();
  EXPECT_EQ(fromInteger(c.value, static_cast<int16_t>(c.width)).str(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Rules, FromInteger,
                         ::testing::Values(IntegerCase{-5, 0, "-5"}, IntegerCase{0, 0, "0"},
                                           IntegerCase{7, 3, "  7"},
                                           IntegerCase{-32768, 0, "-32768"},
                                           IntegerCase{INT32_MIN, 0, "-2147483648"},
                                           IntegerCase{123, 2, "123"}, IntegerCase{5, -4, "5"}));

TEST(FromInteger, WidthIsCutAt255) {
  EXPECT_EQ(fromInteger(1, 300).length(), 255);
  EXPECT_EQ(fromInteger(1, 300).at(255), '1');
}

TEST(Cp866, ProgramTextsBecomeCodePage866Bytes) {
  constexpr auto text = cp866(u8"Эту ·∙■ ёЁ");
  EXPECT_EQ(std::string(text.view()), "\x9D\xE2\xE3 \xFA\xF9\xFE \xF1\xF0");
  constexpr auto ascii = cp866(u8"MSGAREA.CTL");
  EXPECT_EQ(std::string(ascii.view()), "MSGAREA.CTL");
}

}  // namespace
}  // namespace kavrid
