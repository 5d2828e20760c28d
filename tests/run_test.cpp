// Whole runs in-process: the answers typed on a scripted console, the files
// compared byte for byte.
#include "conversion/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stop_cases.h"
#include "support/scripted_console.h"
#include "support/system_seam.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using kavrid::testing::ByName;
using kavrid::testing::freshDirectory;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::runInProcess;
using kavrid::testing::RunResult;
using kavrid::testing::ScriptedConsole;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
namespace stops = kavrid::testing::stops;

using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;

using kavrid::testing::block;
using kavrid::testing::kOldBlock;
using kavrid::testing::kSettings;
using kavrid::testing::settingsNaming;

class Run : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test, so files that one test leaves behind, such as a
    // kept temp.kvd, do not show up in another test of this suite.
    dir_ = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    settings(kSettings);
    writeFile(dir_ / "MSGAREA.CTL", kOldBlock);
  }
  void settings(const std::string& text) { writeFile(dir_ / "kavrid.cfg", text); }
  void squish(const std::string& text) { writeFile(dir_ / "SQUISH.CFG", text); }
  // The default keys answer the whole dialogue: a name and Enter, the first number and Enter, and
  // a blank for the closing prompt. Leaving out the last key makes the run end with 255 there.
  RunResult run(const std::string& answers = "Reader\r100\r ") {
    console_.type(answers);
    return runInProcess(console_, dir_);
  }
  // Gives what stands behind the old block by length alone, so it does not prove that the old
  // block itself is unchanged. A file shorter than kOldBlock makes substr throw instead of giving
  // an empty text.
  std::string appended() { return readFile(dir_ / "MSGAREA.CTL").substr(kOldBlock.size()); }
  bool exists(const char* name) { return fs::exists(dir_ / name); }

  fs::path dir_;
  ScriptedConsole console_;
};

TEST_F(Run, TheWorkedExampleIsAppendedAfterAnEndMark) {
  // The end mark stands directly behind the old block. It has to go before the append, or it would
  // stand between the old and new blocks in the byte comparison below.
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock + "\x1A");
  squish("; a comment\r\nNetArea NET C:\\NET\r\n" + kWorkedLine +
         "\r\nEchoArea SECOND C:\\MAIL\\SECOND\r\n");
  RunResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standardOutput, "");
  // The comment and the NetArea line use up no number: the two EchoArea lines get 100, as typed,
  // and 101.
  EXPECT_EQ(
      readFile(dir_ / "MSGAREA.CTL"),
      kOldBlock + kWorkedBlock + block(101, "Reader", "SECOND", "C:\\MAIL\\SECOND", "SECOND", ""));
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Run, TheDialogueStandsOnTheScreen) {
  squish(kWorkedLine + "\r\n");
  run();
  EXPECT_EQ(console_.row(1), std::string(kTitle.view()) + "   " + std::string(kCredit));
  EXPECT_EQ(console_.row(1).size(), 75u);
  EXPECT_EQ(console_.row(2), "  " + std::string(kDownload.view()) + " " + std::string(kWebAddress));
  EXPECT_EQ(console_.row(2).size(), 75u);
  EXPECT_EQ(console_.row(6), std::string(kAppending.view()));
  EXPECT_EQ(console_.row(8), std::string(kAccessPrompt.view()) + "Reader");
  EXPECT_EQ(console_.row(9), std::string(kNumberPrompt.view()) + "100");
  EXPECT_EQ(console_.row(10), "Press any key to continue");
  // Attributes are checked at column and row. Two blanks and the 48 bytes of the download text
  // fill columns 1 to 50 of row 2, so column 51 is the blank written with the address and already
  // has its colour. In row 8 the prompt takes 43 columns and the answer starts at 44.
  const ScreenModel& s = console_.shown();
  EXPECT_EQ(s.at(1, 1).attribute, 0x0A);
  EXPECT_EQ(s.at(3, 2).attribute, 0x0A);
  EXPECT_EQ(s.at(51, 2).attribute, 0x0B);
  EXPECT_EQ(s.at(1, 6).attribute, 0x03);
  EXPECT_EQ(s.at(1, 8).attribute, 0x0A);
  EXPECT_EQ(s.at(44, 8).attribute, 0x0A);  // the echoed answer
  EXPECT_EQ(s.at(1, 10).attribute, 0x0B);
}

