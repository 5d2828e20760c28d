/*
 * Puts known bytes into a fresh directory, drives the text layer over them and compares the lines
 * given, the bytes left in the file and the error code in ioError. That code is one global which
 * the layer's calls share and which stays set until it is cleared, so a test that goes on after an
 * expected error first resets it. Rules with many inputs are tables of rows, each row run as a
 * test of its own. The lock tests play the other run with a second open in the same process.
 */
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scripted_console.h"
#include "support/system_seam.h"
#include "support/table_rows.h"
#include "support/text_file_fixture.h"
#include "text/append_rollback.h"
#include "text/number_text.h"
#include "text/whole_file.h"

namespace kavrid {
namespace {

using kavrid::testing::ByName;
using kavrid::testing::freshDirectory;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::TextFileTest;
using kavrid::testing::writeFile;

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};
void PrintTo(const LinesCase& c, std::ostream* os) {
  printRow(os, c.name)("bytes", c.bytes)("lines", c.lines);
}
class LineReading : public TextFileTest, public ::testing::WithParamInterface<LinesCase> {};
TEST_P(LineReading, SplitsLikeTheOldLibrary) {
  openBytes(GetParam().bytes);
  EXPECT_EQ(allLines(), GetParam().lines);
  EXPECT_EQ(ioError, 0);
}
// In "a\r\r\nb" the first CR has no LF behind it and ends "a", the second forms CR LF and ends an
// empty line, then comes "b". A line end as the last bytes opens no further line, so "a\r\n\r\n"
// gives two lines and not three. Literals are split behind \x1A because C++ would take a following
// letter from a to f as another digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Rules, LineReading,
    ::testing::Values(LinesCase{"EmptyFile", "", {}}, LinesCase{"OneLine", "one\r\n", {"one"}},
                      LinesCase{"LastLineWithoutLineEnd", "one", {"one"}},
                      LinesCase{"LoneCrEndsALine", "a\r\r\nb", {"a", "", "b"}},
                      LinesCase{"LoneLfEndsALine", "a\nb\nc\n", {"a", "b", "c"}},
                      LinesCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
                      LinesCase{"EmptyLinesBetweenLfs", "a\n\nb\r\n\n", {"a", "", "b", ""}},
                      LinesCase{"CrLfCrLfGivesOneMoreEmptyLine", "a\r\n\r\n", {"a", ""}},
                      LinesCase{"EndMarkEndsTheData",
                                "ab\x1A"
                                "cd\r\nef",
                                {"ab"}},
                      LinesCase{"EndMarkFirst",
                                "\x1A"
                                "abc",
                                {}},
                      LinesCase{"LoneCrsOnly", "a\rb\r", {"a", "b"}},
                      // the rest of a long line is lost
                      LinesCase{"LongLineCutAt255",
                                std::string(300, 'x') + "\r\nnext\r\n",
                                {std::string(255, 'x'), "next"}},
                      LinesCase{"LineOfExactly255",
                                std::string(255, 'y') + "\r\nz",
                                {std::string(255, 'y'), "z"}},
                      LinesCase{"LineOf1000EndedByLf",
                                std::string(1000, 'L') + "\nq",
                                {std::string(255, 'L'), "q"}}),
    ByName());

// The read-ahead buffer's edge falls between the two bytes of a line end:
// CR LF stays one line end, LF CR two.
struct EdgeCase {
  const char* name;
  const char* lineEnd;
  std::vector<std::string> behind;  // the lines after the first
};
void PrintTo(const EdgeCase& c, std::ostream* os) {
  printRow(os, c.name)("lineEnd", c.lineEnd)("behind", c.behind);
}
class ReadAheadEdge : public TextFileTest, public ::testing::WithParamInterface<EdgeCase> {};
TEST_P(ReadAheadEdge, SplitsALineEndAsAnywhereElse) {
  // One byte short of the buffer, so that the first byte of the line end is the last one buffered
  // and the second comes only with the refill. A reader that took the CR for a whole line end
  // there would give an extra empty line for CR LF.
  std::string bytes(kReadAheadSize - 1, 'a');
  bytes += GetParam().lineEnd;
  bytes += "b\r\n";
  openBytes(bytes);
  auto lines = allLines();
  ASSERT_FALSE(lines.empty());
  // The first line is left out, because its length follows from kReadAheadSize and the cut at 255
  // bytes. Behind it, LF CR gives an empty line, ended by the CR, and then "b".
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), GetParam().behind);
}
INSTANTIATE_TEST_SUITE_P(LineEnds, ReadAheadEdge,
                         ::testing::Values(EdgeCase{"CrLf", "\r\n", {"b"}},
                                           EdgeCase{"LfCr", "\n\r", {"", "b"}}),
                         ByName());

