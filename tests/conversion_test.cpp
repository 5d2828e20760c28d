// The settings lines, the splitting of EchoArea lines, the line filter and
// the composed blocks, as tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "conversion/area_block.h"
#include "conversion/area_fields.h"
#include "conversion/run.h"
#include "conversion/settings.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

BoundedString S(std::string_view v) {
  return BoundedString(v);
}

struct SettingsCase {
  std::string line1, line2, line3;
  std::string squishPath, msgAreaPath, origin;
};
class SettingsLines : public ::testing::TestWithParam<SettingsCase> {};
TEST_P(SettingsLines, GiveTheirValues) {
  const auto& c = GetParam();
  Settings s = settingsFromLines(S(c.line1), S(c.line2), S(c.line3));
  EXPECT_EQ(s.squishPath.str(), c.squishPath);
  EXPECT_EQ(s.msgAreaPath.str(), c.msgAreaPath);
  EXPECT_EQ(s.origin.str(), c.origin);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLines,
    ::testing::Values(
        SettingsCase{"SQUISH_PATH=C:\\SQUISH\\SQUISH.CFG", "MSGAREA_CTL=C:\\BBS\\MSGAREA.CTL",
                     "ORIGIN=Example Station, Sample Town", "C:\\SQUISH\\SQUISH.CFG",
                     "C:\\BBS\\MSGAREA.CTL", "Example Station, Sample Town"},
        // a key in other letter case: line 1 gives its first 12 characters
        SettingsCase{"squish_path=x.cfg", "msgarea_ctl=y", "origin=z", "squish_path=", "", ""},
        // a bare short name is used as it is
        SettingsCase{"SQUISH.CFG", "MSGAREA_CTL=", "", "SQUISH.CFG", "", ""},
        SettingsCase{"SQUISH_PATH =a", "MSGAREA_CTL =b", "ORIGIN =c", "SQUISH_PATH ", "", ""},
        SettingsCase{" SQUISH_PATH=a", " MSGAREA_CTL=b", " ORIGIN=c", " SQUISH_PATH", "", ""},
        // values keep blanks and quotes; the origin is cut at 100
        SettingsCase{"SQUISH_PATH= a b ", "MSGAREA_CTL=\"q\"", "ORIGIN=" + std::string(150, 'o'),
                     " a b ", "\"q\"", std::string(100, 'o')},
        // file names keep every byte of their line, up to the 255 read
        SettingsCase{"SQUISH_PATH=" + std::string(120, 's'), "MSGAREA_CTL=" + std::string(101, 'm'),
                     "ORIGIN=", std::string(120, 's'), std::string(101, 'm'), ""},
        SettingsCase{"SQUISH_PATH=" + std::string(243, 's'), "MSGAREA_CTL=" + std::string(243, 'm'),
                     "ORIGIN=", std::string(243, 's'), std::string(243, 'm'), ""},
        SettingsCase{"SQUISH_PATH=", "", "", "", "", ""},
        // the lines in another order: no key matches
        SettingsCase{"ORIGIN=o", "SQUISH_PATH=s", "MSGAREA_CTL=m", "ORIGIN=o", "", ""}));

