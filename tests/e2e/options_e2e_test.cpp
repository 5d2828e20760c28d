// The operator's options, run end to end: the answers given as options with
// no terminal at all (setsid, the standard input from /dev/null), the
// monthly re-run with --new-only and --first=next, --dry-run against the
// real run, the report's lines, --config, and the usage errors, which touch
// neither the terminal nor any file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "access_text_cases.h"
#include "e2e/failed_write_cases.h"
#include "e2e/rerun_cases.h"
#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::kOldBlock;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::ByName;
using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::workedBlock;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
namespace rerun = e2e::rerun;

// Wraps a string in single quotes so that the shell passes it on untouched. A quote inside closes
// the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty string
// becomes '', which is what lets an empty option value reach the program as a word of its own.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Options : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare("; areas\r\n" + kWorkedLine + "\r\n", kOldBlock); }
  std::string file(const char* name) { return readFile(dir_ / name); }
  bool exists(const char* name) { return fs::exists(dir_ / name); }

  // A run with no controlling terminal (setsid) and the standard input from
  // /dev/null; the standard output and error in files. Gives the status.
  int detached(const std::vector<std::string>& arguments, const std::string& locale = "C.UTF-8") {
    // Built by appending: g++ 12 warns falsely on "text" + std::string&&.
    std::string command = "cd ";
    // The program looks up its files from the current folder, so the shell changes to dir_ first.
    // The redirections below belong to the last command and therefore land in dir_ too.
    command += quoted(dir_.string());
    // timeout: a run that waits without end fails the test instead of
    // holding it.
    command += " && LANG=" + locale + " LC_ALL=" + locale + " timeout -s KILL 60 setsid -w ";
    command += quoted(KAVRID_BINARY);
    for (const std::string& a : arguments) {
      command += " ";
      command += quoted(a);
    }
    // Each run truncates both files. A test that needs the output of an earlier run must copy it
    // before it calls detached() again.
    command += " </dev/null >stdout 2>stderr";
    int status = std::system(command.c_str());
    // This status is the shell's. A program killed by a signal or by the timeout still shows up
    // here as a normal exit with a status above 128, such as 137 for SIGKILL, so the caller's
    // comparison catches it. It is EXPECT because ASSERT needs a function that returns void.
    EXPECT_TRUE(WIFEXITED(status)) << command;
    return WEXITSTATUS(status);
  }
};

