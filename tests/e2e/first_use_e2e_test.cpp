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

class FirstUse : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare(kWorkedLine + "\r\n", kOldBlock); }
  // The standard output and error go to files.
  SessionOptions options() {
    SessionOptions o = sessionOptions(KAVRID_BINARY);
    o.standardOutput = dir_ / "stdout.txt";
    o.standardError = dir_ / "stderr.txt";
    return o;
  }
  static bool answer(TerminalSession& t, const std::string& number = "100") {
    if (!t.waitForText(kFirstPrompt)) return false;
    t.type("Reader\r");
    if (!t.waitForText(kSecondPrompt)) return false;
    t.type(number + "\r");
    return true;
  }
  static int runThrough(TerminalSession& t) {
    if (!answer(t) || !t.waitForText(kClosing)) return -1;
    t.type(" ");
    return t.waitForExit().code();
  }
  std::string file(const char* name) { return readFile(dir_ / name); }
  bool exists(const char* name) { return fs::exists(dir_ / name); }
};

// ---- Unix line ends ------------------------------------------------------

TEST_F(FirstUse, FilesWithUnixLineEndsGiveTheirBlocks) {
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\nMSGAREA_CTL=MSGAREA.CTL\nORIGIN=" + e2e::kOrigin + "\n");
  // LF lines, a CR LF line among them, and a last line without a line end.
  writeFile(dir_ / "SQUISH.CFG", "; areas\n" + kWorkedLine + "\nEchoArea SECOND C:\\SECOND\r\n" +
                                     "EchoArea THIRD T -p1:2/3");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(file("MSGAREA.CTL"),
            kOldBlock + kWorkedBlock +
                e2e::block(101, "Reader", "SECOND", "C:\\SECOND", "SECOND", "") +
                e2e::block(102, "Reader", "THIRD", "T", "THIRD", "1:2/3"));
  EXPECT_EQ(file("stdout.txt"), "");
  EXPECT_EQ(file("stderr.txt"), "");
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
class LastLine : public FirstUse, public ::testing::WithParamInterface<LastLineCase> {};
TEST_P(LastLine, IsEndedBeforeTheFirstBlockOnly) {
  writeFile(dir_ / "MSGAREA.CTL", GetParam().before);
  // A dropped line first: MSGAREA.CTL is opened for it without a block.
  writeFile(dir_ / "SQUISH.CFG", "; areas\r\n" + kWorkedLine + "\r\nEchoArea NEXT N\r\n");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(file("MSGAREA.CTL"),
            GetParam().kept + kWorkedBlock + e2e::block(101, "Reader", "NEXT", "N", "NEXT", ""));
}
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

TEST_F(FirstUse, AControlFileWithoutLastLineEndStaysAsItIsWhenNoBlockComes) {
  writeFile(dir_ / "MSGAREA.CTL", "End MsgArea");
  writeFile(dir_ / "SQUISH.CFG", "; no areas\r\nNetArea N C:\\N\r\n");
  TerminalSession t(options());
  EXPECT_EQ(runThrough(t), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), "End MsgArea");
}

// ---- Stops that name their file --------------------------------------------

const std::regex kStop("Runtime error ([0-9]{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\\.\r\n");

