#include "text/text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scripted_console.h"
#include "support/text_file_fixture.h"

namespace kavrid {
namespace {

using kavrid::testing::freshDirectory;
using kavrid::testing::readFile;
using kavrid::testing::TextFileTest;
using kavrid::testing::writeFile;

struct LinesCase {
  std::string bytes;
  std::vector<std::string> lines;
};
class LineReading : public TextFileTest, public ::testing::WithParamInterface<LinesCase> {};
TEST_P(LineReading, SplitsLikeTheOldLibrary) {
  openBytes(GetParam().bytes);
  EXPECT_EQ(allLines(), GetParam().lines);
  EXPECT_EQ(ioError, 0);
}
INSTANTIATE_TEST_SUITE_P(
    Rules, LineReading,
    ::testing::Values(LinesCase{"", {}}, LinesCase{"one\r\n", {"one"}}, LinesCase{"one", {"one"}},
                      LinesCase{"a\r\r\nb", {"a", "", "b"}},  // lone CR ends a line
                      LinesCase{"a\nb\nc", {"a\nb\nc"}},      // lone LF is an ordinary byte
                      LinesCase{"a\r\n\r\n", {"a", ""}},  // CR LF CR LF gives one more empty line
                      LinesCase{"ab\x1A"
                                "cd\r\nef",
                                {"ab"}},  // 26 ends the data
                      LinesCase{"\x1A"
                                "abc",
                                {}},                    //
                      LinesCase{"a\rb\r", {"a", "b"}},  //
                      LinesCase{
                          std::string(300, 'x') + "\r\nnext\r\n",
                          {std::string(255, 'x'), "next"}},  // the rest of a long line is lost
                      LinesCase{std::string(255, 'y') + "\r\nz", {std::string(255, 'y'), "z"}},
                      LinesCase{std::string(1000, 'L') + "\nq", {std::string(255, 'L')}}));

TEST_F(TextFileTest, CrLfAcrossTheReadAheadBoundaryIsOneLineEnd) {
  std::string bytes(kReadAheadSize - 1, 'a');
  bytes += "\r\nb\r\n";
  openBytes(bytes);
  auto lines = allLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "b");
}

TEST_F(TextFileTest, ReadingPastTheEndGivesEmptyLinesAndNoError) {
  openBytes("only");
  EXPECT_EQ(readLine(f_).str(), "only");
  EXPECT_TRUE(atEnd(f_));
  EXPECT_EQ(readLine(f_).str(), "");
  EXPECT_EQ(ioError, 0);
}

struct IntegerCase {
  std::string bytes;
  int32_t value;
  uint16_t error;
  std::string nextLine;  // what readLine gives after the number
};
class IntegerReading : public TextFileTest, public ::testing::WithParamInterface<IntegerCase> {};
TEST_P(IntegerReading, ReadsOneNumberAndPassesOverTheLine) {
  const auto& c = GetParam();
  openBytes(c.bytes);
  EXPECT_EQ(readIntegerLine(f_), c.value);
  EXPECT_EQ(ioError, c.error);
  if (c.error == 0) {
    EXPECT_EQ(readLine(f_).str(), c.nextLine);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Rules, IntegerReading,
    ::testing::Values(
        IntegerCase{"  42  \r\nnext", 42, 0, "next"}, IntegerCase{"+7\r\nnext", 7, 0, "next"},
        IntegerCase{"-0\r\n", 0, 0, ""}, IntegerCase{"$1F\r\n", 31, 0, ""},
        IntegerCase{"-$10\r\n", -16, 0, ""}, IntegerCase{"1 2\r\nnext", 1, 0, "next"},
        IntegerCase{"\r\n\r\n \t 9\r\nnext", 9, 0, "next"}, IntegerCase{"$FFFFFFFF\r\n", -1, 0, ""},
        IntegerCase{"$000000000080000000\r\n", INT32_MIN, 0, ""},
        IntegerCase{"-2147483648\r\n", INT32_MIN, 0, ""},
        IntegerCase{"000000000000000000000000000012\r\n", 12, 0, ""}, IntegerCase{"", 0, 0, ""},
        IntegerCase{"  \r\n\x1A"
                    "5",
                    0, 0, ""},
        IntegerCase{"12a\r\n", 0, 106, ""}, IntegerCase{"+\r\n", 0, 106, ""},
        IntegerCase{"-\r\n", 0, 106, ""}, IntegerCase{"$\r\n", 0, 106, ""},
        IntegerCase{"2147483648\r\n", 0, 106, ""}, IntegerCase{"$100000000\r\n", 0, 106, ""},
        IntegerCase{"1$2\r\n", 0, 106, ""},
        IntegerCase{"\xB0"
                    "1\r\n",
                    0, 106, ""},
        IntegerCase{"abc\r\n", 0, 106, ""}));

TEST_F(TextFileTest, WritingPutsCrLfAndNothingElse) {
  bindName(f_, path("out"));
  openForWriting(f_);
  write(f_, std::string_view("a\nb\x1A\0c", 6));
  endLine(f_);
  writeChar(f_, '\xFF');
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

struct AppendCase {
  std::string before;
  std::string after;  // with "new" appended
};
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
INSTANTIATE_TEST_SUITE_P(Rules, Appending,
                         ::testing::Values(AppendCase{"", "new"},
                                           AppendCase{"abc\r\n", "abc\r\nnew"},
                                           AppendCase{"abc\x1A", "abcnew"},
                                           AppendCase{"ab\x1A"
                                                      "cd\x1A"
                                                      "ef",
                                                      "abnew"},  // cut at the first 26
                                           // a 26 exactly 128 bytes from the end is looked at
                                           AppendCase{"x\x1A" + std::string(127, 'y'), "xnew"},
                                           // a 26 further away stays
                                           AppendCase{"x\x1A" + std::string(128, 'y'),
                                                      "x\x1A" + std::string(128, 'y') + "new"}));

TEST_F(TextFileTest, AppendingToAMissingFileFailsWith2AndCreatesNothing) {
  bindName(f_, path("missing"));
  openForAppending(f_);
  EXPECT_EQ(ioError, 2);
  EXPECT_EQ(f_.mode, FileMode::Closed);
  EXPECT_FALSE(std::filesystem::exists(path("missing")));
}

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
  ioError = 5;
  EXPECT_EQ(readLine(f_).str(), "");
  EXPECT_EQ(readIntegerLine(f_), 0);
  EXPECT_TRUE(atEnd(f_));
  EXPECT_EQ(ioError, 5);
  ioError = 0;
  EXPECT_EQ(readLine(f_).str(), "line");  // nothing was consumed meanwhile
}

// A name below a missing directory: POSIX says no such file, Windows (as
// DOS did) no such path.
#ifdef _WIN32
constexpr uint16_t kMissingDirectory = 3;
#else
constexpr uint16_t kMissingDirectory = 2;
#endif

TEST_F(TextFileTest, ErrorCodesOfTheOpensAndTheErase) {
  bindName(f_, path("missing"));
  openForReading(f_);
  EXPECT_EQ(ioError, 2);
  resetTextLayer();
  bindName(f_, path("missing/below"));
  openForReading(f_);
  EXPECT_EQ(ioError, kMissingDirectory);
  resetTextLayer();
  writeFile(path("plain"), "x");
  bindName(f_, path("plain/below"));
  openForWriting(f_);
  EXPECT_EQ(ioError, 3);
  resetTextLayer();
  std::filesystem::create_directory(path("dir"));
  bindName(f_, path("dir"));
  openForAppending(f_);
  EXPECT_EQ(ioError, 5);
  resetTextLayer();
  bindName(f_, path("missing"));
  eraseFile(f_);
  EXPECT_EQ(ioError, 2);
}

TEST_F(TextFileTest, NamesKeep255BytesAndStopAtNul) {
  bindName(f_, std::string_view("abc\0def", 7));
  EXPECT_EQ(f_.name.str(), "abc");
  bindName(f_, std::string(300, 'n'));
  EXPECT_EQ(f_.name.length(), 255);
}

TEST(StopLine, HasTheOldForm) {
  EXPECT_EQ(stopLine(2, {0x0001, 0x0017}).view(), "Runtime error 002 at 0001:0017.\r\n");
  EXPECT_EQ(stopLine(162, {0x0000, 0xABCD}).view(), "Runtime error 162 at 0000:ABCD.\r\n");
}

TEST(StopLine, NamesTheUnitAndLineOfTheCheck) {
  std::source_location here = std::source_location::current();
  CheckLocation at = locate(here);
  EXPECT_EQ(at.unit, 0xFFFF);  // a test file is not one of the program's units
  EXPECT_EQ(at.line, here.line());
}

}  // namespace
}  // namespace kavrid