TEST_F(Options, BothAnswersRunWithoutATerminal) {
  // One option carries its value behind "=", the other as the next word, so both spellings are
  // covered by a single run.
  EXPECT_EQ(detached({"--access=Reader", "--first", "100"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  EXPECT_EQ(file("stdout"), "");
  EXPECT_EQ(file("stderr"), "");
  // A run that goes through to its end removes its scratch file; the SIGTERM test below shows the
  // other outcome.
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Options, TheAccessTextIsStoredAsTypedCyrillicAsCp866) {
  // "$10" is hexadecimal and gives area 16. The single quotes from quoted() matter here, as the
  // shell would otherwise replace $1. The access text leaves as UTF-8, two bytes a letter, and
  // must arrive in the file as eight single bytes.
  EXPECT_EQ(detached({"--first=$10", "--access=Читатель"}), 0);
  std::string blockStart = "MsgArea 16\r\n    Acs   \x97\xA8\xE2\xA0\xE2\xA5\xAB\xEC\r\n";
  // Only the start of the new block is compared: the old block's length is skipped, and the rest
  // of the new one is left to other tests.
  EXPECT_EQ(file("MSGAREA.CTL").substr(kOldBlock.size(), blockStart.size()), blockStart);
}

TEST_F(Options, AnEmptyAccessTextIsTakenAsAnEmptyAnswer) {
  for (const std::vector<std::string>& given :
       {std::vector<std::string>{"--access=", "--first=100"},
        std::vector<std::string>{"--first=100", "--access", ""}}) {
    // Runs append, so the file is put back before each spelling; otherwise the second pass would
    // find the first one's block in it.
    writeFile(dir_ / "MSGAREA.CTL", kOldBlock);
    EXPECT_EQ(detached(given), 0) << given.back();
    EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + workedBlock(100, ""));
    EXPECT_EQ(file("stderr"), "");
  }
}

TEST_F(Options, WithoutATerminalSigtermEndsTheRunWith255BetweenTwoLines) {
  // SQUISH.CFG is the standard input, a pipe whose writer has sent an area
  // and a comment and waits: the first read takes both, and SIGTERM comes
  // from inside the second, the end test behind the comment, which waits.
  // The area's block was whole before.
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  // Close-on-exec keeps the child from inheriting the pipe's own descriptors, above all the
  // writing end. The test holds that end open itself, so the second read finds neither data nor an
  // end of file and has to wait.
  int pipeEnds[2];
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  const std::string sent = kWorkedLine + "\r\n; more\r\n";
  ASSERT_LE(sent.size(), 128u);  // one read of the transfer buffer takes it all
  EXPECT_EQ(::write(pipeEnds[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A new session has no controlling terminal, which is what setsid does for the runs of
  // detached().
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // The copy on descriptor 0 does not carry the close-on-exec flag, so it survives the exec while
  // the original is closed.
  posix_spawn_file_actions_adddup2(&files, pipeEnds[0], 0);
  const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
  // File actions are carried out in the order they were added. These paths already contain dir_,
  // so they are opened before the change of folder that comes last.
  posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&files, dir_.c_str());
  // argv takes pointers to writable characters, so the arguments are kept in named strings that
  // live until the spawn.
  std::string program = KAVRID_BREAK_INSTANT_BINARY, access = "--access=Reader",
              first = "--first=100";
  char* argv[] = {program.data(), access.data(), first.data(), nullptr};
  std::string signal = "KAVRID_BREAK_SIGNAL=" + std::to_string(SIGTERM),
              call = "KAVRID_BREAK_CALL=read2";
  // The child gets the test's environment plus the two variables that set the signal and the call
  // it comes from. Building a list of its own, closed by a null pointer, leaves the environment of
  // the test process and of later runs unchanged.
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
  environment.push_back(signal.data());
  environment.push_back(call.data());
  environment.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so 0 is the success value.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &files, &attr, argv, environment.data()), 0);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attr);
  int status = 0;
  // The wait comes before the pipe is closed. Closing the writing end earlier would give the
  // waiting read an end of file, and the run could finish normally instead of by the signal.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  ASSERT_TRUE(WIFEXITED(status));
  // A normal exit with 255 shows that the program handled the signal and ended by itself; the
  // default action of SIGTERM would have failed the check above.
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  EXPECT_EQ(file("stdout"), "");
  EXPECT_TRUE(exists("temp.kvd"));  // a run that ends early leaves it, as after a break
}

TEST_F(Options, AMalformedFirstNumberStopsAsTheTypedAnswerDoes) {
  // The number 106 is expected twice, as the exit status and in the stop line on the standard
  // output, while the words that name the option go to the standard error.
  EXPECT_EQ(detached({"--access=Reader", "--first=12x"}), 106);
  expectStopLine(file("stdout"), 106, "0000");
  EXPECT_EQ(file("stderr"), "kavrid: the option --first: invalid number\n");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Options, ASecondMonthlyRunAppendsNothing) {
  const std::vector<std::string> monthly = {"--new-only", "--first=next", "--access=Reader"};
  ASSERT_EQ(detached(monthly), 0);
  // "MsgArea 1" is the highest number held: the new area is number 2.
  const std::string once = kOldBlock + workedBlock(2);
  ASSERT_EQ(file("MSGAREA.CTL"), once);
  // The tag the first run appended is now held, so the same command finds nothing new and the file
  // must match byte for byte.
  EXPECT_EQ(detached(monthly), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), once);
  EXPECT_EQ(file("stdout"), "");
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Options, NewOnlyGivesATagOneBlockAndKnowsHeldTagsInAnyLetterCase) {
  // Three lines lead to one block: "old" is held as OLD, and "new" repeats NEW from the first
  // line. The block keeps the first spelling and the first path, C:\N. The held line uses tabs and
  // a small "tag" to show that neither hides it.
  writeFile(dir_ / "SQUISH.CFG",
            "EchoArea NEW C:\\N\r\nEchoArea old C:\\O\r\nEchoArea new C:\\2\r\n");
  writeFile(dir_ / "MSGAREA.CTL", "\t tag\tOLD\r\n");
  EXPECT_EQ(detached({"--new-only", "--access=R", "--first=5"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"),
            "\t tag\tOLD\r\n" + testing::block(5, "R", "NEW", "C:\\N", "NEW", ""));
}

struct NextCase {
  const char* name;
  std::string msgArea;
  int first;  // the number the new block gets
};
// googletest finds this function by the type of its argument and uses it to show a failing row
// field by field.
void PrintTo(const NextCase& c, std::ostream* out) {
  printRow(out, c.name)("msgArea", c.msgArea)("first", c.first);
}
class FirstNext : public Options, public ::testing::WithParamInterface<NextCase> {};
TEST_P(FirstNext, NumbersBehindTheHighestAreaHeld) {
  writeFile(dir_ / "MSGAREA.CTL", GetParam().msgArea);
  EXPECT_EQ(detached({"--access=Reader", "--first=next"}), 0);
  // The text held before is expected unchanged in front of the new block, so the rows also check
  // that numbering only reads the file.
  EXPECT_EQ(file("MSGAREA.CTL"), GetParam().msgArea + workedBlock(GetParam().first));
}
// The highest number counts, not the last: 7, 41 and 9 give 42. In the third row 50x is no whole
// number and the 99, 98 and 97 do not follow the word MsgArea, so 3 leads to 4. For -7 and -3 the
// next is -2, so the search must not start from 0; an empty file gives 1.
INSTANTIATE_TEST_SUITE_P(
    Files, FirstNext,
    ::testing::Values(NextCase{.name = "NoneHeld", .msgArea = "", .first = 1},
                      NextCase{.name = "AnyLetterCaseAndPlacing",
                               .msgArea = "MsgArea 7\r\n \tmsgarea\t41\r\nMsgArea 9\r\n",
                               .first = 42},
                      NextCase{
                          .name = "OnlyWholeNumbersInTheSecondWord",
                          .msgArea = "MsgArea 3\r\nMsgArea 50x\r\nMsgAreaX 99\r\n; MsgArea 98\r\n"
                                     "Tag 97\r\n",
                          .first = 4},
                      NextCase{.name = "NegativeNumbersCount",
                               .msgArea = "MsgArea -7\r\nMsgArea -3\r\n",
                               .first = -2}),
    ByName());

// ---- The monthly re-run: what MSGAREA.CTL holds, and what a run finds again --------

class HeldAreas : public Options, public ::testing::WithParamInterface<rerun::HeldCase> {};
TEST_P(HeldAreas, AreReadFromEveryByteAndNumberedWithoutWrapping) {
  const rerun::HeldCase& c = GetParam();
  writeFile(dir_ / "SQUISH.CFG", c.squish);
  writeFile(dir_ / "MSGAREA.CTL", c.msgArea);
  // Some rows start with a temp.kvd already in the folder. A row without one leaves this value
  // unset, which differs from an empty file.
  if (c.scratchBefore) writeFile(dir_ / "temp.kvd", *c.scratchBefore);
  EXPECT_EQ(detached(rerun::words(c.arguments)), c.status) << file("stderr");
  EXPECT_EQ(file("MSGAREA.CTL"), c.after);
  // An empty text means that the row makes no demand on the standard error, not that it must be
  // empty.
  if (!c.told.empty()) {
    EXPECT_TRUE(rerun::holdsLine(file("stderr"), c.told)) << file("stderr");
  }
  EXPECT_EQ(exists("temp.kvd"), c.scratchLeft);
  // A scratch file that was there before and is still there must hold its old bytes, so a run that
  // only rewrote it would fail here.
  if (c.scratchLeft && c.scratchBefore) {
    EXPECT_EQ(file("temp.kvd"), *c.scratchBefore);
  }
}
INSTANTIATE_TEST_SUITE_P(Rows, HeldAreas, ::testing::ValuesIn(rerun::heldCases()), ByName());

class FoundAgain : public Options, public ::testing::WithParamInterface<rerun::FormCase> {};
TEST_P(FoundAgain, ByTheNextMonthlyRunWhichAppendsOnlyTheNewArea) {
  const rerun::FormCase& c = GetParam();
  writeFile(dir_ / "SQUISH.CFG", c.line);
  writeFile(dir_ / "MSGAREA.CTL", c.msgArea);
  // The first run writes the area in the row's form under the number 7, which the second run then
  // has to read back.
  std::vector<std::string> first = rerun::words(c.options + " --access=R --first=7");
  ASSERT_EQ(detached(first), 0) << file("stderr");
  const std::string written = file("MSGAREA.CTL");
  // Makes sure a block was really written. Without it, a first run that appended nothing would
  // make the second half test something else.
  ASSERT_NE(written.find("MsgArea 7\r\n"), std::string::npos) << written;
  // An empty lineAgain means that the area is given again exactly as before. The added NEXT.AREA
  // is the one tag the second run may append.
  writeFile(dir_ / "SQUISH.CFG",
            (c.lineAgain.empty() ? c.line : c.lineAgain) + rerun::areaLine("NEXT.AREA"));
  EXPECT_EQ(detached(rerun::words(c.options + " --new-only --first=next --access=R")), 0)
      << file("stderr");
  // Two things are proved at once: the tag written before was recognised, or a second block for it
  // would stand here, and its number was read, as 7 leads to 8.
  EXPECT_EQ(file("MSGAREA.CTL"), written + rerun::areaBlock(8, "NEXT.AREA"));
}
INSTANTIATE_TEST_SUITE_P(Forms, FoundAgain, ::testing::ValuesIn(rerun::formCases()), ByName());

// MSGAREA.CTL that is no regular file holds no tags and no numbers, and the
// reading before the scan never waits for it (a FIFO without a writer).
struct NotAFileCase {
  const char* name;
  const char* msgArea;  // the name in the settings; "fifo" is made a FIFO
  std::string arguments;
  std::string squish;
  int status;
};
void PrintTo(const NotAFileCase& c, std::ostream* out) {
  printRow(out, c.name)("msgArea", c.msgArea)("arguments", c.arguments)("squish", c.squish);
}
class NotARegularFile : public Options, public ::testing::WithParamInterface<NotAFileCase> {};
TEST_P(NotARegularFile, HoldsNothingAndIsNeverWaitedFor) {
  const NotAFileCase& c = GetParam();
  // The FIFO is made for every row, though only the rows that name it use it. Opening one with no
  // process at its other end can block, and the time limit in detached() turns such a wait into a
  // failure.
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  writeFile(dir_ / "kavrid.cfg", std::string("SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=") + c.msgArea +
                                     "\r\nORIGIN=" + e2e::kOrigin + "\r\n");
  writeFile(dir_ / "SQUISH.CFG", c.squish);
  EXPECT_EQ(detached(rerun::words(c.arguments)), c.status) << file("stderr");
  // The notice is expected in every row, including those that stop with 152, because the file is
  // examined before the scan opens it.
  EXPECT_TRUE(rerun::holdsLine(
      file("stderr"),
      std::string(c.msgArea) + ": not a regular file: read as holding no tags and no numbers"))
      << file("stderr");
}
// The rows differ in whether an open for appending follows the first reading. The null device
// takes that open and the block written to it, so its run ends with 0 although it has an area to
// append.
INSTANTIATE_TEST_SUITE_P(
    Names, NotARegularFile,
    ::testing::Values(
        // No echo area: MSGAREA.CTL is never opened for appending either.
        NotAFileCase{.name = "AFifoWithoutAWriter",
                     .msgArea = "fifo",
                     .arguments = "--report --new-only --first=next --access=R",
                     .squish = "; no areas\r\n",
                     .status = 0},
        // The report alone keeps the open of every line, which finds no reader.
        NotAFileCase{.name = "AFifoWithTheReportAlone",
                     .msgArea = "fifo",
                     .arguments = "--report --access=R --first=1",
                     .squish = "; no areas\r\n",
                     .status = 152},
        // The preview opens it as the real run does, which finds no reader.
        NotAFileCase{.name = "AFifoInAPreview",
                     .msgArea = "fifo",
                     .arguments = "--dry-run --report --new-only --first=next --access=R",
                     .squish = kWorkedLine + "\r\n",
                     .status = 152},
        NotAFileCase{.name = "TheNullDevice",
                     .msgArea = "/dev/null",
                     .arguments = "--report --new-only --first=next --access=R",
                     .squish = kWorkedLine + "\r\n",
                     .status = 0}),
    ByName());

TEST_F(Options, ADryRunWritesNothingAndPrintsWhatTheRealRunAppends) {
  // The last line has no line end and an end mark follows: the real run cuts
  // the mark and ends the line before its first block.
  const std::string before = kOldBlock + "; last line\x1A";
  writeFile(dir_ / "MSGAREA.CTL", before);
  ASSERT_EQ(detached({"--dry-run", "--access=Reader", "--first=100"}), 0);
  // Kept now because the real run below truncates the stdout file.
  const std::string preview = file("stdout");
  EXPECT_EQ(file("MSGAREA.CTL"), before);
  EXPECT_FALSE(exists("temp.kvd"));
  // The leading line end belongs to the preview: it finishes "; last line", which has none, so
  // that the block starts on a line of its own.
  EXPECT_EQ(preview, "\r\n" + kWorkedBlock);
  ASSERT_EQ(detached({"--access=Reader", "--first=100"}), 0);
  // One byte, the end mark, is cut from the old text, and the preview follows as it was printed.
  // Comparing against the saved output ties the two runs together.
  EXPECT_EQ(file("MSGAREA.CTL"), before.substr(0, before.size() - 1) + preview);
}

TEST_F(Options, TheVerboseReportNamesWhatWasDoneAndEveryLinePassedOver) {
  writeFile(dir_ / "SQUISH.CFG",
            "EchoArea A.B C:\\A -p1:2/3\r\n"
            "  EchoArea IND C:\\I\r\n"
            "echoarea LOW C:\\L\r\n"
            "EchoArea SEMI C:\\S ; a comment\r\n"
            "EchoArea\tTAB C:\\T\r\n"
            "EchoArea NOTAG\r\n"
            "EchoArea OLD C:\\O -p1:1/1\r\n"
            "EchoArea a.b C:\\B -p1:1/2\r\n"
            "EchoArea NEW C:\\N -P1:1/1\r\n");
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGN=Misspelt\r\n");
  // The length is 11 + 15 = 26 bytes with the line ends, the offset the report must name. The
  // highest area is 7, so the two new blocks become 8 and 9.
  const std::string held = "MsgArea 7\r\n    Tag   OLD\r\n";
  writeFile(dir_ / "MSGAREA.CTL", held);
  ASSERT_EQ(detached({"--report", "--verbose", "--new-only", "--first=next", "--access=R"}), 0);
  EXPECT_EQ(file("stderr"),
            "kavrid.cfg:3: no \"ORIGIN=\" key: the origin is empty\n"
            "MSGAREA.CTL:1: the last block (area 7) has no \"End MsgArea\": the file ends "
            "inside it\n"
            "SQUISH.CFG:2: no block: indented: \"  EchoArea IND C:\\I\"\n"
            "SQUISH.CFG:3: no block: EchoArea in another letter case: \"echoarea LOW C:\\L\"\n"
            "SQUISH.CFG:4: no block: a \";\" in the line: \"EchoArea SEMI C:\\S ; a comment\"\n"
            "SQUISH.CFG:5: no block: a tab between the items: \"EchoArea\\x09TAB C:\\T\"\n"
            "SQUISH.CFG:6: no block: no tag (a tag needs a blank behind it): \"EchoArea NOTAG\"\n"
            "SQUISH.CFG:9: the block of area 9 (\"NEW\") has no address: \"-P\" stands in the "
            "line, but only \"-p\" gives the address\n"
            "SQUISH.CFG:7: no block: the tag \"OLD\" is already in MSGAREA.CTL:2\n"
            "SQUISH.CFG:8: no block: the tag \"a.b\" stands twice in SQUISH.CFG; the first at "
            "SQUISH.CFG:1\n"
            "kavrid: 1 area already in MSGAREA.CTL was passed over\n"
            "kavrid: 1 tag given twice in SQUISH.CFG was passed over\n"
            "SQUISH.CFG:9: 9 lines read\n"
            "MSGAREA.CTL:3: 2 blocks appended, areas 8 to 9, from byte 26: cutting the file to "
            "26 bytes undoes the run\n");
  // The undo that the report names gives the file back.
  ASSERT_EQ(held.size(), 26u);
  fs::resize_file(dir_ / "MSGAREA.CTL", 26);
  EXPECT_EQ(file("MSGAREA.CTL"), held);
}

TEST_F(Options, TheReportOfAStopTellsWhatCameBefore) {
  // The second key is misspelt, so it does not count as MSGAREA_CTL. That is no error: the run
  // ends with 0.
  writeFile(dir_ / "kavrid.cfg", "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA=MSGAREA.CTL\r\nORIGIN=x\r\n");
  ASSERT_EQ(detached({"--report", "--access=R", "--first=1"}), 0);
  // No MSGAREA_CTL key: the block went to the standard output.
  EXPECT_EQ(file("stderr"),
            "kavrid.cfg:2: no \"MSGAREA_CTL=\" key: the blocks go to the standard output\n"
            "SQUISH.CFG:2: 2 lines read\n"
            "kavrid: 1 block appended on the standard output, area 1\n");
  // The right settings come back first, so that the missing SQUISH.CFG is the only thing wrong in
  // the second run.
  writeFile(dir_ / "kavrid.cfg", e2e::kSettings);
  fs::remove(dir_ / "SQUISH.CFG");
  EXPECT_EQ(detached({"--report", "--access=R", "--first=1"}), 2);
  // The report still comes out when the run stops, and in front of the message that gives the
  // reason. With nothing read, the line number is 0.
  EXPECT_EQ(file("stderr"),
            "SQUISH.CFG:0: 0 lines read before the run stopped\n"
            "kavrid: no block appended before the run stopped\n"
            "kavrid: SQUISH.CFG \"SQUISH.CFG\": file not found\n");
}

TEST_F(Options, TheReportOfADialogueFollowsTheTerminalGivenBack) {
  SessionOptions o = sessionOptions(KAVRID_BINARY);
  o.arguments = {"--report"};
  // The standard error goes to a file, so the report can be compared whole without the dialogue's
  // screen output mixed in.
  o.standardError = dir_ / "stderr";
  TerminalSession t(o);
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(e2e::kClosing));
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  // Appending starts where the old block ends, so its size is both the offset named and the length
  // the file must be cut to.
  const std::string at = std::to_string(kOldBlock.size());
  EXPECT_EQ(file("stderr"),
            "SQUISH.CFG:2: 2 lines read\nMSGAREA.CTL:5: 1 block appended, area 100, from byte " +
                at + ": cutting the file to " + at + " bytes undoes the run\n");
  expectModesGivenBack(t);
}

TEST_F(Options, ADialogueWithNewOnlyThatAppendsNothingLeavesTheFileAsItWas) {
  // The only area is already held and the other line is a comment, so the dialogue asks its
  // questions and closes as usual with nothing to append.
  writeFile(dir_ / "SQUISH.CFG", "EchoArea OLD C:\\OLD\r\n; a comment\r\n");
  writeFile(dir_ / "MSGAREA.CTL", rerun::kMarkedOldBlock);
  SessionOptions o = sessionOptions(KAVRID_BINARY);
  o.arguments = {"--new-only"};
  TerminalSession t(o);
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(e2e::kClosing));
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), rerun::kMarkedOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
  expectModesGivenBack(t);
}

