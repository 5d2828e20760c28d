// What an operator meets on first use, tried on the built program in a
// pseudo-terminal: files with Unix line ends, names of missing folders, of
// folders, and too long for a name; a control file whose last line has no
// line end; the stop's words on the standard error; the arguments --help and
// --version; a terminal whose type is not set.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "stop_cases.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kOldBlock;
using e2e::kSecondPrompt;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::ByName;
using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
namespace stops = kavrid::testing::stops;

// Fixture for the dialogue on a pseudo-terminal. Each test begins with a folder holding one worked
// area in CR LF form and a control file holding kOldBlock; a test that needs another state
// overwrites the files in dir_ before it starts its TerminalSession, since the program reads them
// once it runs.
class FirstUse : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare(kWorkedLine + "\r\n", kOldBlock); }
  // The standard output and error go to files.
  SessionOptions options() {
    // With both streams sent to files, t.output() holds only what the program writes to the
    // terminal itself. That split is what lets later tests expect an empty terminal while
    // stdout.txt or stderr.txt has text.
    SessionOptions o = sessionOptions(KAVRID_BINARY);
    o.standardOutput = dir_ / "stdout.txt";
    o.standardError = dir_ / "stderr.txt";
    return o;
  }
  // Gives both answers, each typed only after its prompt has appeared, so no key arrives before
  // the program asks for it. False means that a prompt never came. The default 100 is the number
  // in kWorkedBlock, so a test that compares with that block must keep it.
  static bool answer(TerminalSession& t, const std::string& number = "100") {
    if (!t.waitForText(kFirstPrompt)) return false;
    t.type("Reader\r");
    if (!t.waitForText(kSecondPrompt)) return false;
    t.type(number + "\r");
    return true;
  }
  // Plays a whole dialogue and gives the exit status. A missing prompt or closing text gives -1,
  // which no normal exit can have, so a caller's comparison with 0 fails instead of passing by
  // chance.
  static int runThrough(TerminalSession& t) {
    if (!answer(t) || !t.waitForText(kClosing)) return -1;
    t.type(" ");
    return t.waitForExit().code();
  }
  // Reads a file of the run's folder as it stands now. For the program's own output, call it after
  // waitForExit, or the text may still be incomplete.
  std::string file(const char* name) { return readFile(dir_ / name); }
  bool exists(const char* name) { return fs::exists(dir_ / name); }
};

// ---- Unix line ends ------------------------------------------------------

TEST_F(FirstUse, FilesWithUnixLineEndsGiveTheirBlocks) {
  // The settings file itself has LF line ends here too, so the names and the origin must come out
  // without a trailing CR or LF for the blocks below to match.
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\nMSGAREA_CTL=MSGAREA.CTL\nORIGIN=" + e2e::kOrigin + "\n");
  // LF lines, a CR LF line among them, and a last line without a line end.
  writeFile(dir_ / "SQUISH.CFG", "; areas\n" + kWorkedLine + "\nEchoArea SECOND C:\\SECOND\r\n" +
                                     "EchoArea THIRD T -p1:2/3");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  // Numbers count up from the typed 100: the worked area has 100, SECOND 101, THIRD 102. THIRD's
  // "-p1:2/3" becomes the address 1:2/3 although no line end follows it; SECOND has no -p and so
  // an empty address.
  EXPECT_EQ(file("MSGAREA.CTL"),
            kOldBlock + kWorkedBlock +
                e2e::block(101, "Reader", "SECOND", "C:\\SECOND", "SECOND", "") +
                e2e::block(102, "Reader", "THIRD", "T", "THIRD", "1:2/3"));
  EXPECT_EQ(file("stdout.txt"), "");
  EXPECT_EQ(file("stderr.txt"), "");
  // A run that reaches its end removes its scratch file; several stops further down leave it
  // behind, so its presence tells how far a run came.
  EXPECT_FALSE(exists("temp.kvd"));
}

// ---- A control file whose last line has no line end ----------------------