// A caller that does not ask atEnd gets empty lines without end and no error, so a loop over
// readLine has to ask it.
TEST_F(TextFileTest, ReadingPastTheEndGivesEmptyLinesAndNoError) {
  openBytes("only");
  EXPECT_EQ(readLine(f_).str(), "only");
  EXPECT_TRUE(atEnd(f_));
  EXPECT_EQ(readLine(f_).str(), "");
  EXPECT_EQ(ioError, 0);
}

// The rows of the number reader: each is read as the typed answer is, from
// a file, and as the value of --first is, from the same bytes as a text.
struct IntegerCase {
  const char* name;
  std::string bytes;
  int32_t value;
  // Either 0 or 106 here. With 106 the value is 0, so only ioError tells a bad number from a typed
  // 0.
  uint16_t error;
  std::string nextLine;  // what readLine gives after the number
  // The value comes from the end of the data (no number, an end mark), which
  // a text does not have: the row is read from a file only.
  bool endOfData = false;
};
void PrintTo(const IntegerCase& c, std::ostream* os) {
  printRow(os, c.name)("bytes", c.bytes)("value", c.value)("error", c.error)(
      "nextLine", c.nextLine)("endOfData", c.endOfData);
}
// Two suites share these rows. Hexadecimal digits fill a 32-bit pattern, hence $FFFFFFFF is -1,
// while $100000000 needs a 33rd bit and gives 106. Decimal digits have to fit with their sign:
// 2147483648 is one too many, -2147483648 is not. In the row with 32 zeros and "77" the token is
// full before the sevens, so the value is 0.
std::vector<IntegerCase> integerCases() {
  return {
      IntegerCase{.name = "BlanksAround",
                  .bytes = "  42  \r\nnext",
                  .value = 42,
                  .error = 0,
                  .nextLine = "next"},
      IntegerCase{
          .name = "PlusSign", .bytes = "+7\r\nnext", .value = 7, .error = 0, .nextLine = "next"},
      IntegerCase{.name = "MinusZero", .bytes = "-0\r\n", .value = 0, .error = 0, .nextLine = ""},
      IntegerCase{
          .name = "Hexadecimal", .bytes = "$1F\r\n", .value = 31, .error = 0, .nextLine = ""},
      IntegerCase{.name = "NegativeHexadecimal",
                  .bytes = "-$10\r\n",
                  .value = -16,
                  .error = 0,
                  .nextLine = ""},
      IntegerCase{.name = "RestOfTheLineAfterABlankIsPassedOver",
                  .bytes = "1 2\r\nnext",
                  .value = 1,
                  .error = 0,
                  .nextLine = "next"},
      IntegerCase{.name = "EmptyLinesAndTabBeforeTheNumber",
                  .bytes = "\r\n\r\n \t 9\r\nnext",
                  .value = 9,
                  .error = 0,
                  .nextLine = "next"},
      IntegerCase{.name = "LfLineEndsAndWordsBehind",
                  .bytes = "\n\n 8 rest\nnext\n",
                  .value = 8,
                  .error = 0,
                  .nextLine = "next"},
      IntegerCase{.name = "HexadecimalAllOnesIsMinusOne",
                  .bytes = "$FFFFFFFF\r\n",
                  .value = -1,
                  .error = 0,
                  .nextLine = ""},
      IntegerCase{.name = "HexadecimalLeadingZerosToTheSmallest",
                  .bytes = "$000000000080000000\r\n",
                  .value = INT32_MIN,
                  .error = 0,
                  .nextLine = ""},
      IntegerCase{.name = "DecimalSmallest",
                  .bytes = "-2147483648\r\n",
                  .value = INT32_MIN,
                  .error = 0,
                  .nextLine = ""},
      IntegerCase{.name = "ManyLeadingZeros",
                  .bytes = "000000000000000000000000000012\r\n",
                  .value = 12,
                  .error = 0,
                  .nextLine = ""},
      // Only the token's first 32 bytes count: the digits behind them are
      // passed over with the rest of the line.
      IntegerCase{.name = "OnlyTheFirst32BytesOfTheTokenCount",
                  .bytes = std::string(32, '0') + "77\r\nnext",
                  .value = 0,
                  .error = 0,
                  .nextLine = "next"},
      IntegerCase{.name = "EmptyFileIsZero",
                  .bytes = "",
                  .value = 0,
                  .error = 0,
                  .nextLine = "",
                  .endOfData = true},
      IntegerCase{.name = "EndMarkBeforeTheNumberIsZero",
                  .bytes = "  \r\n\x1A"
                           "5",
                  .value = 0,
                  .error = 0,
                  .nextLine = "",
                  .endOfData = true},
      IntegerCase{.name = "LetterBehindDigitsIs106",
                  .bytes = "12a\r\n",
                  .value = 0,
                  .error = 106,
                  .nextLine = ""},
      IntegerCase{
          .name = "PlusAloneIs106", .bytes = "+\r\n", .value = 0, .error = 106, .nextLine = ""},
      IntegerCase{
          .name = "MinusAloneIs106", .bytes = "-\r\n", .value = 0, .error = 106, .nextLine = ""},
      IntegerCase{
          .name = "DollarAloneIs106", .bytes = "$\r\n", .value = 0, .error = 106, .nextLine = ""},
      IntegerCase{.name = "DecimalOverflowIs106",
                  .bytes = "2147483648\r\n",
                  .value = 0,
                  .error = 106,
                  .nextLine = ""},
      IntegerCase{.name = "HexadecimalOverflowIs106",
                  .bytes = "$100000000\r\n",
                  .value = 0,
                  .error = 106,
                  .nextLine = ""},
      IntegerCase{.name = "DollarInsideIs106",
                  .bytes = "1$2\r\n",
                  .value = 0,
                  .error = 106,
                  .nextLine = ""},
      IntegerCase{.name = "NonAsciiByteIs106",
                  .bytes = "\xB0"
                           "1\r\n",
                  .value = 0,
                  .error = 106,
                  .nextLine = ""},
      IntegerCase{
          .name = "WordIs106", .bytes = "abc\r\n", .value = 0, .error = 106, .nextLine = ""}};
}
std::vector<IntegerCase> textIntegerCases() {
  std::vector<IntegerCase> rows;
  for (const IntegerCase& c : integerCases()) {
    if (!c.endOfData) rows.push_back(c);
  }
  return rows;
}