TEST_F(Options, ConfigNamesTheSettingsFile) {
  fs::create_directory(dir_ / "etc");
  // After the move no kavrid.cfg is left in the current folder, so the run can succeed only by
  // reading the file that was named.
  fs::rename(dir_ / "kavrid.cfg", dir_ / "etc" / "monthly.cfg");
  // Names in it stay relative to the current folder.
  EXPECT_EQ(detached({"--config", "etc/monthly.cfg", "--access=Reader", "--first=100"}), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  // The spelling with "=" is tried on a missing file: the run stops with 2 and does not fall back
  // on other settings.
  EXPECT_EQ(detached({"--config=missing.cfg", "--access=Reader", "--first=100"}), 2);
  EXPECT_EQ(file("stderr"), "kavrid: the settings file \"missing.cfg\": file not found\n");
}

// ---- Usage errors --------------------------------------------------------------

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string problem;  // the usage line's words before "; usage: "
};
void PrintTo(const UsageCase& c, std::ostream* out) {
  printRow(out, c.name)("arguments", c.arguments)("problem", c.problem);
}
class UsageError : public Options, public ::testing::WithParamInterface<UsageCase> {};
TEST_P(UsageError, GivesOneLineAnd64AndTouchesNothing) {
  // A terminal is supplied although none should be needed: only with one present can the test show
  // that nothing was written to it and that its modes are as before.
  SessionOptions o = sessionOptions(KAVRID_BINARY);
  o.arguments = GetParam().arguments;
  o.standardOutput = dir_ / "stdout";
  o.standardError = dir_ / "stderr";
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), 64);
  const std::string err = file("stderr");
  EXPECT_TRUE(err.starts_with("kavrid: " + GetParam().problem + "; usage: kavrid [")) << err;
  // The first line end must be the last byte, so there is exactly one line. An empty text would
  // satisfy this comparison as well, as npos equals 0 - 1, but the check above has already failed
  // it.
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  EXPECT_EQ(file("stdout"), "");
  EXPECT_EQ(t.output(), "");
  expectModesGivenBack(t);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}