struct LastLineCase {
  const char* name;
  std::string before;
  std::string kept;  // what stands in front of the new block
};
void PrintTo(const LastLineCase& c, std::ostream* out) {
  printRow(out, c.name)("before", c.before)("kept", c.kept);
}
// Built on FirstUse, so SetUp has already written a control file when the test body replaces it
// with the case's own text.
class LastLine : public FirstUse, public ::testing::WithParamInterface<LastLineCase> {};
TEST_P(LastLine, IsEndedBeforeTheFirstBlockOnly) {
  writeFile(dir_ / "MSGAREA.CTL", GetParam().before);
  // A dropped line first: MSGAREA.CTL is opened for it without a block.
  writeFile(dir_ / "SQUISH.CFG", "; areas\r\n" + kWorkedLine + "\r\nEchoArea NEXT N\r\n");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  // NEXT's block follows kWorkedBlock directly, which shows that the missing line end is supplied
  // once, before the first block, and not again before the second.
  EXPECT_EQ(file("MSGAREA.CTL"),
            GetParam().kept + kWorkedBlock + e2e::block(101, "Reader", "NEXT", "N", "NEXT", ""));
}
// "End MsgArea\x1A" becomes "End MsgArea\r\n": the end mark goes and CR LF takes its place. A lone
// LF or a lone CR already counts as a line end and gets nothing added, and an empty file has no
// line to end, so its first block starts at byte 0.
INSTANTIATE_TEST_SUITE_P(
    Files, LastLine,
    ::testing::Values(LastLineCase{"WithoutLineEnd", "MsgArea 1\r\nEnd MsgArea",
                                   "MsgArea 1\r\nEnd MsgArea\r\n"},
                      LastLineCase{"WithoutLineEndBeforeAnEndMark", "MsgArea 1\r\nEnd MsgArea\x1A",
                                   "MsgArea 1\r\nEnd MsgArea\r\n"},
                      LastLineCase{"WithCrLf", kOldBlock, kOldBlock},
                      LastLineCase{"WithLf", "End MsgArea\n", "End MsgArea\n"},
                      LastLineCase{"WithCr", "End MsgArea\r", "End MsgArea\r"},
                      LastLineCase{"Empty", "", ""}),
    ByName());

// Neither the comment nor the NetArea line yields a block. The missing line end belongs to the
// first block's writing, not to the opening of the file, so the eleven bytes must stay as they
// are.
TEST_F(FirstUse, AControlFileWithoutLastLineEndStaysAsItIsWhenNoBlockComes) {
  writeFile(dir_ / "MSGAREA.CTL", "End MsgArea");
  writeFile(dir_ / "SQUISH.CFG", "; no areas\r\nNetArea N C:\\N\r\n");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), "End MsgArea");
}

// ---- Stops that name their file --------------------------------------------

class Stop : public FirstUse, public ::testing::WithParamInterface<stops::StopCase> {};
TEST_P(Stop, KeepsItsLineAndNamesTheFileOnTheStandardError) {
  const stops::StopCase& c = GetParam();
  c.prepare(stops::StopFolder(dir_));
  const bool msgAreaCtl = exists("MSGAREA.CTL");
  TerminalSession t(options());
  if (c.number != nullptr) {
    ASSERT_TRUE(answer(t, c.number));
  }
  EXPECT_EQ(t.waitForExit().code(), c.status);
  expectStopLine(file("stdout.txt"), c.status, c.unit);
  EXPECT_EQ(file("stderr.txt"), c.words + "\n");
  EXPECT_EQ(exists("temp.kvd"), c.scratch);
  // MSGAREA.CTL stays as it was, or missing.
  EXPECT_EQ(exists("MSGAREA.CTL"), msgAreaCtl);
  if (msgAreaCtl) {
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  }
  expectModesGivenBack(t);
}
INSTANTIATE_TEST_SUITE_P(Causes, Stop, ::testing::ValuesIn(stops::stopCasesFor(stops::kTerminal)),
                         ByName());

// The README's example of the stop line is the line that a missing
// kavrid.cfg gives, so it cannot go stale when the code moves.
TEST_F(FirstUse, TheReadmesExampleStopLineIsTheOneOfAMissingSettingsFile) {
  // Takes the stop line from between the README's backquotes. Group 1 includes both hex numbers,
  // so a change of code that moves the address also calls for a new example in the README.
  static const std::regex kExample(
      "`(Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.)` for a missing kavrid\\.cfg");
  std::string readme = readFile(KAVRID_README);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(readme, m, kExample)) << "no example stop line in the README";
  fs::remove(dir_ / "kavrid.cfg");
  TerminalSession t(options());
  EXPECT_EQ(t.waitForExit().code(), 2);
  EXPECT_EQ(file("stdout.txt"), m[1].str() + "\r\n");
  expectModesGivenBack(t);
}

// A name of more than 100 characters is used whole.
TEST_F(FirstUse, ANameOfMoreThan100CharactersIsUsedWhole) {
  std::string folder = std::string(60, 'f');
  std::string name = folder + "/" + std::string(60, 'c') + ".CTL";
  fs::create_directory(dir_ / folder);
  writeFile(dir_ / name, kOldBlock);
  writeFile(dir_ / name.substr(0, 100), "");  // the name cut at 100 must stay untouched
  writeFile(dir_ / "kavrid.cfg", testing::settingsNaming("SQUISH.CFG", name));
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(readFile(dir_ / name), kOldBlock + kWorkedBlock);
  EXPECT_EQ(readFile(dir_ / name.substr(0, 100)), "");
}