class IntegerReading : public TextFileTest, public ::testing::WithParamInterface<IntegerCase> {};
TEST_P(IntegerReading, ReadsOneNumberAndPassesOverTheLine) {
  const auto& c = GetParam();
  openBytes(c.bytes);
  EXPECT_EQ(readIntegerLine(f_), c.value);
  EXPECT_EQ(ioError, c.error);
  // After a 106 the error is still pending and readLine would give an empty line whatever the
  // position, so only rows without an error can show that the rest of the line was passed over.
  if (c.error == 0) {
    EXPECT_EQ(readLine(f_).str(), c.nextLine);
  }
}
INSTANTIATE_TEST_SUITE_P(Rules, IntegerReading, ::testing::ValuesIn(integerCases()), ByName());

class NumberGivenAsText : public TextFileTest, public ::testing::WithParamInterface<IntegerCase> {};
// The text is given with its line end and all that stands behind it, so integerFromText has to
// stop where the file reader does: "1 2\r\nnext" is 1 here too.
TEST_P(NumberGivenAsText, ReadsAsTheTypedNumberIs) {
  const auto& c = GetParam();
  EXPECT_EQ(integerFromText(c.bytes, "the option --first"), c.value);
  EXPECT_EQ(ioError, c.error);
}
INSTANTIATE_TEST_SUITE_P(Rules, NumberGivenAsText, ::testing::ValuesIn(textIntegerCases()),
                         ByName());

TEST_F(TextFileTest, WritingPutsCrLfAndNothingElse) {
  bindName(f_, path("out"));
  openForWriting(f_);
  // The length is given because the text holds a NUL, at which a plain C string would end. Of the
  // 9 bytes expected, 6 come from here, 2 from endLine and 1 from the last write.
  write(f_, std::string_view("a\nb\x1A\0c", 6));
  endLine(f_);
  write(f_, "\xFF");
  close(f_);
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(readFile(path("out")), std::string("a\nb\x1A\0c\r\n\xFF", 9));
}

TEST_F(TextFileTest, OpeningForWritingEmptiesAnExistingFile) {
  writeFile(path("out"), "old content");
  bindName(f_, path("out"));
  openForWriting(f_);
  close(f_);
  EXPECT_EQ(readFile(path("out")), "");
}

// Shared by two suites: Appending writes "new" straight after the open, OpenLine ends an open last
// line first. So "abc" with an end mark becomes "abcnew" in the one and "abc\r\nnew" in the other.
struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // with "new" appended
};
void PrintTo(const AppendCase& c, std::ostream* os) {
  printRow(os, c.name)("before", c.before)("after", c.after);
}
class Appending : public TextFileTest, public ::testing::WithParamInterface<AppendCase> {};
TEST_P(Appending, CutsAnEndMarkInTheLast128Bytes) {
  writeFile(path("ctl"), GetParam().before);
  bindName(f_, path("ctl"));
  openForAppending(f_);
  write(f_, "new");
  close(f_);
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(readFile(path("ctl")), GetParam().after);
}
// With 127 bytes behind it, the 26 is byte 1 of 129 and the tail starts at 129 - 128 = 1, so it is
// found and only "x" is kept. With 128 bytes behind it, the tail of the 130 bytes starts at 2, one
// past the mark, and nothing is cut.
INSTANTIATE_TEST_SUITE_P(Rules, Appending,
                         ::testing::Values(AppendCase{"ToAnEmptyFile", "", "new"},
                                           AppendCase{"AfterAWholeLine", "abc\r\n", "abc\r\nnew"},
                                           AppendCase{"EndMarkAtTheEndIsCut", "abc\x1A", "abcnew"},
                                           AppendCase{"CutAtTheFirstEndMark",
                                                      "ab\x1A"
                                                      "cd\x1A"
                                                      "ef",
                                                      "abnew"},
                                           // a 26 exactly 128 bytes from the end is looked at
                                           AppendCase{"EndMark128BytesFromTheEndIsCut",
                                                      "x\x1A" + std::string(127, 'y'), "xnew"},
                                           // a 26 further away stays
                                           AppendCase{"EndMarkFurtherAwayStays",
                                                      "x\x1A" + std::string(128, 'y'),
                                                      "x\x1A" + std::string(128, 'y') + "new"}),
                         ByName());

