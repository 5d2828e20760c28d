// The report as the operator of a real node reads it, run end to end on a
// terminal with the answers given as options: what needs attention first,
// the expected counted, --verbose, the singular, --report=FILE with its
// dated head and its checks before the first block, and the one rule by
// which every text for the operator shows the bytes of names.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::ByName;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

// A node of some size, as an operator's SQUISH.CFG is: the tosser's other
// lines, areas that MSGAREA.CTL holds already, a tag given twice, new areas
// without an address (seven: five are listed), and one line of each other
// reason.
const std::string kNodeSquish =
    "; Squish configuration of the node\r\n"                             // 1
    "Address 2:5020/9999\r\n"                                            // 2
    "NetArea NETMAIL C:\\MAIL\\NETMAIL\r\n"                              // 3
    "BadArea BAD C:\\MAIL\\BAD\r\n"                                      // 4
    "EchoArea RU.HELD1 C:\\MAIL\\H1 -$ \"Held one\" -p2:5020/1\r\n"      // 5
    "EchoArea RU.HELD2 C:\\MAIL\\H2 -$ \"Held two\" -p2:5020/1\r\n"      // 6
    "EchoArea RU.HELD3 C:\\MAIL\\H3 -$ \"Held three\" -p2:5020/1\r\n"    // 7
    "EchoArea RU.NEW C:\\MAIL\\NEW -$ \"New\" -p2:5020/1\r\n"            // 8
    "EchoArea RU.A1 C:\\MAIL\\A1\r\n"                                    // 9
    "EchoArea RU.A2 C:\\MAIL\\A2\r\n"                                    // 10
    "EchoArea RU.A3 C:\\MAIL\\A3\r\n"                                    // 11
    "EchoArea RU.A4 C:\\MAIL\\A4\r\n"                                    // 12
    "EchoArea RU.A5 C:\\MAIL\\A5\r\n"                                    // 13
    "EchoArea RU.A6 C:\\MAIL\\A6\r\n"                                    // 14
    "EchoArea RU.A7 C:\\MAIL\\A7\r\n"                                    // 15
    "  EchoArea RU.IND C:\\MAIL\\IND\r\n"                                // 16
    "echoarea RU.LOW C:\\MAIL\\LOW\r\n"                                  // 17
    "EchoArea RU.SEMI C:\\MAIL\\SEMI ; off for now\r\n"                  // 18
    "EchoArea RU.NOTAG\r\n"                                              // 19
    "EchoArea ru.new C:\\MAIL\\NEW2 -p2:5020/1\r\n"                      // 20
    "EchoArea RU.CAP C:\\MAIL\\CAP -P2:5020/1\r\n"                       // 21
    "EchoArea RU.TAB\tC:\\MAIL\\TAB -p2:5020/1\r\n"                      // 22
    "EchoArea RU.FLAG C:\\MAIL\\FLAG /p -p2:5020/1 -$ \"Flags\"\r\n"     // 23
    "EchoArea RU.CROSS C:\\MAIL\\X -$ \"Cross-platform\" 2:5020/1\r\n";  // 24

const std::string kNodeSettings =
    "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGN=Misspelt\r\n";

std::string heldBlock(int number, const std::string& tag) {
  return "MsgArea " + std::to_string(number) + "\r\n    Tag   " + tag + "\r\nEnd MsgArea\r\n \r\n";
}
const std::string kNodeHeld =
    heldBlock(1, "RU.HELD1") + heldBlock(2, "RU.HELD2") + heldBlock(3, "RU.HELD3");

