// The settings lines, the splitting of EchoArea lines, the line filter and
// the composed blocks, as tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "conversion/area_block.h"
#include "conversion/area_fields.h"
#include "conversion/run.h"
#include "conversion/settings.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using testing::ByName;
using testing::printRow;

// Lets the tables below hold plain std::string values while the functions under test get the
// BoundedString they take. The view carries its own length, so the tabs, quotes and blanks of a
// case go in as they stand.
BoundedString S(std::string_view v) {
  return BoundedString(v);
}

// One settings file as three lines without their line ends, and the values they must give. The
// rows use designated initialisers, which C++ accepts only in the order of declaration, so a field
// moved here has to move in the rows as well.
struct SettingsCase {
  const char* name;
  // Each line counts by its place: a key is looked for only in its own line, so the three right
  // keys in another order match nothing.
  std::string line1, line2, line3;
  std::string squishPath, msgAreaPath, origin;
};
// GoogleTest finds this overload through the namespace of its argument and uses it to show the
// parameter of a failing row; without it the struct would be printed as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
  printRow(os, c.name)("line1", c.line1)("line2", c.line2)("line3", c.line3)(
      "squishPath", c.squishPath)("msgAreaPath", c.msgAreaPath)("origin", c.origin);
}
class SettingsLines : public ::testing::TestWithParam<SettingsCase> {};
TEST_P(SettingsLines, GiveTheirValues) {
  const auto& c = GetParam();
  // The lines are passed as values, with no settings file on the disk, so a row may hold an empty
  // line or one that fills the whole length.
  Settings s = settingsFromLines(S(c.line1), S(c.line2), S(c.line3));
  EXPECT_EQ(s.squishPath.str(), c.squishPath);
  EXPECT_EQ(s.msgAreaPath.str(), c.msgAreaPath);
  // The origin has a limit of its own: 150 characters behind "ORIGIN=" come back as 100, although
  // that line of 157 characters is well within the 255 of a line read.
  EXPECT_EQ(s.origin.str(), c.origin);
}
// The longest file names fill a line exactly: the 12 characters of "SQUISH_PATH=" or
// "MSGAREA_CTL=" and 243 more make 255. Both names must come back whole, so the origin's limit of
// 100 must not be applied to them.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLines,
    ::testing::Values(SettingsCase{.name = "AllThreeKeys",
                                   .line1 = "SQUISH_PATH=C:\\SQUISH\\SQUISH.CFG",
                                   .line2 = "MSGAREA_CTL=C:\\BBS\\MSGAREA.CTL",
                                   .line3 = "ORIGIN=" + testing::kOrigin,
                                   .squishPath = "C:\\SQUISH\\SQUISH.CFG",
                                   .msgAreaPath = "C:\\BBS\\MSGAREA.CTL",
                                   .origin = testing::kOrigin},
                      // a key in other letter case: line 1 gives its first 12 characters
                      SettingsCase{.name = "KeysInOtherLetterCase",
                                   .line1 = "squish_path=x.cfg",
                                   .line2 = "msgarea_ctl=y",
                                   .line3 = "origin=z",
                                   .squishPath = "squish_path=",
                                   .msgAreaPath = "",
                                   .origin = ""},
                      // a bare short name is used as it is
                      SettingsCase{.name = "BareShortName",
                                   .line1 = "SQUISH.CFG",
                                   .line2 = "MSGAREA_CTL=",
                                   .line3 = "",
                                   .squishPath = "SQUISH.CFG",
                                   .msgAreaPath = "",
                                   .origin = ""},
                      SettingsCase{.name = "BlankBeforeTheEqualsSign",
                                   .line1 = "SQUISH_PATH =a",
                                   .line2 = "MSGAREA_CTL =b",
                                   .line3 = "ORIGIN =c",
                                   .squishPath = "SQUISH_PATH ",
                                   .msgAreaPath = "",
                                   .origin = ""},
                      SettingsCase{.name = "BlankBeforeTheKey",
                                   .line1 = " SQUISH_PATH=a",
                                   .line2 = " MSGAREA_CTL=b",
                                   .line3 = " ORIGIN=c",
                                   .squishPath = " SQUISH_PATH",
                                   .msgAreaPath = "",
                                   .origin = ""},
                      // values keep blanks and quotes; the origin is cut at 100
                      SettingsCase{.name = "ValuesKeepBlanksAndQuotesAndTheOriginIsCutAt100",
                                   .line1 = "SQUISH_PATH= a b ",
                                   .line2 = "MSGAREA_CTL=\"q\"",
                                   .line3 = "ORIGIN=" + std::string(150, 'o'),
                                   .squishPath = " a b ",
                                   .msgAreaPath = "\"q\"",
                                   .origin = std::string(100, 'o')},
                      // file names keep every byte of their line, up to the 255 read
                      SettingsCase{.name = "LongFileNames",
                                   .line1 = "SQUISH_PATH=" + std::string(120, 's'),
                                   .line2 = "MSGAREA_CTL=" + std::string(101, 'm'),
                                   .line3 = "ORIGIN=",
                                   .squishPath = std::string(120, 's'),
                                   .msgAreaPath = std::string(101, 'm'),
                                   .origin = ""},
                      SettingsCase{.name = "FileNamesFillingTheLineRead",
                                   .line1 = "SQUISH_PATH=" + std::string(243, 's'),
                                   .line2 = "MSGAREA_CTL=" + std::string(243, 'm'),
                                   .line3 = "ORIGIN=",
                                   .squishPath = std::string(243, 's'),
                                   .msgAreaPath = std::string(243, 'm'),
                                   .origin = ""},
                      SettingsCase{.name = "EmptyValueAndEmptyLines",
                                   .line1 = "SQUISH_PATH=",
                                   .line2 = "",
                                   .line3 = "",
                                   .squishPath = "",
                                   .msgAreaPath = "",
                                   .origin = ""},
                      // the lines in another order: no key matches
                      SettingsCase{.name = "LinesInAnotherOrder",
                                   .line1 = "ORIGIN=o",
                                   .line2 = "SQUISH_PATH=s",
                                   .line3 = "MSGAREA_CTL=m",
                                   .squishPath = "ORIGIN=o",
                                   .msgAreaPath = "",
                                   .origin = ""}),
    ByName());