// The screen tests count on these lengths: a text that grows or shrinks by one byte moves the
// columns at which they look for the echoed answer and for "^C".
TEST_F(Run, TheProgramTextsAreTheseBytes) {
  EXPECT_EQ(kAccessPrompt.view().size(), 43u);
  EXPECT_EQ(kNumberPrompt.view().size(), 39u);
  EXPECT_EQ(kDownload.view().size(), 48u);
  EXPECT_EQ(std::string(kNumberPrompt.view()),
            "\x91 \xAA\xA0\xAA\xAE\xA3\xAE \xAD\xAE\xAC\xA5\xE0\xA0 \xA1\xE3\xA4\xA5\xAC "
            "\xAD\xE3\xAC\xA5\xE0\xAE\xA2\xA0\xE2\xEC \xED\xE5\xA8?: ");
  EXPECT_EQ(std::string(kTitle.view()).substr(0, 3), "\xFA\xF9\xFE");
}

TEST_F(Run, AMissingSettingsFileStopsBeforeTheQuestions) {
  fs::remove(dir_ / "kavrid.cfg");
  RunResult r = run();
  EXPECT_EQ(r.status, 2);
  // The words up to "at " are 21 characters long and the place with its colon 5, which is why
  // other tests compare the first 26 in one go.
  EXPECT_EQ(r.standardOutput.substr(0, 21), "Runtime error 002 at ");
  EXPECT_EQ(r.standardOutput.substr(21, 5), "0001:");
  EXPECT_EQ(console_.row(8), "");
  // No key read and an empty prompt row together show that the settings are opened before the
  // dialogue begins, not merely before the answers are used.
  EXPECT_EQ(console_.keysRead, 0);
}

TEST_F(Run, AMissingMsgAreaCtlStopsAtTheFirstLineAndLeavesTheScratchFile) {
  fs::remove(dir_ / "MSGAREA.CTL");
  squish(kWorkedLine + "\r\nEchoArea B C:\\B\r\n");
  RunResult r = run();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.standardOutput.substr(0, 26), "Runtime error 002 at 0003:");
  // The first line is still in the scratch file's buffer, which the stop
  // does not hand on.
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), "");
  EXPECT_TRUE(exists("temp.kvd"));
  // Opening for the append must not create the file: a wrong path in the settings has to end in a
  // stop, not in a new file somewhere.
  EXPECT_FALSE(exists("MSGAREA.CTL"));
}

TEST_F(Run, AMalformedSecondAnswerIs106AndWritesNothing) {
  squish(kWorkedLine + "\r\n");
  // Digits must be followed by a blank or the end of the answer: "12x" is refused here, while "  7
  // and words" in the numbering cases below counts as 7.
  RunResult r = run("Reader\r12x\r ");
  EXPECT_EQ(r.status, 106);
  EXPECT_EQ(r.standardOutput.substr(0, 26), "Runtime error 106 at 0000:");
  EXPECT_EQ(appended(), "");
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Run, AMissingSquishCfgStopsBeforeTheScratchFile) {
  RunResult r = run();
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(exists("temp.kvd"));
}

// With no line to read, the missing MSGAREA.CTL goes unnoticed and the run ends with 0. A single
// comment line is enough to have the file opened, as the end mark test below shows.
TEST_F(Run, AnEmptySquishCfgNeverOpensMsgAreaCtl) {
  fs::remove(dir_ / "MSGAREA.CTL");
  squish("");
  RunResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(exists("MSGAREA.CTL"));
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Run, AnEmptyMsgAreaPathSendsTheBlocksToTheStandardOutput) {
  settings(settingsNaming("SQUISH.CFG", ""));
  squish(kWorkedLine + "\r\n");
  RunResult r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.standardOutput, kWorkedBlock);
  // MSGAREA.CTL still lies in the folder, so this shows that the blocks went to the standard
  // output instead of the file, not to both.
  EXPECT_EQ(appended(), "");
}