// A last line without its line end is ended once before what is appended;
// a file that ends in CR or LF, or is empty (also after the cut), is not.
class OpenLine : public TextFileTest, public ::testing::WithParamInterface<AppendCase> {};
TEST_P(OpenLine, IsEndedOnceBeforeTheNewText) {
  writeFile(path("ctl"), GetParam().before);
  bindName(f_, path("ctl"));
  openForAppending(f_);
  endOpenLine(f_);
  write(f_, "new");
  // Changes nothing, although "new" has no line end: the call ends only the line that the open
  // found, and the rows expect "new" to stand last.
  endOpenLine(f_);
  close(f_);
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(readFile(path("ctl")), GetParam().after);
}
// Where the cut falls on the first byte of the tail, nothing of the 128 bytes is left to tell how
// the line ended. With "x\r\n", a 26 and 127 bytes, the tail starts at 131 - 128 = 3, the mark, so
// the LF at 2 has to be looked at for itself. With "x" right in front of the mark the line is open
// and gets its CR LF.
INSTANTIATE_TEST_SUITE_P(
    Rules, OpenLine,
    ::testing::Values(AppendCase{"EmptyFile", "", "new"},
                      AppendCase{"LineWithoutLineEndIsEnded", "abc", "abc\r\nnew"},
                      AppendCase{"EndsInCrLf", "abc\r\n", "abc\r\nnew"},
                      AppendCase{"EndsInCr", "abc\r", "abc\rnew"},
                      AppendCase{"EndsInLf", "abc\n", "abc\nnew"},
                      AppendCase{"OpenLineBeforeTheCutEndMark", "abc\x1A", "abc\r\nnew"},
                      AppendCase{"WholeLineBeforeTheCutEndMark", "abc\r\n\x1A", "abc\r\nnew"},
                      AppendCase{"OnlyAnEndMark", "\x1A", "new"},
                      // the cut at the tail's first byte: the byte in front decides
                      AppendCase{"CutAtTheTailsFirstByteAfterAnOpenLine",
                                 "x\x1A" + std::string(127, 'y'), "x\r\nnew"},
                      AppendCase{"CutAtTheTailsFirstByteAfterAWholeLine",
                                 "x\r\n\x1A" + std::string(127, 'y'), "x\r\nnew"},
                      // a long last line
                      AppendCase{"LongOpenLine", std::string(300, 'z'),
                                 std::string(300, 'z') + "\r\nnew"}),
    ByName());

TEST_F(TextFileTest, TheEndedLineIsTakenBackWithTheRest) {
  writeFile(path("ctl"), "abc");
  bindName(f_, path("ctl"));
  openForAppending(f_);
  endOpenLine(f_);
  write(f_, std::string(300, 'w'));  // handed on in part
  // The append so far is 302 bytes, partly in the file and partly still buffered. The roll-back
  // has to cut the file to its 3 old bytes and drop the buffer without writing it. The CR LF of
  // endOpenLine goes too, since it belongs to the append.
  rollBackAppend(f_);
  EXPECT_EQ(f_.mode, FileMode::Closed);
  EXPECT_EQ(readFile(path("ctl")), "abc");
}