struct SplitCase {
  const char* name;
  // The expected fields stand in the order tag, path, description, address, which is also the
  // order in which the AreaFields of the block tests below are filled by position.
  std::string line, tag, path, description, address;
};
void PrintTo(const SplitCase& c, std::ostream* os) {
  printRow(os, c.name)("line", c.line)("tag", c.tag)("path", c.path)("description", c.description)(
      "address", c.address);
}
class SplitAreaLine : public ::testing::TestWithParam<SplitCase> {};
TEST_P(SplitAreaLine, GivesTheFields) {
  const auto& c = GetParam();
  // Called without the second argument, as for a run without --tabs. No line in the two tables of
  // this suite holds a tab, so tabBetweenItems is left to the tab cases further down.
  AreaFields f = splitAreaLine(S(c.line));
  // The first word is passed over and not compared: "EchoAreaX TEST.AREA ..." gives the same tag
  // as "EchoArea TEST.AREA ...". Judging the keyword is the work of filterLine.
  EXPECT_EQ(f.tag.str(), c.tag);
  // The blank behind a word decides what the word is. "EchoArea TAG " gives the tag TAG and an
  // empty path, while "EchoArea TEST.AREA", with no blank behind its second word, gives a path and
  // an empty tag.
  EXPECT_EQ(f.path.str(), c.path);
  // The tag stands in for the description unless "-$" is there and a closed pair of quotes with
  // text in it follows. Quotes without "-$", a quote left open and an empty pair all give the tag;
  // if the tag is empty, so is the description.
  EXPECT_EQ(f.description.str(), c.description);
  // The address runs from behind its "-p" to the end of the line. With a quoted description, a
  // "-p" in front of the quotes is not found, but one inside them is: "Read-p only" followed by
  // -p9:999/1 gives an address that starts at " only" and takes in the closing quote and the real
  // "-p".
  EXPECT_EQ(f.address.str(), c.address);
}
// The same test is instantiated twice, and the prefix is part of the full test name, so a row's
// name has to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, SplitAreaLine,
    ::testing::Values(
        SplitCase{.name = "DescriptionAndAddress",
                  .line = "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "Test area",
                  .address = "9:999/1"},
        SplitCase{.name = "DollarWithoutQuoteGivesTheTagAndTheAddressRunsToTheEnd",
                  .line = "EchoArea TEST.AREA C:\\MAIL\\TEST -$ -p9:999/1 9:999/2",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "TEST.AREA",
                  .address = "9:999/1 9:999/2"},
        SplitCase{.name = "QuoteWithoutDollarIsNoDescription",
                  .line = "EchoArea TEST.AREA C:\\MAIL\\TEST \"Test area\" -p9:999/1",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "TEST.AREA",
                  .address = "9:999/1"},
        SplitCase{.name = "QuotedDescriptionAfterTheAddress",
                  .line = "EchoArea TEST.AREA C:\\MAIL\\TEST -$ -p9:999/1 \"Test area\"",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "Test area",
                  .address = ""},
        SplitCase{.name = "TagAndPathOnly",
                  .line = "EchoArea TEST.AREA C:\\MAIL\\TEST",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "TEST.AREA",
                  .address = ""},
        SplitCase{.name = "OneWordOnlyIsThePath",
                  .line = "EchoArea TEST.AREA",
                  .tag = "",
                  .path = "TEST.AREA",
                  .description = "",
                  .address = ""},
        SplitCase{.name = "RunsOfBlanks",
                  .line = "EchoArea   TEST.AREA   C:\\MAIL\\TEST   -$  \"Test area\"  -p9:999/1",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "Test area",
                  .address = "9:999/1"},
        SplitCase{.name = "MinusPInsideTheDescription",
                  .line = "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Read-p only\" -p9:999/1",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "Read-p only",
                  .address = " only\" -p9:999/1"},
        SplitCase{.name = "LongerKeyword",
                  .line = "EchoAreaX TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1",
                  .tag = "TEST.AREA",
                  .path = "C:\\MAIL\\TEST",
                  .description = "Test area",
                  .address = "9:999/1"}),
    ByName());
