// EchoArea lines with tabs in them, run end to end on a terminal: a tab in
// front of the blank that ends the path gives no block and takes no number
// in every run, the dialogue's too; a tab behind that blank changes nothing;
// with --tabs a tab outside the description's quotes counts as a blank and
// is written as one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::block;
using e2e::kOldBlock;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::ByName;
using kavrid::testing::kWorkedLine;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;

// A block of the access "Reader", numbered from 100.
struct Area {
  std::string desc, path, tag, address;
};
// The blocks of the row's line (none, or one) and then the worked example's,
// numbered from 100: the number the tab line takes or leaves.
std::string blocks(const std::vector<Area>& areas) {
  std::string text;
  int number = 100;
  for (const Area& a : areas) text += block(number++, "Reader", a.desc, a.path, a.tag, a.address);
  return text + block(number, "Reader", "Test area", "C:\\MAIL\\TEST", "TEST.AREA", "9:999/1");
}

// The line as the report shows it: its tabs escaped.
std::string escaped(const std::string& line) {
  std::string shown;
  for (char c : line) shown += c == '\t' ? std::string("\\x09") : std::string(1, c);
  return shown;
}

struct TabCase {
  const char* name;
  std::string line;
  std::vector<Area> plain;  // the line's block without --tabs: none, or one
  std::vector<Area> tabs;   // with --tabs
};
void PrintTo(const TabCase& c, std::ostream* os) {
  printRow(os, c.name)("line", c.line);
}

class TabLines : public e2e::RunDirectory, public ::testing::WithParamInterface<TabCase> {
 protected:
  void SetUp() override { prepare(GetParam().line + "\r\n" + kWorkedLine + "\r\n", kOldBlock); }
  std::string file(const char* name) { return readFile(dir_ / name); }
  // A run with the answers as options, on the terminal; gives the status.
  int runWith(std::vector<std::string> arguments) {
    SessionOptions o = sessionOptions(KAVRID_BINARY);
    arguments.insert(arguments.end(), {"--access=Reader", "--first=100"});
    o.arguments = arguments;
    o.standardOutput = dir_ / "stdout";
    o.standardError = dir_ / "stderr";
    TerminalSession t(o);
    return t.waitForExit().code();
  }
};

TEST_P(TabLines, TheDialogueGivesTheBlocksOfTheBlankRule) {
  TerminalSession t(sessionOptions(KAVRID_BINARY));
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(e2e::kClosing));
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + blocks(GetParam().plain));
}

TEST_P(TabLines, TheReportNamesALineThatGivesNoBlock) {
  ASSERT_EQ(runWith({"--report"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + blocks(GetParam().plain));
  const std::string named =
      "SQUISH.CFG:1: no block: a tab between the items: \"" + escaped(GetParam().line) + "\"\n";
  EXPECT_EQ(file("stderr").starts_with(named), GetParam().plain.empty()) << file("stderr");
}

TEST_P(TabLines, WithTabsATabOutsideTheQuotesIsABlank) {
  ASSERT_EQ(runWith({"--tabs"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + blocks(GetParam().tabs));
  EXPECT_EQ(file("stderr"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TabLines,
    ::testing::Values(TabCase{.name = "EveryItemTabSeparated",
                              .line = "EchoArea\tTEST.AREA\t/srv/msg/test\t-$ 9:999/1 9:999/2",
                              .plain = {},
                              .tabs = {{"TEST.AREA", "/srv/msg/test", "TEST.AREA", ""}}},
                      TabCase{.name = "TabBetweenTagAndPath",
                              .line = "EchoArea TEST.GENERAL\tC:\\MAIL\\GEN -$ \"G\" -p9:999/1",
                              .plain = {},
                              .tabs = {{"G", "C:\\MAIL\\GEN", "TEST.GENERAL", "9:999/1"}}},
                      TabCase{.name = "TabBehindThePath",
                              .line = "EchoArea TAG C:\\P\t-$ \"D\" -p1:2/3",
                              .plain = {},
                              .tabs = {{"D", "C:\\P", "TAG", "1:2/3"}}},
                      TabCase{.name = "TabBehindAPathWithNoBlankBehindIt",
                              .line = "EchoArea TAG C:\\P\t",
                              .plain = {},
                              .tabs = {{"TAG", "C:\\P", "TAG", ""}}},
                      TabCase{.name = "TabsAmongTheFlagsAndAddresses",
                              .line = "EchoArea TAG C:\\P -$\t\"D\"\t-p1:2/3\t1:2/4",
                              .plain = {{"D", "C:\\P", "TAG", "1:2/3\t1:2/4"}},
                              .tabs = {{"D", "C:\\P", "TAG", "1:2/3 1:2/4"}}},
                      TabCase{.name = "TabInsideTheDescriptionStays",
                              .line = "EchoArea TAG C:\\P -$ \"a\tb\" -p1:2/3",
                              .plain = {{"a\tb", "C:\\P", "TAG", "1:2/3"}},
                              .tabs = {{"a\tb", "C:\\P", "TAG", "1:2/3"}}},
                      TabCase{.name = "TrailingTabBehindTheBlank",
                              .line = "EchoArea TAG C:\\P \t",
                              .plain = {{"TAG", "C:\\P", "TAG", ""}},
                              .tabs = {{"TAG", "C:\\P", "TAG", ""}}}),
    ByName());

}  // namespace
}  // namespace kavrid