// Some rows settle which problem is told first: GivenTwice also has --first without --access, yet
// the repetition is reported. AnAnswerTooLong has 127 characters, one over the limit of 126. An
// empty --first= is refused, while an empty --access= is a valid answer.
INSTANTIATE_TEST_SUITE_P(
    Arguments, UsageError,
    ::testing::Values(
        UsageCase{
            "AccessAlone", {"--access=R"}, "--access and --first are given together or not at all"},
        UsageCase{"FirstAlone",
                  {"--first=next"},
                  "--access and --first are given together or not at all"},
        UsageCase{
            "GivenTwice", {"--dry-run", "--first=1", "--dry-run"}, "--dry-run is given twice"},
        UsageCase{"ValueMissingAtTheEnd", {"--config"}, "--config needs a value"},
        UsageCase{"EmptyValue", {"--access=R", "--first="}, "--first needs a value"},
        UsageCase{"ValueNotTaken", {"--dry-run=yes"}, "--dry-run takes no value"},
        UsageCase{"AnEmptyReportFile", {"--report="}, "--report= needs a file name"},
        UsageCase{"VerboseWithoutReport", {"--verbose"}, "--verbose is given without --report"},
        UsageCase{"AfterTheOptionsEnd", {"--", "--report"}, "unknown argument \"--report\""},
        UsageCase{"AnAbbreviation", {"--rep"}, "unknown argument \"--rep\""},
        UsageCase{"ControlBytesEscaped", {"--\x1b[2J"}, "unknown argument \"--\\x1b[2J\""},
        UsageCase{"HelpWithOthers", {"-h", "--dry-run"}, "too many arguments"},
        UsageCase{"ACharacterCp866Lacks",
                  {"--access=€", "--first=1"},
                  "--access \"€\": a character that code page 866 lacks, or more than 255 bytes"},
        UsageCase{"AnAnswerTooLong",
                  {"--access=" + std::string(127, 'a'), "--first=1"},
                  "--access is longer than the 126 characters an answer takes"}),
    ByName());