// In the row with the cut address the line itself is not too long: 24 characters up to and
// including "-p" and 230 more make 254, below the 255 of a line read. The cut to 200 is therefore
// the address's own limit.
INSTANTIATE_TEST_SUITE_P(EdgeCases, SplitAreaLine,
                         ::testing::Values(SplitCase{.name = "EmptyLine",
                                                     .line = "",
                                                     .tag = "",
                                                     .path = "",
                                                     .description = "",
                                                     .address = ""},
                                           SplitCase{.name = "TagWithATrailingBlank",
                                                     .line = "EchoArea TAG ",
                                                     .tag = "TAG",
                                                     .path = "",
                                                     .description = "TAG",
                                                     .address = ""},
                                           SplitCase{.name = "PathWithTrailingBlanks",
                                                     .line = "EchoArea TAG C:\\P   ",
                                                     .tag = "TAG",
                                                     .path = "C:\\P",
                                                     .description = "TAG",
                                                     .address = ""},
                                           SplitCase{.name = "UnclosedQuote",
                                                     .line = "EchoArea TAG P -$ \"open -p1:2/3",
                                                     .tag = "TAG",
                                                     .path = "P",
                                                     .description = "TAG",
                                                     .address = "1:2/3"},
                                           SplitCase{.name = "EmptyQuotedDescription",
                                                     .line = "EchoArea TAG P -$ \"\" -p1:2/3",
                                                     .tag = "TAG",
                                                     .path = "P",
                                                     .description = "TAG",
                                                     .address = "1:2/3"},
                                           SplitCase{.name = "CapitalPIsNoAddress",
                                                     .line = "EchoArea TAG P -$ \"D\" -P1:2/3",
                                                     .tag = "TAG",
                                                     .path = "P",
                                                     .description = "D",
                                                     .address = ""},
                                           SplitCase{.name = "DescriptionKeepsItsBlanks",
                                                     .line = "EchoArea TAG P -$ \"  both ends  \"",
                                                     .tag = "TAG",
                                                     .path = "P",
                                                     .description = "  both ends  ",
                                                     .address = ""},
                                           SplitCase{.name = "AddressCutAt200",
                                                     .line = "EchoArea TAG P -$ \"D\" -p" +
                                                             std::string(230, 'a'),
                                                     .tag = "TAG",
                                                     .path = "P",
                                                     .description = "D",
                                                     .address = std::string(200, 'a')}),
                         ByName());