// A folder named as kavrid.cfg stops at the open, where a missing one stops.
TEST_F(FirstUse, AFolderAsTheSettingsFileStopsAtItsOpen) {
  fs::remove(dir_ / "kavrid.cfg");
  std::string missing, folder;
  {
    // Each session has its own block, so the first is gone before the second starts. Both write to
    // the same stdout.txt, so its text is copied before the next run.
    TerminalSession t(options());
    EXPECT_EQ(t.waitForExit().code(), 2);
    missing = file("stdout.txt");
  }
  fs::create_directory(dir_ / "kavrid.cfg");
  {
    TerminalSession t(options());
    EXPECT_EQ(t.waitForExit().code(), 5);
    folder = file("stdout.txt");
  }
  ASSERT_EQ(missing.size(), folder.size());
  // "Runtime error " has 14 characters and the code three, so position 17 is where " at " and the
  // address begin. Codes 002 and 005 differ, and all behind them must be equal.
  EXPECT_EQ(missing.substr(17), folder.substr(17));  // behind the code: the same check
}

// ---- Arguments -----------------------------------------------------------------

// The usage line that ends every usage error.
const std::string kUsage =
    "usage: kavrid [--access=TEXT --first=NUMBER|next] [--new-only] [--dry-run] "
    "[--report[=FILE] [--verbose]] [--tabs] [--config=FILE] | --help | --version\n";

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string standardOutput;  // its start
  std::string standardError;   // its start
};
void PrintTo(const ArgumentsCase& c, std::ostream* out) {
  printRow(out, c.name)("arguments", c.arguments)("status", c.status)(
      "standardOutput", c.standardOutput)("standardError", c.standardError);
}
class Arguments : public FirstUse, public ::testing::WithParamInterface<ArgumentsCase> {};
TEST_P(Arguments, AreAnsweredBeforeAnythingElseHappens) {
  const ArgumentsCase& c = GetParam();
  SessionOptions o = options();
  o.arguments = c.arguments;
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), c.status);
  std::string out = file("stdout.txt"), err = file("stderr.txt");
  EXPECT_TRUE(out.starts_with(c.standardOutput)) << out;
  EXPECT_EQ(out.empty(), c.standardOutput.empty()) << out;
  EXPECT_TRUE(err.starts_with(c.standardError)) << err;
  if (!err.empty()) {
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  }
  // Neither the terminal nor any file was touched.
  EXPECT_EQ(t.output(), "");
  expectModesGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}
INSTANTIATE_TEST_SUITE_P(
    Lines, Arguments,
    ::testing::Values(
        ArgumentsCase{"Help", {"--help"}, 0, "Usage: kavrid [OPTION]...\n", ""},
        ArgumentsCase{"Version", {"--version"}, 0, "kavrid " KAVRID_VERSION "\n", ""},
        ArgumentsCase{
            "Unknown", {"--quiet"}, 64, "", "kavrid: unknown argument \"--quiet\"; " + kUsage},
        ArgumentsCase{"AFileName",
                      {"SQUISH.CFG"},
                      64,
                      "",
                      "kavrid: unknown argument \"SQUISH.CFG\"; " + kUsage},
        ArgumentsCase{"Empty", {""}, 64, "", "kavrid: unknown argument \"\"; usage: "},
        ArgumentsCase{"TwoArguments",
                      {"--help", "--version"},
                      64,
                      "",
                      "kavrid: too many arguments; " + kUsage}),
    ByName());

TEST_F(FirstUse, TheVersionIsExactlyOneLine) {
  SessionOptions o = options();
  o.arguments = {"--version"};
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("stdout.txt"), "kavrid " KAVRID_VERSION "\n");
}

// ---- A terminal without a type -------------------------------------------------

TEST_F(FirstUse, WithoutTermItSaysThatTermIsNotSet) {
  SessionOptions o = options();
  // The entries have the form NAME=value, so the "TERM=" prefix removes that variable and no
  // longer name such as TERMINFO.
  std::erase_if(o.environment, [](const std::string& e) { return e.starts_with("TERM="); });
  TerminalSession t(o);
  // Status 1 comes without a stop line on the standard output, and the program ends before it asks
  // anything, so nothing is typed here.
  EXPECT_EQ(t.waitForExit().code(), 1);
  EXPECT_EQ(file("stderr.txt"),
            "kavrid: TERM is not set: the terminal's type is needed to hold the dialogue\n");
  EXPECT_EQ(file("stdout.txt"), "");
  EXPECT_EQ(t.output(), "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

}  // namespace
}  // namespace kavrid