struct SplitCase {
  std::string line, tag, path, description, address;
};
class SplitAreaLine : public ::testing::TestWithParam<SplitCase> {};
TEST_P(SplitAreaLine, GivesTheFields) {
  const auto& c = GetParam();
  AreaFields f = splitAreaLine(S(c.line));
  EXPECT_EQ(f.tag.str(), c.tag);
  EXPECT_EQ(f.path.str(), c.path);
  EXPECT_EQ(f.description.str(), c.description);
  EXPECT_EQ(f.address.str(), c.address);
}
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, SplitAreaLine,
    ::testing::Values(SplitCase{"EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1",
                                "TEST.AREA", "C:\\MAIL\\TEST", "Test area", "9:999/1"},
                      SplitCase{"EchoArea TEST.AREA C:\\MAIL\\TEST -$ -p9:999/1 9:999/2",
                                "TEST.AREA", "C:\\MAIL\\TEST", "TEST.AREA", "9:999/1 9:999/2"},
                      SplitCase{"EchoArea TEST.AREA C:\\MAIL\\TEST \"Test area\" -p9:999/1",
                                "TEST.AREA", "C:\\MAIL\\TEST", "TEST.AREA", "9:999/1"},
                      SplitCase{"EchoArea TEST.AREA C:\\MAIL\\TEST -$ -p9:999/1 \"Test area\"",
                                "TEST.AREA", "C:\\MAIL\\TEST", "Test area", ""},
                      SplitCase{"EchoArea TEST.AREA C:\\MAIL\\TEST", "TEST.AREA", "C:\\MAIL\\TEST",
                                "TEST.AREA", ""},
                      SplitCase{"EchoArea TEST.AREA", "", "TEST.AREA", "", ""},
                      SplitCase{
                          "EchoArea   TEST.AREA   C:\\MAIL\\TEST   -$  \"Test area\"  -p9:999/1",
                          "TEST.AREA", "C:\\MAIL\\TEST", "Test area", "9:999/1"},
                      SplitCase{"EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Read-p only\" -p9:999/1",
                                "TEST.AREA", "C:\\MAIL\\TEST", "Read-p only", " only\" -p9:999/1"},
                      SplitCase{"EchoAreaX TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1",
                                "TEST.AREA", "C:\\MAIL\\TEST", "Test area", "9:999/1"}));
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SplitAreaLine,
    ::testing::Values(SplitCase{"", "", "", "", ""},
                      SplitCase{"EchoArea TAG ", "TAG", "", "TAG", ""},
                      SplitCase{"EchoArea TAG C:\\P   ", "TAG", "C:\\P", "TAG", ""},
                      SplitCase{"EchoArea\tTAG\tC:\\P", "", "EchoArea\tTAG\tC:\\P", "", ""},
                      SplitCase{"EchoArea TAG P -$ \"open -p1:2/3", "TAG", "P", "TAG", "1:2/3"},
                      SplitCase{"EchoArea TAG P -$ \"\" -p1:2/3", "TAG", "P", "TAG", "1:2/3"},
                      SplitCase{"EchoArea TAG P -$ \"D\" -P1:2/3", "TAG", "P", "D", ""},
                      SplitCase{"EchoArea TAG P -$ \"  both ends  \"", "TAG", "P", "  both ends  ",
                                ""},
                      SplitCase{"EchoArea TAG P -$ \"D\" -p" + std::string(230, 'a'), "TAG", "P",
                                "D", std::string(200, 'a')}));

struct FilterCase {
  std::string line;
  bool kept;
};
class FilterLine : public ::testing::TestWithParam<FilterCase> {};
TEST_P(FilterLine, KeepsOnlyEchoAreaLinesWithoutSemicolon) {
  const auto& c = GetParam();
  EXPECT_EQ(filterLine(S(c.line)).str(), c.kept ? c.line : "");
}
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterLine,
    ::testing::Values(FilterCase{"EchoArea TAG P", true}, FilterCase{"EchoAreaX TAG P", true},
                      FilterCase{"; EchoArea TAG P", false},
                      FilterCase{"EchoArea TAG P ; c", false},
                      FilterCase{"EchoArea TAG P \"a;b\"", false},
                      FilterCase{"echoarea TAG P", false}, FilterCase{"ECHOAREA TAG P", false},
                      FilterCase{" EchoArea TAG P", false}, FilterCase{"\tEchoArea TAG P", false},
                      FilterCase{"EchoAre", false}, FilterCase{"EchoArea", true},
                      FilterCase{"NetArea NET P", false}, FilterCase{"", false}));

std::string blockText(const AreaBlock& b) {
  std::string s;
  for (const auto& line : b.lines) s += line.str() + "\r\n";
  return s;
}

TEST(AreaBlock, TheWorkedExampleByteForByte) {
  AreaFields f = splitAreaLine(S(testing::kWorkedLine));
  EXPECT_EQ(blockText(composeAreaBlock(100, f, S("Reader"), S(testing::kWorkedOrigin))),
            testing::kWorkedBlock);
}

TEST(AreaBlock, EmptyValuesLeaveTheFixedTextsAlone) {
  AreaFields f{S("T"), S(""), S("T"), S("")};
  AreaBlock b = composeAreaBlock(-5, f, S(""), S(""));
  EXPECT_EQ(b.lines[0].str(), "MsgArea -5");
  EXPECT_EQ(b.lines[1].str(), "    Acs   ");
  EXPECT_EQ(b.lines[3].str(), "    Path  ");
  EXPECT_EQ(b.lines[6].str(), "    Origin   ");  // empty address and origin: two blanks more
  f.address = S("1:2/3");
  EXPECT_EQ(composeAreaBlock(0, f, S(""), S("")).lines[6].str(), "    Origin  1:2/3 ");
  f.address = S("");
  EXPECT_EQ(composeAreaBlock(0, f, S(""), S("O")).lines[6].str(), "    Origin   O");
}

TEST(AreaBlock, ComposedLinesAreCutAt255) {
  AreaFields f{S("T"), S(std::string(250, 'p')), S(std::string(250, 'd')),
               S(std::string(200, 'a'))};
  AreaBlock b = composeAreaBlock(1, f, S(std::string(250, 'r')), S(std::string(100, 'o')));
  for (int i : {1, 2, 3, 6}) EXPECT_EQ(b.lines[i].length(), 255) << i;
  EXPECT_EQ(b.lines[6].str(), "    Origin  " + std::string(200, 'a') + " " + std::string(42, 'o'));
}

}  // namespace
}  // namespace kavrid