// A tab between the items: without --tabs the line gives no block at all;
// with it the tab counts as a blank outside the description's quotes.
struct TabCase {
  const char* name;
  std::string line;
  // The place of the tab decides. It is true when a tab stands in front of the blank that ends the
  // path, or when there is a tab and no such blank: "C:\P", a tab and "-$" at the end of the line
  // give true, but "C:\P", a blank, a tab and "-$" give false.
  bool noBlock;  // without --tabs: all fields empty, tabBetweenItems set
  // A tab between two addresses turns into one blank, and a blank at the end of the line stays, so
  // the mixed row expects "1:2/3 1:2/4 " with its last blank.
  std::string tag, path, description, address;  // with --tabs
};
// Shows only the line and the flag; the fields expected with --tabs appear in the message of
// whichever comparison fails.
void PrintTo(const TabCase& c, std::ostream* os) {
  printRow(os, c.name)("line", c.line)("noBlock", c.noBlock);
}
class SplitTabLine : public ::testing::TestWithParam<TabCase> {};
TEST_P(SplitTabLine, GivesNoBlockOrTheFieldsOfBlanks) {
  const auto& c = GetParam();
  // Each line is split in both ways, first as for a run without --tabs, so one row states what the
  // option changes.
  AreaFields plain = splitAreaLine(S(c.line));
  EXPECT_EQ(plain.tabBetweenItems, c.noBlock);
  if (c.noBlock) {
    // Joining the four texts lets one comparison show that all are empty: a line refused for its
    // tab must not hand on a tag or path that was already found.
    EXPECT_EQ(plain.tag.str() + plain.path.str() + plain.description.str() + plain.address.str(),
              "");
  } else {
    // The same tag and path either way.
    AreaFields blanks = splitAreaLine(S(c.line), Tabs::Blanks);
    // Description and address are left out of this comparison. They lie behind the path, where a
    // tab counts as a blank in only one of the two ways, so they may differ.
    EXPECT_EQ(plain.tag, blanks.tag);
    EXPECT_EQ(plain.path, blanks.path);
  }
  // Runs for the rows of both kinds, so a line that gave no block above must now be split like the
  // same line written with blanks.
  AreaFields f = splitAreaLine(S(c.line), Tabs::Blanks);
  // With tabs taken as blanks there is nothing to report, so the flag stays false even for
  // "EchoArea TAG" with a tab behind it, where the path is empty.
  EXPECT_FALSE(f.tabBetweenItems);
  EXPECT_EQ(f.tag.str(), c.tag);
  EXPECT_EQ(f.path.str(), c.path);
  // Between closed quotes a tab is text: the row with a tab before a, between a and b, and behind
  // b gets all three back, while the tabs on either side of the quotes only separate items.
  EXPECT_EQ(f.description.str(), c.description);
  // Whether a tab in the address becomes a blank depends on closed quotes around it. With a quote
  // that is left open nothing is protected, and the tab between 1:2/3 and 1:2/4 becomes a blank.
  EXPECT_EQ(f.address.str(), c.address);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTabLine,
    ::testing::Values(TabCase{.name = "TabsSeparateEveryItem",
                              .line = "EchoArea\tTAG\tC:\\P",
                              .noBlock = true,
                              .tag = "TAG",
                              .path = "C:\\P",
                              .description = "TAG",
                              .address = ""},
                      TabCase{.name = "TabAndBlanksMixed",
                              .line = "EchoArea \t TAG\t \tC:\\P\t-$ \t\"D\"\t-p1:2/3\t1:2/4 ",
                              .noBlock = true,
                              .tag = "TAG",
                              .path = "C:\\P",
                              .description = "D",
                              .address = "1:2/3 1:2/4 "},
                      TabCase{.name = "TabInTheKeywordsPlace",
                              .line = "EchoArea\tTAG C:\\P -$ \"D\"",
                              .noBlock = true,
                              .tag = "TAG",
                              .path = "C:\\P",
                              .description = "D",
                              .address = ""},
                      TabCase{.name = "TabEndsThePathAndNoBlankFollows",
                              .line = "EchoArea TAG C:\\P\t-$",
                              .noBlock = true,
                              .tag = "TAG",
                              .path = "C:\\P",
                              .description = "TAG",
                              .address = ""},
                      TabCase{.name = "NoPathButATab",
                              .line = "EchoArea TAG\t",
                              .noBlock = true,
                              .tag = "TAG",
                              .path = "",
                              .description = "TAG",
                              .address = ""},
                      TabCase{.name = "TabRightBehindThePathsBlank",
                              .line = "EchoArea TAG C:\\P \t-$ \"D\" -p1:2/3",
                              .noBlock = false,
                              .tag = "TAG",
                              .path = "C:\\P",
                              .description = "D",
                              .address = "1:2/3"},
                      // As a blank there, the tab leaves the quote right behind the path:
                      // the description is the tag.
                      TabCase{.name = "TabInFrontOfTheQuoteIsABlankToo",
                              .line = "EchoArea TAG P \t\"D\" -p1:2/3",
                              .noBlock = false,
                              .tag = "TAG",
                              .path = "P",
                              .description = "TAG",
                              .address = "1:2/3"},
                      TabCase{.name = "TabsInsideTheDescriptionStay",
                              .line = "EchoArea TAG P -$\t\"\ta\tb\t\"\t-p1:2/3",
                              .noBlock = false,
                              .tag = "TAG",
                              .path = "P",
                              .description = "\ta\tb\t",
                              .address = "1:2/3"},
                      // The address begins inside the quotes: there its tab stays.
                      TabCase{.name = "AddressFromInsideTheDescription",
                              .line = "EchoArea TAG P -$ \"R-p\tx\" -p1:2/3\t1:2/4",
                              .noBlock = false,
                              .tag = "TAG",
                              .path = "P",
                              .description = "R-p\tx",
                              .address = "\tx\" -p1:2/3 1:2/4"},
                      TabCase{.name = "UnclosedQuoteKeepsNoTab",
                              .line = "EchoArea TAG P -$ \"open\t-p1:2/3\t1:2/4",
                              .noBlock = false,
                              .tag = "TAG",
                              .path = "P",
                              .description = "TAG",
                              .address = "1:2/3 1:2/4"},
                      TabCase{.name = "QuoteRightBehindThePath",
                              .line = "EchoArea TAG P \"a\tb\"\t-p1:2/3\t1:2/4",
                              .noBlock = false,
                              .tag = "TAG",
                              .path = "P",
                              .description = "TAG",
                              .address = "1:2/3 1:2/4"}),
    ByName());