// ---- What cannot be written is no success ------------------------------------

// The rows of the failed writes (e2e/failed_write_cases.h) on the POSIX
// edition: the status, the stop line of a report's failure, and the help
// and the version end with no words.
using e2e::FailedWriteCase;
class FailedWrite : public Options, public ::testing::WithParamInterface<FailedWriteCase> {};
TEST_P(FailedWrite, EndsWithItsCode) {
  const FailedWriteCase& c = GetParam();
  SessionOptions o = sessionOptions(KAVRID_BINARY);
  o.arguments = c.arguments;
  // One stream is made to fail and the other goes to a file, so that what the program still says
  // there can be read afterwards.
  e2e::makeStreamFail(o, c, dir_ / (c.stream == 1 ? "stderr" : "stdout"));
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), c.status);
  if (c.stream == 2) {
    // The report's failure stops the run as any failed write does.
    expectStopLine(file("stdout"), c.status, "0000");
  } else {
    EXPECT_EQ(file("stderr"), "");  // the help and the version end with no words
  }
  // A failure may come after the block was appended. The row says which, and the file must then
  // hold the block whole or not at all.
  EXPECT_EQ(file("MSGAREA.CTL"), c.blockWritten ? kOldBlock + kWorkedBlock : kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
  expectModesGivenBack(t);
}
INSTANTIATE_TEST_SUITE_P(HelpVersionReport, FailedWrite,
                         ::testing::ValuesIn(e2e::failedWritesFor(true)), ByName());