TEST_F(Run, AnEndMarkIsCutEvenWhenNoAreaIsNamed) {
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock + "\x1A");
  squish("; only a comment\r\n");
  EXPECT_EQ(run().status, 0);
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), kOldBlock);
}

struct NumberCase {
  const char* name;
  std::string answer;
  // Each number is followed by a comma, the last one too, as the loop in the test builds it:
  // "1,2,".
  std::string firstNumbers;  // the numbers of the two blocks
};
void PrintTo(const NumberCase& c, std::ostream* os) {
  printRow(os, c.name)("answer", c.answer)("firstNumbers", c.firstNumbers);
}
class Numbering : public Run, public ::testing::WithParamInterface<NumberCase> {};
TEST_P(Numbering, FollowsSixteenBitArithmetic) {
  squish("EchoArea A P\r\nEchoArea B P\r\n");
  ASSERT_EQ(run("x\r" + GetParam().answer + "\r ").status, 0);
  std::string text = appended();
  std::string numbers;
  // Collects what stands between "MsgArea " (8 characters) and the next carriage return. For
  // "MsgArea 32767" with the return at offset 13, 13 - 0 - 8 gives the 5 digits. Stepping on by 8
  // keeps the same heading from being found again.
  for (size_t at = 0; (at = text.find("MsgArea ", at)) != std::string::npos; at += 8) {
    numbers += text.substr(at + 8, text.find('\r', at) - at - 8) + ",";
  }
  EXPECT_EQ(numbers, GetParam().firstNumbers);
}
// The answer is read as a 32-bit number and its low 16 bits are kept with their sign: 65537 -
// 65536 is 1, 32768 becomes -32768, and -2147483648 has only zeros there. The step to the second
// block wraps the same way, from 32767 to -32768.
INSTANTIATE_TEST_SUITE_P(
    Cases, Numbering,
    ::testing::Values(NumberCase{"One", "1", "1,2,"}, NumberCase{"Zero", "0", "0,1,"},
                      NumberCase{"Negative", "-5", "-5,-4,"},
                      NumberCase{"LargestWrapsToSmallest", "32767", "32767,-32768,"},
                      NumberCase{"PastTheLargestWraps", "32768", "-32768,-32767,"},
                      NumberCase{"Past65535Wraps", "65537", "1,2,"},
                      NumberCase{"Smallest32BitIsZero", "-2147483648", "0,1,"},
                      NumberCase{"BlanksAndWordsAround", "  7 and words", "7,8,"},
                      NumberCase{"Hexadecimal", "$10", "16,17,"}),
    ByName());

TEST_F(Run, TheScratchFileHoldsTheFilteredLinesAndAClosingLine) {
  // The erase is made to fail so that the scratch file stays.
  squish("; c\r\n" + kWorkedLine + "\r\nab\r\nEchoArea B");
  kavrid::testing::makeEraseFail(true);
  RunResult r = run();
  // The switch outlives this test's objects, so it is turned back before the checks; left on, it
  // would make the erase fail in later runs of the same process too.
  kavrid::testing::makeEraseFail(false);
  EXPECT_EQ(r.status, 5);
  // Line 4 "EchoArea B": its character at position 4 + 1 closes the copy.
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), "\r\n" + kWorkedLine + "\r\n\r\nEchoArea B\r\nA\r\n");
}

TEST_F(Run, AStoppedRunLeavesTheScratchFileAsHandedOn) {
  squish("; c\r\n" + kWorkedLine + "\r\nab\r\n");
  // Of the four lines written (an empty one, the worked line, an empty one for "ab" and the
  // closing line), only the first two have reached the file when the keys run out.
  console_.type("Reader\r100\r");  // no key for the closing prompt
  EXPECT_EQ(runInProcess(console_, dir_).status, 255);
  // Each line is handed on when the next line re-opens the file; the last
  // line and the closing line were still buffered.
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), "\r\n" + kWorkedLine + "\r\n");
}