// These rows are filled by position, without field names, so a new field has to go to the end
// unless the rows are changed with it.
struct FilterCase {
  const char* name;
  std::string line;
  // A kept line comes back unchanged and a dropped one comes back empty, so the result for an
  // empty input line looks the same as that for a dropped line.
  bool kept;
};
void PrintTo(const FilterCase& c, std::ostream* os) {
  printRow(os, c.name)("line", c.line)("kept", c.kept);
}
class FilterLine : public ::testing::TestWithParam<FilterCase> {};
TEST_P(FilterLine, KeepsOnlyEchoAreaLinesWithoutSemicolon) {
  const auto& c = GetParam();
  // Two rules decide: the line begins with "EchoArea" at its first character, in exactly this
  // letter case, and it holds no semicolon anywhere. Quotes give no protection, so "a;b" as a
  // description drops the whole line.
  EXPECT_EQ(filterLine(S(c.line)).str(), c.kept ? c.line : "");
}
// The keyword is compared as a prefix only. "EchoAreaX TAG P" and the bare "EchoArea" pass, while
// "EchoAre", one letter short, does not, and neither does a keyword behind a blank or a tab.
INSTANTIATE_TEST_SUITE_P(Cases, FilterLine,
                         ::testing::Values(FilterCase{"EchoAreaLine", "EchoArea TAG P", true},
                                           FilterCase{"LongerKeyword", "EchoAreaX TAG P", true},
                                           FilterCase{"CommentedOut", "; EchoArea TAG P", false},
                                           FilterCase{"CommentBehind", "EchoArea TAG P ; c", false},
                                           FilterCase{"SemicolonInAQuote", "EchoArea TAG P \"a;b\"",
                                                      false},
                                           FilterCase{"LowerCaseKeyword", "echoarea TAG P", false},
                                           FilterCase{"UpperCaseKeyword", "ECHOAREA TAG P", false},
                                           FilterCase{"LeadingBlank", " EchoArea TAG P", false},
                                           FilterCase{"LeadingTab", "\tEchoArea TAG P", false},
                                           FilterCase{"ShortOfTheKeyword", "EchoAre", false},
                                           FilterCase{"KeywordAlone", "EchoArea", true},
                                           FilterCase{"NetAreaLine", "NetArea NET P", false},
                                           FilterCase{"EmptyLine", "", false}),
                         ByName());