struct StopCase {
  const char* name;
  void (*prepare)(const fs::path& dir);
  const char* number;  // the second answer; nullptr: the stop comes before the questions
  int status;
  const char* unit;
  std::string words;
  bool scratch;  // temp.kvd exists after the stop
};
void PrintTo(const StopCase& c, std::ostream* out) {
  printRow(out, c.name)("number", c.number)("status", c.status)("unit", c.unit)("words", c.words)(
      "scratch", c.scratch);
}
class Stop : public FirstUse, public ::testing::WithParamInterface<StopCase> {};
TEST_P(Stop, KeepsItsLineAndNamesTheFileOnTheStandardError) {
  const StopCase& c = GetParam();
  c.prepare(dir_);
  TerminalSession t(options());
  if (c.number != nullptr) {
    ASSERT_TRUE(answer(t, c.number));
  }
  EXPECT_EQ(t.waitForExit().code(), c.status);
  std::string out = file("stdout.txt");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out, m, kStop)) << out;
  EXPECT_EQ(std::stoi(m[1].str()), c.status);
  EXPECT_EQ(m[2].str(), c.unit);
  EXPECT_EQ(file("stderr.txt"), c.words + "\n");
  EXPECT_EQ(exists("temp.kvd"), c.scratch);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  expectModesGivenBack(t);
}
void settingsNaming(const fs::path& dir, const std::string& squish, const std::string& msgArea) {
  writeFile(dir / "kavrid.cfg", testing::settingsNaming(squish, msgArea));
}
const std::string kLongName = std::string(243, 'm');
INSTANTIATE_TEST_SUITE_P(
    Causes, Stop,
    ::testing::Values(
        StopCase{
            .name = "SquishCfgInAMissingFolder",
            .prepare =
                [](const fs::path& d) { settingsNaming(d, "nodir/SQUISH.CFG", "MSGAREA.CTL"); },
            .number = "100",
            .status = 3,
            .unit = "0000",
            .words = "kavrid: SQUISH.CFG \"nodir/SQUISH.CFG\": path not found",
            .scratch = false},
        StopCase{
            .name = "MsgAreaCtlInAMissingFolder",
            .prepare =
                [](const fs::path& d) { settingsNaming(d, "SQUISH.CFG", "nodir/MSGAREA.CTL"); },
            .number = "100",
            .status = 3,
            .unit = "0003",
            .words = "kavrid: MSGAREA.CTL \"nodir/MSGAREA.CTL\": path not found",
            .scratch = true},
        StopCase{.name = "MsgAreaCtlBelowAFile",
                 .prepare =
                     [](const fs::path& d) {
                       settingsNaming(d, "SQUISH.CFG", "SQUISH.CFG/MSGAREA.CTL");
                     },
                 .number = "100",
                 .status = 3,
                 .unit = "0003",
                 .words = "kavrid: MSGAREA.CTL \"SQUISH.CFG/MSGAREA.CTL\": path not found",
                 .scratch = true},
        StopCase{.name = "MissingMsgAreaCtlInAFolder",
                 .prepare =
                     [](const fs::path& d) {
                       fs::create_directory(d / "bbs");
                       settingsNaming(d, "SQUISH.CFG", "bbs/MSGAREA.CTL");
                     },
                 .number = "100",
                 .status = 2,
                 .unit = "0003",
                 .words = "kavrid: MSGAREA.CTL \"bbs/MSGAREA.CTL\": file not found",
                 .scratch = true},
        // Phase 6 stops before the scratch file exists.
        StopCase{.name = "SquishCfgIsAFolder",
                 .prepare =
                     [](const fs::path& d) {
                       fs::remove(d / "SQUISH.CFG");
                       fs::create_directory(d / "SQUISH.CFG");
                     },
                 .number = "100",
                 .status = 5,
                 .unit = "0000",
                 .words = "kavrid: SQUISH.CFG \"SQUISH.CFG\": access denied",
                 .scratch = false},
        StopCase{.name = "SettingsFileIsAFolder",
                 .prepare =
                     [](const fs::path& d) {
                       fs::remove(d / "kavrid.cfg");
                       fs::create_directory(d / "kavrid.cfg");
                     },
                 .number = nullptr,
                 .status = 5,
                 .unit = "0001",
                 .words = "kavrid: the settings file \"kavrid.cfg\": access denied",
                 .scratch = false},
        // The first 243 bytes of the name name a file that exists; it is not
        // opened in the name's stead.
        StopCase{.name = "MsgAreaCtlNameLongerThanItsLine",
                 .prepare =
                     [](const fs::path& d) {
                       settingsNaming(d, "SQUISH.CFG", kLongName + ".new");
                       writeFile(d / kLongName, "");
                     },
                 .number = "100",
                 .status = 3,
                 .unit = "0003",
                 .words = "kavrid: MSGAREA.CTL \"" + kLongName +
                          "\"...: path not found (the name is longer than 255 bytes)",
                 .scratch = true},
        // A settings file cannot send sequences to the operator's terminal:
        // control bytes (C1 ones alone or in UTF-8 too) are shown escaped;
        // a backslash and a UTF-8 name stand as they are.
        StopCase{.name = "ControlBytesOfANameAreEscaped",
                 .prepare =
                     [](const fs::path& d) {
                       settingsNaming(d,
                                      "a\\b\x1b]0;pwned\x07"
                                      "c\xc2\x9b"
                                      "2Jd\x9b\x7f\u041f.CFG",
                                      "MSGAREA.CTL");
                     },
                 .number = "100",
                 .status = 2,
                 .unit = "0000",
                 .words = "kavrid: SQUISH.CFG "
                          "\"a\\b\\x1b]0;pwned\\x07c\\xc2\\x9b2Jd\\x9b\\x7f\u041f.CFG\": "
                          "file not found",
                 .scratch = false},
        StopCase{
            .name = "MalformedSecondAnswer",
            .prepare = [](const fs::path&) {},
            .number = "12x",
            .status = 106,
            .unit = "0000",
            .words = "kavrid: the second answer (the number of the first area): invalid number",
            .scratch = false}),
    ByName());

// The README's example of the stop line is the line that a missing
// kavrid.cfg gives, so it cannot go stale when the code moves.
TEST_F(FirstUse, TheReadmesExampleStopLineIsTheOneOfAMissingSettingsFile) {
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
  settingsNaming(dir_, "SQUISH.CFG", name);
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
  std::erase_if(o.environment, [](const std::string& e) { return e.starts_with("TERM="); });
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), 1);
  EXPECT_EQ(file("stderr.txt"),
            "kavrid: TERM is not set: the terminal's type is needed to hold the dialogue\n");
  EXPECT_EQ(file("stdout.txt"), "");
  EXPECT_EQ(t.output(), "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

}  // namespace
}  // namespace kavrid