struct ClosingCase {
  const char* name;
  std::string line;
  int linesRead;
  char expected;
};
void PrintTo(const ClosingCase& c, std::ostream* os) {
  printRow(os, c.name)("line", c.line)("linesRead", c.linesRead)("expected", c.expected);
}
class ClosingCharacter : public ::testing::TestWithParam<ClosingCase> {};
// Positions count from 1, so 0 lines read gives position 1, the 'a', and 2 gives position 3, the
// 'c'. Every position outside the line gives a blank: 4 in "abc", 0 for a count of -1, and -32767
// for the smallest count.
TEST_P(ClosingCharacter, IsTakenAtLinesReadPlusOne) {
  const auto& c = GetParam();
  EXPECT_EQ(closingCharacter(BoundedString(c.line), static_cast<int16_t>(c.linesRead)), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingCharacter,
    ::testing::Values(
        ClosingCase{
            .name = "NoLinesReadIsTheFirst", .line = "abc", .linesRead = 0, .expected = 'a'},
        ClosingCase{.name = "TheLast", .line = "abc", .linesRead = 2, .expected = 'c'},
        ClosingCase{.name = "PastTheEndIsABlank", .line = "abc", .linesRead = 3, .expected = ' '},
        ClosingCase{.name = "OfTheEmptyLineIsABlank", .line = "", .linesRead = 1, .expected = ' '},
        ClosingCase{
            .name = "BeforeTheStartIsABlank", .line = "abc", .linesRead = -1, .expected = ' '},
        ClosingCase{
            .name = "SmallestCountIsABlank", .line = "abc", .linesRead = -32768, .expected = ' '}),
    ByName());

TEST_F(Run, RunningTwiceAppendsTwice) {
  squish(kWorkedLine + "\r\n");
  ASSERT_EQ(run().status, 0);
  // The first console's keys are used up by the first run, so the second gets its own. It is given
  // the same first number, and numbering does not go on from the blocks already in the file: both
  // runs append identical bytes.
  ScriptedConsole again;
  again.type("Reader\r100\r ");
  ASSERT_EQ(runInProcess(again, dir_).status, 0);
  EXPECT_EQ(appended(), kWorkedBlock + kWorkedBlock);
}

TEST_F(Run, LongLinesAreCutAt255BeforeFilterAndSplit) {
  std::string line = "EchoArea LONG " + std::string(300, 'p');
  squish(line + "\r\n");
  ASSERT_EQ(run().status, 0);
  // "EchoArea LONG " takes 14 of the 255 characters, which leaves 241 of the 300 for the path. The
  // line end behind them in the search text makes a longer path fail the check.
  EXPECT_NE(appended().find("    Path  " + std::string(241, 'p') + "\r\n"), std::string::npos);
}

TEST_F(Run, BreakAtTheClosingPromptEnds255WithoutStopLine) {
  squish(kWorkedLine + "\r\n");
  console_.type("Reader\r100\r");
  console_.breakAfterKeys();
  RunResult r = runInProcess(console_, dir_);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.standardOutput, "");
  EXPECT_EQ(console_.row(11), "^C");
  // The block was complete before the prompt, so the break does not take it back; only the erase
  // of the scratch file is missed.
  EXPECT_EQ(appended(), kWorkedBlock);
  EXPECT_TRUE(exists("temp.kvd"));
}