// The report of the node's first monthly run, but for its summary.
const std::string kNodeReport =
    "kavrid.cfg:3: no \"ORIGIN=\" key: the origin is empty\n"
    "SQUISH.CFG:16: no block: indented: \"  EchoArea RU.IND C:\\MAIL\\IND\"\n"
    "SQUISH.CFG:17: no block: EchoArea in another letter case: \"echoarea RU.LOW C:\\MAIL\\LOW\"\n"
    "SQUISH.CFG:18: no block: a \";\" in the line: \"EchoArea RU.SEMI C:\\MAIL\\SEMI ; off for "
    "now\"\n"
    "SQUISH.CFG:22: no block: a tab between the items: \"EchoArea RU.TAB\\x09C:\\MAIL\\TAB "
    "-p2:5020/1\"\n"
    "SQUISH.CFG:19: no block: no tag (a tag needs a blank behind it): \"EchoArea RU.NOTAG\"\n"
    "SQUISH.CFG:21: the block of area 12 (\"RU.CAP\") has no address: \"-P\" stands in the "
    "line, but only \"-p\" gives the address\n"
    "SQUISH.CFG:9: the block of area 5 (\"RU.A1\") has no address: no \"-p\" behind the "
    "description\n"
    "SQUISH.CFG:10: the block of area 6 (\"RU.A2\") has no address: no \"-p\" behind the "
    "description\n"
    "SQUISH.CFG:11: the block of area 7 (\"RU.A3\") has no address: no \"-p\" behind the "
    "description\n"
    "SQUISH.CFG:12: the block of area 8 (\"RU.A4\") has no address: no \"-p\" behind the "
    "description\n"
    "SQUISH.CFG:13: the block of area 9 (\"RU.A5\") has no address: no \"-p\" behind the "
    "description\n"
    "kavrid: and 2 more blocks without an address\n"
    "SQUISH.CFG:23: the block of area 13 (\"RU.FLAG\") has no address: the -p stands in front "
    "of the description and is dropped\n"
    "SQUISH.CFG:24: the block of area 14 (\"RU.CROSS\") has the address \"latform\" "
    "2:5020/1\": the address is taken from the description's -p\n"
    "kavrid: 3 areas already in MSGAREA.CTL were passed over\n"
    "kavrid: 1 tag given twice in SQUISH.CFG was passed over\n";

// The undo's words for a run on the held areas.
const std::string kUndo = "from byte " + std::to_string(kNodeHeld.size()) +
                          ": cutting the file to " + std::to_string(kNodeHeld.size()) +
                          " bytes undoes the run\n";
const std::string kNodeSummary =
    "SQUISH.CFG:24: 24 lines read\nMSGAREA.CTL:13: 11 blocks appended, areas 4 to 14, " + kUndo;

// Every line of the node's report has one of these forms, so that an editor
// can follow it.
bool eachLineHasAPlace(const std::string& report) {
  return std::regex_match(report, std::regex("(([^:\n]+:[0-9]+: [^\n]+|kavrid: [^\n]+)\n)*"));
}

class Report : public e2e::RunDirectory {
 protected:
  void SetUp() override {
    prepare(kNodeSquish, kNodeHeld);
    writeFile(dir_ / "kavrid.cfg", kNodeSettings);
  }
  std::string file(const std::string& name) { return readFile(dir_ / name); }