TEST_F(TextFileTest, AppendingToAMissingFileFailsWith2AndCreatesNothing) {
  bindName(f_, path("missing"));
  openForAppending(f_);
  EXPECT_EQ(ioError, 2);
  EXPECT_EQ(f_.mode, FileMode::Closed);
  EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

// An open without a name gives 102, a close of a file that is not open 103, a read of one 104 and
// a write 105. The resets keep an earlier code from hiding the next. atEnd answers true along with
// its 104, so a loop that waits for the end stops.
TEST_F(TextFileTest, ModeErrors) {
  TextFile unbound;
  openForReading(unbound);
  EXPECT_EQ(ioError, 102);
  EXPECT_EQ(unbound.mode, FileMode::Unbound);
  resetTextLayer();
  close(unbound);
  EXPECT_EQ(ioError, 103);
  resetTextLayer();
  bindName(f_, path("x"));
  close(f_);
  EXPECT_EQ(ioError, 103);
  resetTextLayer();
  EXPECT_TRUE(atEnd(f_));
  EXPECT_EQ(ioError, 104);
  resetTextLayer();
  write(f_, "x");
  EXPECT_EQ(ioError, 105);
}

TEST_F(TextFileTest, APendingErrorMakesReadsAndWritesDoNothing) {
  openBytes("line\r\n");
  // Set by hand, as if some other operation had failed; the calls below must leave it at 5. atEnd
  // says true though a line is left, which lets a reading loop run out after a failure.
  ioError = 5;
  EXPECT_EQ(readLine(f_).str(), "");
  EXPECT_EQ(readIntegerLine(f_), 0);
  EXPECT_TRUE(atEnd(f_));
  EXPECT_EQ(ioError, 5);
  ioError = 0;
  EXPECT_EQ(readLine(f_).str(), "line");  // nothing was consumed meanwhile
}

// The codes of the opens and the erase for names that cannot be used, the
// same on every system: a missing file 2, a missing folder (or a file where
// a folder should be) 3, a folder named as a file 5, at the open itself.
enum class Operation { Read, Write, Append, Erase };
struct NameCase {
  const char* name;
  const char* file;  // below the test's directory
  Operation operation;
  uint16_t code;
};
void PrintTo(const NameCase& c, std::ostream* os) {
  // Indexed by the value of Operation, so the words must stand in the order of its enumerators.
  static const char* const kOperations[] = {"read", "write", "append", "erase"};
  printRow(os, c.name)("file", c.file)("operation", kOperations[static_cast<int>(c.operation)])(
      "code", c.code);
}
class UnusableName : public TextFileTest, public ::testing::WithParamInterface<NameCase> {};
TEST_P(UnusableName, GivesItsCode) {
  const NameCase& c = GetParam();
  writeFile(path("plain"), "x");
  std::filesystem::create_directory(path("dir"));
  bindName(f_, path(c.file));
  switch (c.operation) {
    case Operation::Read:
      openForReading(f_);
      break;
    case Operation::Write:
      openForWriting(f_);
      break;
    case Operation::Append:
      openForAppending(f_);
      break;
    case Operation::Erase:
      eraseFile(f_);
      break;
  }
  EXPECT_EQ(ioError, c.code);
  if (c.operation != Operation::Erase) {
    EXPECT_EQ(f_.mode, FileMode::Closed);
  }
  EXPECT_TRUE(std::filesystem::is_directory(path("dir")));
  EXPECT_FALSE(std::filesystem::exists(path("missing")));
}
// The place of the missing part decides: "dir/missing" lacks only its last part and gives 2,
// "missing/below" lacks a folder on the way and gives 3, as does "plain/below", where a file
// stands in the folder's place. There is no row for writing "missing" itself, because that open
// would create it.
INSTANTIATE_TEST_SUITE_P(
    Codes, UnusableName,
    ::testing::Values(NameCase{"ReadMissingFile", "missing", Operation::Read, 2},
                      NameCase{"ReadBelowMissingFolder", "missing/below", Operation::Read, 3},
                      NameCase{"ReadTwoFoldersDown", "missing/deeper/below", Operation::Read, 3},
                      NameCase{"ReadFolder", "dir", Operation::Read, 5},
                      NameCase{"ReadMissingInFolder", "dir/missing", Operation::Read, 2},
                      NameCase{"WriteBelowPlainFile", "plain/below", Operation::Write, 3},
                      NameCase{"WriteBelowMissingFolder", "missing/below", Operation::Write, 3},
                      NameCase{"WriteFolder", "dir", Operation::Write, 5},
                      NameCase{"AppendMissingFile", "missing", Operation::Append, 2},
                      NameCase{"AppendBelowMissingFolder", "missing/below", Operation::Append, 3},
                      NameCase{"AppendFolder", "dir", Operation::Append, 5},
                      NameCase{"EraseMissingFile", "missing", Operation::Erase, 2},
                      NameCase{"EraseBelowMissingFolder", "missing/below", Operation::Erase, 3}),
    ByName());

// ---- Files held against other runs -------------------------------------------
// Another run is another open of the file here: locks bind every other open
// (of this process too), not only other processes.

TEST_F(TextFileTest, AFileHeldForTheRunKeepsOthersOutUntilItIsErased) {
  writeFile(path("temp.kvd"), "left behind\r\n");
  bindName(f_, path("temp.kvd"));
  openForWriting(f_, FileLock::UntilErased);
  ASSERT_EQ(ioError, 0);
  EXPECT_EQ(readFile(path("temp.kvd")), "");  // emptied once held
  write(f_, "mine");
  endLine(f_);
  // The holder's own opens and closes go on, and the hold outlives them.
  openForReading(f_);
  // No close stands between the three opens of f_. What is still buffered has to be handed on all
  // the same, or "mine" would be missing from the check further down.
  openForAppending(f_);
  write(f_, "more");
  endLine(f_);
  close(f_);
  ASSERT_EQ(ioError, 0);

  TextFile other;
  bindName(other, path("temp.kvd"));
  // The lock has to be tried before the file is emptied. The other way round, a refused run would
  // already have destroyed the holder's text when it learns of the 32.
  openForWriting(other, FileLock::UntilErased);
  EXPECT_EQ(ioError, 32);
  EXPECT_EQ(other.mode, FileMode::Closed);
  EXPECT_EQ(readFile(path("temp.kvd")), "mine\r\nmore\r\n");  // not emptied
  // Named again as a file whose opens wait for other runs' locks, it does
  // not wait for this run's own hold.
  ioError = 0;
  TextFile named;
  bindName(named, path("temp.kvd"));
  // UntilClosed waits for other runs, but here the holder and the waiter are the same thread and
  // the wait would never end, so the open has to fail at once.
  openForAppending(named, FileLock::UntilClosed);
  EXPECT_EQ(ioError, 32);

  resetTextLayer();
  eraseFile(f_);  // while it is held
  ASSERT_EQ(ioError, 0);
  EXPECT_FALSE(std::filesystem::exists(path("temp.kvd")));
  openForWriting(other, FileLock::UntilErased);
  EXPECT_EQ(ioError, 0);
  // The close alone does not let an UntilErased hold go; the erase does, and it also removes the
  // file.
  close(other);
  eraseFile(other);
}

TEST_F(TextFileTest, AFileLockedUntilClosedIsLetGoByTheClose) {
  writeFile(path("MSGAREA.CTL"), "old\r\n\x1A");
  bindName(f_, path("MSGAREA.CTL"));
  openForAppending(f_, FileLock::UntilClosed);
  ASSERT_EQ(ioError, 0);
  // Held: another run's lock fails (without waiting, as a test must).
  sys::Handle h = sys::kNoHandle;
  // This and the size start with values that the open must replace, so an output left untouched
  // fails the checks.
  bool isDevice = true;
  int64_t size = -1;
  ASSERT_EQ(sys::openForAppend(path("MSGAREA.CTL").c_str(), h, isDevice, size), 0);
  EXPECT_FALSE(isDevice);
  EXPECT_EQ(size, 5);  // the end mark is cut
  EXPECT_EQ(sys::lockFile(h, sys::LockWait::Fail), 32);
  // The lock binds runs only: the file can be read meanwhile.
  char old[5] = {};
  size_t got = 0;
  // On Windows a byte-range lock keeps other handles from reading the locked bytes, so the read
  // goes through only if the lock leaves the text's own bytes free.
  EXPECT_EQ(sys::readAt(h, 0, old, sizeof old, got), 0);
  EXPECT_EQ(std::string(old, got), "old\r\n");
  write(f_, "new");
  endLine(f_);
  close(f_);
  ASSERT_EQ(ioError, 0);
  EXPECT_EQ(sys::lockFile(h, sys::LockWait::Fail), 0);
  EXPECT_EQ(sys::close(h), 0);
  EXPECT_EQ(readFile(path("MSGAREA.CTL")), "old\r\nnew\r\n");
}

TEST_F(TextFileTest, AnOpenThatWaitedForTheLockGoesOnBehindTheOtherRunsBlock) {
  writeFile(path("MSGAREA.CTL"), "old\r\n");
  sys::Handle other = sys::kNoHandle;
  bool isDevice = false;
  int64_t size = 0;
  ASSERT_EQ(sys::openForAppend(path("MSGAREA.CTL").c_str(), other, isDevice, size), 0);
  ASSERT_EQ(sys::lockFile(other, sys::LockWait::Wait), 0);
  bindName(f_, path("MSGAREA.CTL"));
  // The other run appends its block and lets the lock go while this one
  // waits for it.
  bool appendedMeanwhile = false;
  // There is no second thread: the function runs inside the openForAppending below, at the start
  // of its wait. It uses the locals by reference, so it has to run before the test returns, which
  // the check of appendedMeanwhile confirms. The write comes before the close, since the close
  // lets the lock go.
  kavrid::testing::atTheNextLockWait([&] {
    size_t written = 0;
    EXPECT_EQ(sys::write(other, "other\r\n", 7, written), 0);
    EXPECT_EQ(sys::close(other), 0);
    appendedMeanwhile = true;
  });
  // The file is 5 bytes long when this open starts and 12 when it gets the lock. The end must be
  // taken after the wait: with the old 5, the roll-back would cut the other run's block away.
  openForAppending(f_, FileLock::UntilClosed);  // waits for the other run
  ASSERT_TRUE(appendedMeanwhile);
  write(f_, "mine");
  endLine(f_);
  // As after a failed write: this block is taken back, and only this one.
  rollBackAppend(f_);
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(f_.mode, FileMode::Closed);
  EXPECT_EQ(readFile(path("MSGAREA.CTL")), "old\r\nother\r\n");
}

TEST_F(TextFileTest, NamesStopAtNulAndALongerNameThan255BytesIsNeverOpened) {
  bindName(f_, std::string_view("abc\0def", 7));
  EXPECT_EQ(f_.name.str(), "abc");
  EXPECT_TRUE(f_.nameFits);
  // The first 255 bytes name an existing file, which must not be opened.
  std::string name = path("n");
  // Fills the name up to exactly 255 bytes, the longest that fits. path("n") must not be longer
  // itself, or the subtraction would wrap round.
  name += std::string(255 - name.size(), 'n');
  writeFile(name, "x");
  // These are 259 bytes, of which the first 255 are the name of the file just written. An open
  // that went by the cut name would succeed on the wrong file, so it has to stop with 3.
  bindName(f_, name + ".new");
  EXPECT_FALSE(f_.nameFits);
  EXPECT_EQ(f_.name.str(), name);
  openForAppending(f_);
  EXPECT_EQ(ioError, 3);
  EXPECT_EQ(f_.mode, FileMode::Closed);
  resetTextLayer();
  bindName(f_, name);
  // This name fits by its length, but the mark says that it was cut earlier, and that alone must
  // stop both the open and the erase.
  markNameCut(f_);
  openForReading(f_);
  EXPECT_EQ(ioError, 3);
  resetTextLayer();
  eraseFile(f_);
  EXPECT_EQ(ioError, 3);
  EXPECT_EQ(readFile(name), "x");
}

// Whether a line was longer than the 255 bytes that readLine gives.
struct CutCase {
  const char* name;
  std::string bytes;
  bool cut;
};
void PrintTo(const CutCase& c, std::ostream* os) {
  printRow(os, c.name)("bytes", c.bytes)("cut", c.cut);
}
class LineCut : public TextFileTest, public ::testing::WithParamInterface<CutCase> {};
TEST_P(LineCut, IsTold) {
  openBytes(GetParam().bytes + "next\r\n");
  // Starts as the opposite of what is expected, so that a readLine that leaves it unset fails the
  // row.
  bool cut = !GetParam().cut;
  BoundedString line = readLine(f_, cut);
  EXPECT_EQ(cut, GetParam().cut);
  EXPECT_EQ(line.view(), GetParam().bytes.substr(0, std::min<size_t>(255, line.length())));
  // The second read shows that the rest of a cut line was passed over and that cut is set anew,
  // back to false. Behind an end mark there is no second line, so that row gets an empty one.
  EXPECT_EQ(readLine(f_, cut).str(),
            GetParam().bytes.find('\x1A') == std::string::npos ? "next" : "");
  EXPECT_FALSE(cut);
}
// A full line and a cut one differ only in what follows the 255th byte: a line end or a 26 there
// means that nothing was lost, while one more "a" means a cut.
INSTANTIATE_TEST_SUITE_P(
    Lengths, LineCut,
    ::testing::Values(CutCase{"Short", "abc\r\n", false},
                      CutCase{"Exactly255", std::string(255, 'a') + "\r\n", false},
                      CutCase{"Exactly255ThenLf", std::string(255, 'a') + "\n", false},
                      CutCase{"Exactly255ThenEndMark", std::string(255, 'a') + "\x1A", false},
                      CutCase{"Of256", std::string(256, 'a') + "\r\n", true},
                      CutCase{"Of1000", std::string(1000, 'a') + "\n", true}),
    ByName());

// The stop's words name the file of the failed operation by its role and
// name, the standard streams for the empty name, and give the reason.
TEST_F(TextFileTest, StopWordsNameTheFailedFile) {
  auto words = [](uint16_t code) {
    char out[600];
    return std::string(out, stopWords(code, out, sizeof out));
  };
  EXPECT_EQ(words(2), "kavrid: file not found");  // nothing failed yet
  TextFile standard;
  standard.role = "MSGAREA.CTL";
  bindName(standard, "");
  close(standard);
  EXPECT_EQ(words(ioError), "kavrid: MSGAREA.CTL (the standard output): file not open");
  resetTextLayer();
  standard.role = "SQUISH.CFG";
  openForReading(standard);
  write(standard, "x");
  EXPECT_EQ(words(ioError), "kavrid: SQUISH.CFG (the standard input): file not open for writing");
  close(standard);
  resetTextLayer();
  bindName(f_, path("missing"));
  openForReading(f_);
  // f_ has been given no role, so the name stands alone in quotes. The codes below were not raised
  // by any operation: the words take the reason from the code passed in and the file from the last
  // failure. 39 has no words of its own and is written as a number of three digits.
  EXPECT_EQ(words(ioError), "kavrid: \"" + path("missing") + "\": file not found");
  EXPECT_EQ(words(101), "kavrid: \"" + path("missing") + "\": disk full");
  EXPECT_EQ(words(150), "kavrid: \"" + path("missing") + "\": write-protected");
  EXPECT_EQ(words(39), "kavrid: \"" + path("missing") + "\": error 039");
}

TEST(StopLine, HasTheOldForm) {
  EXPECT_EQ(stopLine(2, {0x0001, 0x0017}).view(), "Runtime error 002 at 0001:0017.\r\n");
  EXPECT_EQ(stopLine(162, {0x0000, 0xABCD}).view(), "Runtime error 162 at 0000:ABCD.\r\n");
}

TEST(StopLine, NamesTheUnitAndLineOfTheCheck) {
  std::source_location here = std::source_location::current();
  CheckLocation at = locate(StopUnit{0x0003}, here);
  EXPECT_EQ(at.unit, 0x0003);
  EXPECT_EQ(at.line, here.line());
}

// ---- A file read through to its last byte ------------------------------------------

struct WholeCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // as given, a 26 as a blank
  int64_t firstMark;               // where the first 26 stands, -1 for none
  int32_t firstMarkLine;
};
void PrintTo(const WholeCase& c, std::ostream* os) {
  printRow(os, c.name)("bytes", c.bytes)("lines", c.lines);
}
// Each row is read through buffers of 1, 2, 3 and 128 bytes, so that every
// line end and every mark also meets a refill.
class WholeFileReading : public TextFileTest, public ::testing::WithParamInterface<WholeCase> {};
TEST_P(WholeFileReading, TakesEveryByteAndAnEndMarkAsABlank) {
  const WholeCase& c = GetParam();
  writeFile(path("in"), c.bytes);
  for (size_t capacity : {1u, 2u, 3u, 128u}) {
    std::vector<unsigned char> buffer(capacity);
    WholeFile f;
    ASSERT_TRUE(openWholeFile(f, path("in"), true, "MSGAREA.CTL", buffer.data(), capacity));
    std::vector<std::string> lines;
    BoundedString line;
    while (readWholeLine(f, line)) lines.push_back(line.str());
    // The counts are read after the close, which must leave them in f. They cover the whole file:
    // bytes takes in line ends, marks and the rest of a long line, not only what was given as
    // lines.
    closeWholeFile(f);
    EXPECT_EQ(ioError, 0);
    EXPECT_EQ(lines, c.lines) << capacity;
    EXPECT_EQ(f.lines, static_cast<int32_t>(c.lines.size())) << capacity;
    EXPECT_EQ(f.bytes, static_cast<int64_t>(c.bytes.size())) << capacity;
    EXPECT_EQ(f.firstMark, c.firstMark) << capacity;
    EXPECT_EQ(f.firstMarkLine, c.firstMarkLine) << capacity;
  }
}
INSTANTIATE_TEST_SUITE_P(
    Bytes, WholeFileReading,
    ::testing::Values(WholeCase{"Empty", "", {}, -1, 0},
                      WholeCase{"LineEndsOfEveryKind", "a\r\nb\rc\nd", {"a", "b", "c", "d"}, -1, 0},
                      WholeCase{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}, -1, 0},
                      WholeCase{"AMarkEndsNothing",
                                "a\x1A"
                                "b\r\nc\x1A\r\n\x1A",
                                {"a b", "c ", " "},
                                1,
                                1},
                      WholeCase{"AMarkAloneAtTheEnd", "a\r\n\x1A", {"a", " "}, 3, 2},
                      // The rest of a long line is passed over, but looked at for a mark.
                      WholeCase{"ALongLineIsCutAndItsRestLookedAt",
                                std::string(300, 'x') + "\x1A\r\nb",
                                {std::string(255, 'x'), "b"},
                                300,
                                1}),
    ByName());