// Gives a block the form it has in MSGAREA.CTL. The composed lines carry no line end of their own,
// so CR LF is put behind each, the last one included.
std::string blockText(const AreaBlock& b) {
  std::string s;
  for (const auto& line : b.lines) s += line.str() + "\r\n";
  return s;
}

TEST(AreaBlock, TheWorkedExampleByteForByte) {
  // The fields come from the splitter and are not written out by hand, so this test ties both
  // steps together: a change in the splitting or in the composing shows up as a difference from
  // the one expected text.
  AreaFields f = splitAreaLine(S(testing::kWorkedLine));
  EXPECT_EQ(blockText(composeAreaBlock(100, f, S("Reader"), S(testing::kOrigin))),
            testing::kWorkedBlock);
}

TEST(AreaBlock, EmptyValuesLeaveTheFixedTextsAlone) {
  // By position: tag, path, description, address. The description repeats the tag, as
  // splitAreaLine gives it for a line that has no description of its own.
  AreaFields f{S("T"), S(""), S("T"), S("")};
  // A negative area number does occur: numbering that passes 32767 goes on from -32768, so the
  // sign has to be written.
  AreaBlock b = composeAreaBlock(-5, f, S(""), S(""));
  EXPECT_EQ(b.lines[0].str(), "MsgArea -5");
  // An empty value does not drop its line. The fixed text stays with its trailing blanks, and the
  // lines behind it keep their indexes.
  EXPECT_EQ(b.lines[1].str(), "    Acs   ");
  EXPECT_EQ(b.lines[3].str(), "    Path  ");
  // The line is made of "    Origin  " with its 12 characters, the address, one blank and the
  // origin, so 13 characters remain when both values are empty.
  EXPECT_EQ(b.lines[6].str(), "    Origin   ");  // empty address and origin: two blanks more
  f.address = S("1:2/3");
  // The blank behind the address is written whether or not an origin follows, so it ends this
  // line.
  EXPECT_EQ(composeAreaBlock(0, f, S(""), S("")).lines[6].str(), "    Origin  1:2/3 ");
  // The same fields are used again, so the address has to be emptied first; otherwise 1:2/3 would
  // stand in front of the origin in the next check.
  f.address = S("");
  // Of the three blanks in front of O, two belong to the fixed text and the third is the separator
  // behind the empty address.
  EXPECT_EQ(composeAreaBlock(0, f, S(""), S("O")).lines[6].str(), "    Origin   O");
}

TEST(AreaBlock, ComposedLinesAreCutAt255) {
  // The path and the description have 250 characters each and would fit into 255 alone; it is the
  // fixed text in front of them that takes their lines over the limit.
  AreaFields f{S("T"), S(std::string(250, 'p')), S(std::string(250, 'd')),
               S(std::string(200, 'a'))};
  AreaBlock b = composeAreaBlock(1, f, S(std::string(250, 'r')), S(std::string(100, 'o')));
  // These are the lines that carry the long values. "    Acs   " has 10 characters, which with 250
  // more would make 260, so the last five are lost. The index is added to the message to tell
  // which line failed.
  for (int i : {1, 2, 3, 6}) EXPECT_EQ(b.lines[i].length(), 255) << i;
  // The cut falls at the end of the finished line: 12 characters of fixed text, 200 of address and
  // the separating blank make 213, which leaves room for 42 of the origin's 100 characters. The
  // address stays whole.
  EXPECT_EQ(b.lines[6].str(), "    Origin  " + std::string(200, 'a') + " " + std::string(42, 'o'));
}

}  // namespace
}  // namespace kavrid