  // A run on the terminal with the answers given; the standard output and
  // error in files. Gives the exit status.
  int run(std::vector<std::string> arguments) {
    SessionOptions o = sessionOptions(KAVRID_BINARY);
    o.arguments = std::move(arguments);
    o.standardOutput = dir_ / "stdout";
    o.standardError = dir_ / "stderr";
    TerminalSession t(o);
    return t.waitForExit().code();
  }
  static std::vector<std::string> monthly(std::vector<std::string> more) {
    std::vector<std::string> a = {"--new-only", "--first=next", "--access=Reader"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
};

TEST_F(Report, PutsWhatNeedsAttentionFirstAndCountsTheExpected) {
  ASSERT_EQ(run(monthly({"--report"})), 0);
  EXPECT_EQ(file("stderr"), kNodeReport + kNodeSummary);
  EXPECT_TRUE(eachLineHasAPlace(file("stderr")));
}

TEST_F(Report, VerboseListsEveryLineOfEveryReason) {
  ASSERT_EQ(run(monthly({"--dry-run", "--report", "--verbose"})), 0);
  const std::string report = file("stderr");
  for (int line = 9; line <= 15; ++line) {
    const std::string at = "SQUISH.CFG:" + std::to_string(line) + ": the block of area ";
    EXPECT_NE(report.find(at), std::string::npos) << line << "\n" << report;
  }
  EXPECT_EQ(report.find("more blocks"), std::string::npos) << report;
  for (const char* held :
       {"SQUISH.CFG:5: no block: the tag \"RU.HELD1\" is already in MSGAREA.CTL:2\n",
        "SQUISH.CFG:7: no block: the tag \"RU.HELD3\" is already in MSGAREA.CTL:10\n",
        "SQUISH.CFG:20: no block: the tag \"ru.new\" stands twice in SQUISH.CFG; the first at "
        "SQUISH.CFG:8\n",
        "kavrid: 3 areas already in MSGAREA.CTL were passed over\n"}) {
    EXPECT_NE(report.find(held), std::string::npos) << held << "\n" << report;
  }
  EXPECT_TRUE(report.ends_with("11 blocks would be appended, areas 4 to 14, from byte " +
                               std::to_string(kNodeHeld.size()) + "\n"))
      << report;
  EXPECT_EQ(file("MSGAREA.CTL"), kNodeHeld);
}

TEST_F(Report, SaysOneInTheSingular) {
  writeFile(dir_ / "SQUISH.CFG", "EchoArea RU.ONE C:\\MAIL\\ONE\r\n");
  writeFile(dir_ / "kavrid.cfg", e2e::kSettings);
  ASSERT_EQ(run({"--report", "--access=R", "--first=5"}), 0);
  EXPECT_EQ(file("stderr"),
            "SQUISH.CFG:1: the block of area 5 (\"RU.ONE\") has no address: no \"-p\" behind the "
            "description\n"
            "SQUISH.CFG:1: 1 line read\n"
            "MSGAREA.CTL:13: 1 block appended, area 5, " +
                kUndo);
}

// The head of a report kept in a file: the local date and time with the
// offset from UTC, and the options.
const std::regex kHead(
    "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} kavrid "
    "--new-only --first=next --access=Reader --report=kavrid\\.log\n");

TEST_F(Report, KeptInAFileGetsADatedBlockForEachRun) {
  // An end mark in the log stays: the report follows the last byte.
  writeFile(dir_ / "kavrid.log", "older\x1A");
  ASSERT_EQ(run(monthly({"--report=kavrid.log"})), 0);
  EXPECT_EQ(file("stderr"), "");
  std::string log = file("kavrid.log");
  ASSERT_TRUE(log.starts_with("older\x1A")) << log;
  std::string first = log.substr(6);
  size_t head = first.find('\n') + 1;
  EXPECT_TRUE(std::regex_match(first.substr(0, head), kHead)) << first;
  EXPECT_EQ(first.substr(head), kNodeReport + kNodeSummary);
  // The next month: nothing new, and the log grows by a block.
  const std::string afterFirst = file("MSGAREA.CTL");
  ASSERT_EQ(run(monthly({"--report=kavrid.log"})), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), afterFirst);
  log = file("kavrid.log");
  ASSERT_TRUE(log.starts_with("older\x1A" + first)) << log;
  std::string second = log.substr(6 + first.size());
  head = second.find('\n') + 1;
  EXPECT_TRUE(std::regex_match(second.substr(0, head), kHead)) << second;
  // RU.NEW is held now, so its second line is as well.
  EXPECT_NE(second.find("kavrid: 15 areas already in MSGAREA.CTL were passed over\n"),
            std::string::npos)
      << second;
  EXPECT_EQ(second.find("given twice"), std::string::npos) << second;
  EXPECT_TRUE(second.ends_with("SQUISH.CFG:24: 24 lines read\nkavrid: no block appended\n"))
      << second;
}

TEST_F(Report, KeptInAFileThatIsMissingMakesIt) {
  ASSERT_EQ(run({"--access=R", "--first=1", "--report=new.log"}), 0);
  const std::string log = file("new.log");
  EXPECT_TRUE(log.ends_with(
      "SQUISH.CFG:24: 24 lines read\nMSGAREA.CTL:13: 15 blocks appended, areas 1 to 15, " + kUndo))
      << log;
}

// A file for the report that the run cannot keep it in: the run stops
// before anything is written, and what the file was stays as it was.
struct KeptCase {
  const char* name;
  std::string file;  // the name given to --report=
  int status;
  std::string words;  // the stop's words
};
void PrintTo(const KeptCase& c, std::ostream* out) {
  printRow(out, c.name)("file", c.file)("status", c.status)("words", c.words);
}
class ReportFile : public Report, public ::testing::WithParamInterface<KeptCase> {};
TEST_P(ReportFile, ThatCannotBeKeptStopsTheRunBeforeAnything) {
  const KeptCase& c = GetParam();
  fs::create_directory(dir_ / "folder");
  const std::string settings = file("kavrid.cfg");
  ASSERT_EQ(run(monthly({"--report=" + c.file})), c.status);
  expectStopLine(file("stdout"), c.status, "0000");
  EXPECT_EQ(file("stderr"), c.words + "\n");
  EXPECT_EQ(file("MSGAREA.CTL"), kNodeHeld);
  EXPECT_EQ(file("SQUISH.CFG"), kNodeSquish);
  EXPECT_EQ(file("kavrid.cfg"), settings);
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(
    Files, ReportFile,
    ::testing::Values(
        KeptCase{"SquishCfg", "SQUISH.CFG", 32,
                 "kavrid: the report \"SQUISH.CFG\": sharing violation (it is SQUISH.CFG)"},
        KeptCase{"MsgAreaCtlByAnotherName", "./MSGAREA.CTL", 32,
                 "kavrid: the report \"./MSGAREA.CTL\": sharing violation (it is MSGAREA.CTL)"},
        KeptCase{"TheSettingsFile", "kavrid.cfg", 32,
                 "kavrid: the report \"kavrid.cfg\": sharing violation (it is the settings "
                 "file)"},
        KeptCase{"TheScratchFile", "temp.kvd", 32,
                 "kavrid: the report \"temp.kvd\": sharing violation (it is the scratch file)"},
        KeptCase{"InAMissingFolder", "nofolder/kavrid.log", 3,
                 "kavrid: the report \"nofolder/kavrid.log\": path not found"},
        KeptCase{"AFolder", "folder", 5, "kavrid: the report \"folder\": access denied"}),
    ByName());

// The same where SQUISH.CFG is the standard input, or MSGAREA.CTL the
// standard output (their names left empty in the settings): the report would
// be appended to the file that the run reads, or among the blocks. The
// program runs under a shell that makes the redirections as an operator
// types them; the stop line goes to the standard output, whatever it is.
struct StreamKeptCase {
  const char* name;
  const char* settings;
  const char* redirection;
  const char* file;         // given to --report=
  const char* standardOut;  // the file that takes the standard output
  const char* words;
};
void PrintTo(const StreamKeptCase& c, std::ostream* out) {
  printRow(out, c.name)("settings", c.settings)("redirection", c.redirection)("file", c.file);
}
class ReportFileOnAStream : public Report, public ::testing::WithParamInterface<StreamKeptCase> {};
TEST_P(ReportFileOnAStream, ThatIsAFileOfTheRunStopsTheRunBeforeAnything) {
  const StreamKeptCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", c.settings);
  const std::string settings = file("kavrid.cfg");
  const std::string kept = file(c.standardOut);
  SessionOptions o = sessionOptions(KAVRID_BINARY);
  o.program = "/bin/sh";
  o.arguments = {
      "-c",          std::string("exec \"$0\" \"$@\" ") + c.redirection + " >>" + c.standardOut,
      KAVRID_BINARY, "--access=Reader",
      "--first=1",   std::string("--report=") + c.file};
  o.standardOutput.reset();
  o.standardError = dir_ / "stderr";
  TerminalSession t(o);
  ASSERT_EQ(t.waitForExit().code(), 32);
  const std::string out = file(c.standardOut);
  ASSERT_TRUE(out.starts_with(kept)) << out;
  expectStopLine(out.substr(kept.size()), 32, "0000");
  EXPECT_EQ(file("stderr"), std::string(c.words) + "\n");
  if (std::string_view(c.standardOut) != "MSGAREA.CTL") {
    EXPECT_EQ(file("MSGAREA.CTL"), kNodeHeld);
  }
  EXPECT_EQ(file("SQUISH.CFG"), kNodeSquish);
  EXPECT_EQ(file("kavrid.cfg"), settings);
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(
    Files, ReportFileOnAStream,
    ::testing::Values(
        StreamKeptCase{"SquishCfgOnTheStandardInput",
                       "SQUISH_PATH=\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=x\r\n", "<SQUISH.CFG",
                       "SQUISH.CFG", "stdout",
                       "kavrid: the report \"SQUISH.CFG\": sharing violation (it is SQUISH.CFG)"},
        StreamKeptCase{"MsgAreaCtlOnTheStandardOutput",
                       "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=\r\nORIGIN=x\r\n", "",
                       "./MSGAREA.CTL", "MSGAREA.CTL",
                       "kavrid: the report \"./MSGAREA.CTL\": sharing violation (it is "
                       "MSGAREA.CTL)"}),
    ByName());

TEST_F(Report, AFailedWriteOfItEndsTheRunAsTheSameFailureDoesElsewhere) {
  // The same device full as MSGAREA.CTL gives the status of a write that
  // fails so.
  writeFile(dir_ / "kavrid.cfg", "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=/dev/full\r\nORIGIN=x\r\n");
  const int elsewhere = run({"--access=R", "--first=1"});
  ASSERT_NE(elsewhere, 0);
  writeFile(dir_ / "kavrid.cfg", e2e::kSettings);
  EXPECT_EQ(run({"--access=R", "--first=1", "--report=/dev/full"}), elsewhere);
  expectStopLine(file("stdout"), elsewhere, "0000");
  EXPECT_TRUE(file("stderr").starts_with("kavrid: the report \"/dev/full\": ")) << file("stderr");
  // The blocks were appended before: the failure is the report's alone.
  EXPECT_EQ(file("MSGAREA.CTL").substr(0, kNodeHeld.size()), kNodeHeld);
  EXPECT_GT(file("MSGAREA.CTL").size(), kNodeHeld.size());
  // A stop's own status stands: the report of a stop that fails to be
  // written changes nothing of it.
  fs::remove(dir_ / "SQUISH.CFG");
  EXPECT_EQ(run({"--access=R", "--first=1", "--report=/dev/full"}), 2);
  EXPECT_EQ(file("stderr"), "kavrid: SQUISH.CFG \"SQUISH.CFG\": file not found\n");
}

// A report kept in a file says why the run stopped, with the stop's line
// and its words, even where the standard error is closed (a cron job's).
TEST_F(Report, KeptInAFileTellsTheStopsCauseAndCode) {
  fs::remove(dir_ / "SQUISH.CFG");
  SessionOptions o = sessionOptions(KAVRID_BINARY);
  o.arguments = {"--access=R", "--first=1", "--report=kavrid.log"};
  o.standardOutput = dir_ / "stdout";
  o.closedDescriptors = {2};
  TerminalSession t(o);
  ASSERT_EQ(t.waitForExit().code(), 2);
  const std::string log = file("kavrid.log");
  const std::string stop = file("stdout");
  ASSERT_TRUE(stop.starts_with("Runtime error 002 at ") && stop.ends_with(".\r\n")) << stop;
  EXPECT_TRUE(log.ends_with(stop.substr(0, stop.size() - 2) +
                            "\nkavrid: SQUISH.CFG \"SQUISH.CFG\": file not found\n"))
      << log;
}

// ---- The node's files as they stand ------------------------------------------

// What the report finds wrong in the node's files, before any block: each
// row a MSGAREA.CTL (and a scratch file left behind or not), and the
// report's lines about them.
struct FindingCase {
  const char* name;
  std::string msgArea;
  bool scratchLeft;
  std::string findings;
};
void PrintTo(const FindingCase& c, std::ostream* out) {
  printRow(out, c.name)("msgArea", c.msgArea)("scratchLeft", c.scratchLeft)("findings", c.findings);
}
class NodeFiles : public Report, public ::testing::WithParamInterface<FindingCase> {};
TEST_P(NodeFiles, AreNamedBeforeAnyReasonWithTheirLines) {
  const FindingCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", e2e::kSettings);
  writeFile(dir_ / "SQUISH.CFG", testing::kWorkedLine + "\r\nEchoArea  IND C:\\I\r\n");
  writeFile(dir_ / "MSGAREA.CTL", c.msgArea);
  const std::string left = "EchoArea CUT C:\\C\r\n";
  if (c.scratchLeft) writeFile(dir_ / "temp.kvd", left);
  ASSERT_EQ(run({"--dry-run", "--report", "--access=R", "--first=100"}), 0);
  size_t lines = 0;
  for (size_t at = c.msgArea.find("\r\n"); at != std::string::npos;
       at = c.msgArea.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(file("stderr"), c.findings +
                                "SQUISH.CFG:2: the block of area 101 (\"IND\") has no address: "
                                "no \"-p\" behind the description\n"
                                "SQUISH.CFG:2: 2 lines read\n"
                                "MSGAREA.CTL:" +
                                std::to_string(lines + 1) +
                                ": 2 blocks would be appended, areas 100 to 101, from byte " +
                                std::to_string(c.msgArea.size()) + "\n");
  EXPECT_EQ(file("MSGAREA.CTL"), c.msgArea);
  // The preview leaves a scratch file it found as it was, and erases its own.
  EXPECT_EQ(fs::exists(dir_ / "temp.kvd"), c.scratchLeft);
  if (c.scratchLeft) {
    EXPECT_EQ(file("temp.kvd"), left);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Findings, NodeFiles,
    ::testing::Values(
        FindingCase{"None", kNodeHeld, false, ""},
        FindingCase{"ATagHeldTwiceInAnotherLetterCase", heldBlock(1, "RU.A") + heldBlock(2, "ru.a"),
                    false,
                    "MSGAREA.CTL:6: the tag \"ru.a\" stands twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:2\n"},
        FindingCase{"ANumberUsedTwice", heldBlock(3, "RU.A") + heldBlock(3, "RU.B"), false,
                    "MSGAREA.CTL:5: the area number 3 is used twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:1\n"},
        FindingCase{"ANumberWithLeadingZerosIsTheSameArea",
                    heldBlock(7, "RU.A") + "MsgArea 007\r\n    Tag   RU.B\r\nEnd MsgArea\r\n",
                    false,
                    "MSGAREA.CTL:5: the area number 7 is used twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:1\n"},
        FindingCase{"ALastBlockCutShort", heldBlock(1, "RU.A") + "MsgArea 2\r\n    Acs   R\r\n",
                    false,
                    "MSGAREA.CTL:5: the last block (area 2) has no \"End MsgArea\": the file "
                    "ends inside it\n"},
        FindingCase{"AScratchFileLeftBehind", kNodeHeld, true,
                    "kavrid: temp.kvd was there at the start: an earlier run did not finish (or "
                    "one is under way), and the last block of MSGAREA.CTL may be cut short\n"},
        FindingCase{"SevenTagsTwiceListFiveAndCountTheRest",
                    heldBlock(1, "A") + heldBlock(2, "A") + heldBlock(3, "A") + heldBlock(4, "A") +
                        heldBlock(5, "A") + heldBlock(6, "A") + heldBlock(7, "A") +
                        heldBlock(8, "A"),
                    false,
                    "MSGAREA.CTL:6: the tag \"A\" stands twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:2\n"
                    "MSGAREA.CTL:10: the tag \"A\" stands twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:2\n"
                    "MSGAREA.CTL:14: the tag \"A\" stands twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:2\n"
                    "MSGAREA.CTL:18: the tag \"A\" stands twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:2\n"
                    "MSGAREA.CTL:22: the tag \"A\" stands twice in MSGAREA.CTL; the first at "
                    "MSGAREA.CTL:2\n"
                    "kavrid: and 2 more lines with a tag that MSGAREA.CTL holds twice\n"}),
    ByName());

// ---- What cannot be seen --------------------------------------------------------

TEST_F(Report, NamesAByteOrderMarkInFrontOfTheFirstKey) {
  writeFile(dir_ / "kavrid.cfg", "\xEF\xBB\xBF" + e2e::kSettings);
  ASSERT_EQ(run({"--report", "--access=R", "--first=1"}), 2);
  EXPECT_EQ(file("stderr"),
            "kavrid.cfg:1: a byte-order mark (\\xef\\xbb\\xbf) stands in front of the "
            "\"SQUISH_PATH=\" key, so the key does not match: the name of SQUISH.CFG is the "
            "line's first 12 characters, \"\\xef\\xbb\\xbfSQUISH_PA\"\n"
            "\\xef\\xbb\\xbfSQUISH_PA:0: 0 lines read before the run stopped\n"
            "kavrid: no block appended before the run stopped\n"
            "kavrid: SQUISH.CFG \"\\xef\\xbb\\xbfSQUISH_PA\": file not found\n");
}

// Lines appended behind an editor's end mark (echo ... >> SQUISH.CFG) are
// never read: the report counts them.
struct EndMarkCase {
  const char* name;
  std::string squish;
  std::string finding;  // the report's line about it, or nothing
};
void PrintTo(const EndMarkCase& c, std::ostream* out) {
  printRow(out, c.name)("squish", c.squish)("finding", c.finding);
}
class SquishEndMark : public Report, public ::testing::WithParamInterface<EndMarkCase> {};
TEST_P(SquishEndMark, IsNamedWithTheBytesBehindIt) {
  const EndMarkCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", e2e::kSettings);
  writeFile(dir_ / "SQUISH.CFG", c.squish);
  ASSERT_EQ(run({"--dry-run", "--report", "--access=R", "--first=100"}), 0);
  EXPECT_EQ(file("stderr"), c.finding +
                                "SQUISH.CFG:1: 1 line read\n"
                                "MSGAREA.CTL:13: 1 block would be appended, area 100, from byte " +
                                std::to_string(kNodeHeld.size()) + "\n");
}
INSTANTIATE_TEST_SUITE_P(
    Files, SquishEndMark,
    ::testing::Values(
        EndMarkCase{"LinesAppendedBehindIt",
                    testing::kWorkedLine + "\r\n\x1A" + "EchoArea LATE C:\\MAIL\\LATE\r\n",
                    "SQUISH.CFG:1: an end mark (byte 26) behind this line ends the data: the 28 "
                    "bytes behind it were not read\n"},
        EndMarkCase{"OneByteBehindIt", testing::kWorkedLine + "\r\n\x1A\n",
                    "SQUISH.CFG:1: an end mark (byte 26) behind this line ends the data: the 1 "
                    "byte behind it was not read\n"},
        EndMarkCase{"AtTheFilesEndItHidesNothing", testing::kWorkedLine + "\r\n\x1A", ""}),
    ByName());

// ---- The address rule where it surprises --------------------------------------

// The "-p" rule stays as it is (the blocks show it); the report names the
// two places where it surprises, and nothing where it gives what is meant.
struct AddressCase {
  const char* name;
  std::string line;
  std::string origin;  // the block's Origin line
  std::string told;    // the report's line about the block, behind "SQUISH.CFG:1: "
};
void PrintTo(const AddressCase& c, std::ostream* out) {
  printRow(out, c.name)("line", c.line)("origin", c.origin)("told", c.told);
}
class AddressRule : public Report, public ::testing::WithParamInterface<AddressCase> {};
TEST_P(AddressRule, IsToldWhereItSurprises) {
  const AddressCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", e2e::kSettings);
  writeFile(dir_ / "SQUISH.CFG", c.line + "\r\n");
  ASSERT_EQ(run({"--dry-run", "--report", "--access=R", "--first=100"}), 0);
  EXPECT_NE(file("stdout").find("\r\n    Origin  " + c.origin + " " + e2e::kOrigin + "\r\n"),
            std::string::npos)
      << file("stdout");
  EXPECT_EQ(file("stderr"), (c.told.empty() ? "" : "SQUISH.CFG:1: " + c.told + "\n") +
                                "SQUISH.CFG:1: 1 line read\n"
                                "MSGAREA.CTL:13: 1 block would be appended, area 100, from byte " +
                                std::to_string(kNodeHeld.size()) + "\n");
}
INSTANTIATE_TEST_SUITE_P(
    Lines, AddressRule,
    ::testing::Values(
        AddressCase{"APInFrontOfTheDescriptionIsDropped",
                    "EchoArea TEST.Y C:\\Y /p -p9:999/4 -$ \"Desc\"", "",
                    "the block of area 100 (\"TEST.Y\") has no address: the -p stands in front "
                    "of the description and is dropped"},
        AddressCase{"APInsideTheDescriptionIsFoundFirst",
                    "EchoArea TEST.X C:\\X -$ \"Cross-platform tips\" 9:999/1",
                    "latform tips\" 9:999/1",
                    "the block of area 100 (\"TEST.X\") has the address \"latform tips\" "
                    "9:999/1\": the address is taken from the description's -p"},
        AddressCase{"WithoutAQuoteTheFlagsPIsFound",
                    "EchoArea TEST.AREA C:\\MAIL\\TEST -$ -p9:999/1 9:999/2", "9:999/1 9:999/2",
                    ""},
        AddressCase{"APBehindTheDescriptionIsMeant",
                    "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Read-only\" -p9:999/1", "9:999/1", ""}),
    ByName());

// ---- Characters ---------------------------------------------------------------

// The data of SQUISH.CFG is code page 866: the report shows it in the
// locale's character set, as the screen does, and escapes what the set
// lacks; a set without a converter refuses no run.
struct CharactersCase {
  const char* name;
  const char* locale;
  std::string shown;  // the tag ПРОБАд (80 to 9F are letters here)
};
void PrintTo(const CharactersCase& c, std::ostream* out) {
  printRow(out, c.name)("locale", c.locale)("shown", c.shown);
}
class Characters : public Report, public ::testing::WithParamInterface<CharactersCase> {};
TEST_P(Characters, OfTheDataAreShownInTheLocalesSet) {
  const CharactersCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", e2e::kSettings);
  writeFile(dir_ / "SQUISH.CFG", " EchoArea \x8F\x90\x8E\x81\x80\xA4 C:\\P\r\n");
  SessionOptions o = sessionOptions(KAVRID_BINARY);
  o.environment = e2e::terminalEnvironment("xterm-256color", c.locale);
  o.arguments = {"--dry-run", "--report", "--access=R", "--first=1"};
  o.standardOutput = dir_ / "stdout";
  o.standardError = dir_ / "stderr";
  TerminalSession t(o);
  ASSERT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("stderr"), "SQUISH.CFG:1: no block: indented: \" EchoArea " + c.shown +
                                " C:\\P\"\n"
                                "SQUISH.CFG:1: 1 line read\nkavrid: no block would be appended\n");
}
INSTANTIATE_TEST_SUITE_P(Locales, Characters,
                         ::testing::Values(CharactersCase{"Utf8", "C.UTF-8", "ПРОБАд"},
                                           CharactersCase{"Koi8ByItsConverter", "ru_XX.KOI8-R",
                                                          "\xF0\xF2\xEF\xE2\xE1\xC4"},
                                           CharactersCase{"AsciiEscapesAboveAscii", "C",
                                                          "\\x8f\\x90\\x8e\\x81\\x80\\xa4"},
                                           CharactersCase{"NoConverterEscapesAndRefusesNothing",
                                                          "ru_XX.NO-SUCH-SET",
                                                          "\\x8f\\x90\\x8e\\x81\\x80\\xa4"}),
                         ByName());

// ---- One rule for the bytes of names ------------------------------------------

struct ShownCase {
  const char* name;
  std::string bytes;  // of a name, or of an argument
  std::string shown;  // as every text shows it; empty: shortened (a long name)
};
void PrintTo(const ShownCase& c, std::ostream* out) {
  printRow(out, c.name)("bytes", c.bytes)("shown", c.shown);
}
class Shown : public Report, public ::testing::WithParamInterface<ShownCase> {
 protected:
  // The text of a line that shows the name, or the pattern of a shortened
  // one: whole escapes, then "..." in place of the rest.
  static std::string expected(const std::string& head, const std::string& tail) {
    return head + GetParam().shown + tail;
  }
  static void expectShortened(const std::string& line, const std::string& head,
                              const std::string& tail) {
    ASSERT_TRUE(line.starts_with(head)) << line;
    ASSERT_TRUE(line.ends_with("..." + tail)) << line;
    std::string middle = line.substr(head.size(), line.size() - head.size() - tail.size() - 3);
    EXPECT_TRUE(std::regex_match(middle, std::regex("\"?(\\\\x1b)+\"?"))) << middle;
  }
};
TEST_P(Shown, TheSameInTheReportTheUsageLineAndTheStopWords) {
  const ShownCase& c = GetParam();
  // The stop's words and the report of a run whose SQUISH.CFG is missing.
  writeFile(dir_ / "kavrid.cfg", "SQUISH_PATH=" + c.bytes + "\r\nMSGAREA_CTL=MSGAREA.CTL\r\n");
  ASSERT_EQ(run({"--report", "--access=R", "--first=1"}), 2);
  const std::string err = file("stderr");
  std::vector<std::string> lines;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    lines.push_back(err.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), 4u) << err;
  const std::string report = lines[1];
  const std::string words = lines[3];
  const std::string reportTail = ":0: 0 lines read before the run stopped";
  const std::string wordsHead = "kavrid: SQUISH.CFG ";
  const std::string wordsTail = ": file not found";
  // The usage line of an unknown argument.
  ASSERT_EQ(run({c.bytes}), 64);
  std::string usage = file("stderr");
  ASSERT_TRUE(usage.ends_with("\n"));
  usage.pop_back();
  const std::string usageHead = "kavrid: unknown argument ";
  const std::string usageTail =
      "; usage: kavrid [--access=TEXT --first=NUMBER|next] [--new-only] [--dry-run] "
      "[--report[=FILE] [--verbose]] [--tabs] [--config=FILE] | --help | --version";
  if (c.shown.empty()) {
    expectShortened(report, "", reportTail);
    expectShortened(words, wordsHead, wordsTail);
    expectShortened(usage, usageHead, usageTail);
    return;
  }
  EXPECT_EQ(report, expected("", reportTail));
  EXPECT_EQ(words, expected(wordsHead + "\"", "\"" + wordsTail));
  EXPECT_EQ(usage, expected(usageHead + "\"", "\"" + usageTail));
}
INSTANTIATE_TEST_SUITE_P(
    Names, Shown,
    ::testing::Values(ShownCase{"C0Controls", "a\x1b[2J\x07z", "a\\x1b[2J\\x07z"},
                      ShownCase{"Delete", "a\x7fz", "a\\x7fz"},
                      ShownCase{"ARawC1Control",
                                "a\x9b"
                                "2Jz",
                                "a\\x9b2Jz"},
                      ShownCase{"AUtf8C1Control",
                                "a\xc2\x9b"
                                "2Jz",
                                "a\\xc2\\x9b2Jz"},
                      ShownCase{"BytesThatAreNoText", "a\xff\xa0z", "a\\xff\\xa0z"},
                      ShownCase{"AByteOrderMark", "\xef\xbb\xbfSQUISH.CFG",
                                "\\xef\\xbb\\xbfSQUISH.CFG"},
                      ShownCase{"Utf8LettersAndTheBackslashStand", "C:\\Сквиш\\é", "C:\\Сквиш\\é"},
                      ShownCase{"ALongNameOfControls", std::string(240, '\x1b'), ""}),
    ByName());

}  // namespace
}  // namespace kavrid