// The access texts with a byte below 32, as rows of the same table.
std::vector<UsageCase> controlByteRows() {
  std::vector<UsageCase> rows;
  for (const testing::AccessTextCase& c : testing::kControlBytesInAccess) {
    // --first=1 is added so that the rule about giving both options together is met and the access
    // text itself is what gets refused.
    rows.push_back({c.name, {"--access=" + std::string(c.text), "--first=1"}, c.problem});
  }
  return rows;
}
// A second set of rows for UsageError. Its prefix has to differ from "Arguments", since the prefix
// keeps the test names of the two sets apart.
INSTANTIATE_TEST_SUITE_P(ControlBytesInAccess, UsageError, ::testing::ValuesIn(controlByteRows()),
                         ByName());

TEST_F(Options, TheShortFormsAndTheHelpThatListsEveryOption) {
  for (auto [brief, full] : {std::pair{"-h", "--help"}, std::pair{"-V", "--version"}}) {
    ASSERT_EQ(detached({full}), 0) << full;
    // Saved before the short form runs, as that run writes to the same stdout file.
    const std::string fullText = file("stdout");
    EXPECT_EQ(detached({brief}), 0) << brief;
    EXPECT_EQ(file("stdout"), fullText) << brief;
  }
  ASSERT_EQ(detached({"-h"}), 0);
  const std::string help = file("stdout");
  for (const char* word : {"--access=TEXT", "--first=NUMBER", "--first=next", "--new-only",
                           "--dry-run", "--report", "--tabs", "--config=FILE", "-h, --help",
                           "-V, --version", "SQUISH_PATH=", "MSGAREA_CTL=", "ORIGIN="}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  ASSERT_EQ(detached({"-V"}), 0);
  // KAVRID_VERSION has to be a string literal, because it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(file("stdout"), "kavrid " KAVRID_VERSION "\n");
}

}  // namespace
}  // namespace kavrid