// A break that comes while a line of the banner or the closing prompt is
// being shown is acted on once that statement has ended: a whole line with
// its line end first, so "^C" stands at the start of the next row; behind a
// text without a line end it stands right there.
struct ShownBreakCase {
  const char* name;
  std::string_view shownText;  // the break comes when this is on the screen
  int row;                     // where "^C" then stands
  int column;
};
void PrintTo(const ShownBreakCase& c, std::ostream* os) {
  printRow(os, c.name)("shownText", c.shownText)("row", c.row)("column", c.column);
}
class BreakWhileShowing : public Run, public ::testing::WithParamInterface<ShownBreakCase> {};
TEST_P(BreakWhileShowing, ShowsCaretCBehindTheWholeStatement) {
  const ShownBreakCase& c = GetParam();
  squish("");
  // The key for the closing prompt is typed although the break should come first: without it the
  // run would end with 255 for want of a key, and the status would no longer point to the break.
  console_.type("Reader\r100\r ");
  console_.breakWhenShown(c.shownText);
  RunResult r = runInProcess(console_, dir_);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.standardOutput, "");
  std::string row = console_.row(c.row);
  // The start is held to the row's length because substr throws beyond it. A row that is too short
  // then compares as empty and fails with the message below, which shows what the row holds.
  EXPECT_EQ(row.substr(std::min<size_t>(row.size(), static_cast<size_t>(c.column - 1))), "^C")
      << "row " << c.row << ": " << row;
  EXPECT_EQ(console_.shown().cursorRow, c.row + 1);
  EXPECT_EQ(console_.shown().cursorColumn, 1);
}
// The download text ends at column 50, two blanks and 48 bytes, and has no line end, so "^C"
// stands at 51 in the same row. The other texts end their line and put it at column 1 of the next:
// the title in row 1 gives row 2, the closing prompt in row 10 gives row 11.
INSTANTIATE_TEST_SUITE_P(Statements, BreakWhileShowing,
                         ::testing::Values(ShownBreakCase{"TitleLine", kTitle.view(), 2, 1},
                                           ShownBreakCase{"DownloadText", kDownload.view(), 2, 51},
                                           ShownBreakCase{"WebAddress", kWebAddress, 3, 1},
                                           ShownBreakCase{"AppendingLine", kAppending.view(), 7, 1},
                                           ShownBreakCase{"ClosingPrompt", kClosingPrompt, 11, 1}),
                         ByName());

}  // namespace
}  // namespace kavrid

namespace kavrid {
namespace {

// The system's line end behind the stop's words on the standard error.
#ifdef _WIN32
constexpr std::string_view kErrorLineEnd = "\r\n";
#else
constexpr std::string_view kErrorLineEnd = "\n";
#endif

// A stop: the stop line on the standard output as before, and one line on
// the standard error that names the file and the reason; the scratch file
// exists only when the stop came after phase 7.
class StopWords : public ::testing::TestWithParam<stops::StopCase> {};
TEST_P(StopWords, NameTheFileAndTheReason) {
  const stops::StopCase& c = GetParam();
  fs::path dir = freshDirectory(std::string("StopWords-") + c.name);
  writeFile(dir / "kavrid.cfg", kSettings);
  writeFile(dir / "SQUISH.CFG", kWorkedLine + "\r\n");
  writeFile(dir / "MSGAREA.CTL", "");
  // The case changes the folder only after the working files have been written, so it can remove
  // or replace one of them and leave the rest fit for a run up to the stop.
  c.prepare(stops::StopFolder(dir));
  ScriptedConsole console;
  // A case without a number types nothing at all; the test for null also keeps std::string from
  // being built on a null pointer. No key for the closing prompt is typed in either case.
  console.type(c.number != nullptr ? "Reader\r" + std::string(c.number) + "\r" : "");
  RunResult r = runInProcess(console, dir);
  EXPECT_EQ(r.status, c.status);
  // Three digits and the terminator: status 2 becomes "002", the form used in the stop line. Only
  // the line's start is compared, so the place behind "at " may differ from case to case.
  char code[4];
  std::snprintf(code, sizeof code, "%03d", c.status);
  EXPECT_TRUE(r.standardOutput.starts_with(std::string("Runtime error ") + code + " at "))
      << r.standardOutput;
  EXPECT_EQ(r.standardError, c.words + std::string(kErrorLineEnd));
  EXPECT_EQ(fs::exists(dir / "temp.kvd"), c.scratch);
}
INSTANTIATE_TEST_SUITE_P(Causes, StopWords,
                         ::testing::ValuesIn(stops::stopCasesFor(stops::kInProcess)), ByName());

}  // namespace
}  // namespace kavrid