// A writer that keeps appending while the file is read never keeps the
// read going: what was appended after the open is not read.
TEST_F(TextFileTest, AWholeFileIsReadToTheLengthItHadAtTheOpen) {
  writeFile(path("in"), "MsgArea 1\r\n");
  // Smaller than the 11 bytes of the file, so that reads are still due after the append; a buffer
  // that took the whole file at once would not show where the reading stops.
  unsigned char buffer[4];
  WholeFile f;
  ASSERT_TRUE(openWholeFile(f, path("in"), true, "MSGAREA.CTL", buffer, sizeof buffer));
  {
    std::ofstream more(path("in"), std::ios::binary | std::ios::app);
    more << "MsgArea 2\r\nMsgArea 3\r\n";
  }
  std::vector<std::string> lines;
  BoundedString line;
  while (readWholeLine(f, line)) lines.push_back(line.str());
  closeWholeFile(f);
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(lines, std::vector<std::string>{"MsgArea 1"});
  EXPECT_EQ(f.bytes, 11);
}

// Both failures return false, and ioError tells them apart: a device is turned down without an
// error and leaves no handle to close, a missing file gives kFileNotFound. A caller has to look at
// both.
TEST_F(TextFileTest, AWholeFileThatIsNoRegularFileIsNeverRead) {
  unsigned char buffer[16];
  WholeFile f;
  EXPECT_FALSE(openWholeFile(f, testing::deviceName(), true, "MSGAREA.CTL", buffer, sizeof buffer));
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(f.handle, sys::kNoHandle);
  EXPECT_FALSE(openWholeFile(f, path("missing"), true, "MSGAREA.CTL", buffer, sizeof buffer));
  EXPECT_EQ(ioError, kFileNotFound);
}

}  // namespace
}  // namespace kavrid
