#include "text/text_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scripted_console.h"
#include "support/text_file_fixture.h"
#include "text/append_rollback.h"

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
                      LinesCase{"a\r\r\nb", {"a", "", "b"}},    // lone CR ends a line
                      LinesCase{"a\nb\nc\n", {"a", "b", "c"}},  // lone LF ends a line too
                      LinesCase{"a\n\rb", {"a", "", "b"}},      // LF CR is two line ends
                      LinesCase{"a\n\nb\r\n\n", {"a", "", "b", ""}},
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
                      LinesCase{std::string(1000, 'L') + "\nq", {std::string(255, 'L'), "q"}}));

// The read-ahead buffer's edge falls between the two bytes of a line end:
// CR LF stays one line end, LF CR two.
struct EdgeCase {
  const char* name;
  const char* lineEnd;
  std::vector<std::string> behind;  // the lines after the first
};
class ReadAheadEdge : public TextFileTest, public ::testing::WithParamInterface<EdgeCase> {};
TEST_P(ReadAheadEdge, SplitsALineEndAsAnywhereElse) {
  std::string bytes(kReadAheadSize - 1, 'a');
  bytes += GetParam().lineEnd;
  bytes += "b\r\n";
  openBytes(bytes);
  auto lines = allLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()), GetParam().behind);
}
INSTANTIATE_TEST_SUITE_P(LineEnds, ReadAheadEdge,
                         ::testing::Values(EdgeCase{"CrLf", "\r\n", {"b"}},
                                           EdgeCase{"LfCr", "\n\r", {"", "b"}}),
                         [](const auto& p) { return std::string(p.param.name); });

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
        IntegerCase{"\r\n\r\n \t 9\r\nnext", 9, 0, "next"},
        IntegerCase{"\n\n 8 rest\nnext\n", 8, 0, "next"}, IntegerCase{"$FFFFFFFF\r\n", -1, 0, ""},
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

// A last line without its line end is ended once before what is appended;
// a file that ends in CR or LF, or is empty (also after the cut), is not.
class OpenLine : public TextFileTest, public ::testing::WithParamInterface<AppendCase> {};
TEST_P(OpenLine, IsEndedOnceBeforeTheNewText) {
  writeFile(path("ctl"), GetParam().before);
  bindName(f_, path("ctl"));
  openForAppending(f_);
  endOpenLine(f_);
  write(f_, "new");
  endOpenLine(f_);
  close(f_);
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(readFile(path("ctl")), GetParam().after);
}
INSTANTIATE_TEST_SUITE_P(
    Rules, OpenLine,
    ::testing::Values(AppendCase{"", "new"}, AppendCase{"abc", "abc\r\nnew"},
                      AppendCase{"abc\r\n", "abc\r\nnew"}, AppendCase{"abc\r", "abc\rnew"},
                      AppendCase{"abc\n", "abc\nnew"}, AppendCase{"abc\x1A", "abc\r\nnew"},
                      AppendCase{"abc\r\n\x1A", "abc\r\nnew"}, AppendCase{"\x1A", "new"},
                      // the cut at the tail's first byte: the byte in front decides
                      AppendCase{"x\x1A" + std::string(127, 'y'), "x\r\nnew"},
                      AppendCase{"x\r\n\x1A" + std::string(127, 'y'), "x\r\nnew"},
                      // a long last line
                      AppendCase{std::string(300, 'z'), std::string(300, 'z') + "\r\nnew"}));

TEST_F(TextFileTest, TheEndedLineIsTakenBackWithTheRest) {
  writeFile(path("ctl"), "abc");
  bindName(f_, path("ctl"));
  openForAppending(f_);
  endOpenLine(f_);
  write(f_, std::string(300, 'w'));  // handed on in part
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
    [](const auto& p) { return std::string(p.param.name); });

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
  openForAppending(f_);
  write(f_, "more");
  endLine(f_);
  close(f_);
  ASSERT_EQ(ioError, 0);

  TextFile other;
  bindName(other, path("temp.kvd"));
  openForWriting(other, FileLock::UntilErased);
  EXPECT_EQ(ioError, 32);
  EXPECT_EQ(other.mode, FileMode::Closed);
  EXPECT_EQ(readFile(path("temp.kvd")), "mine\r\nmore\r\n");  // not emptied
  // Named again as a file whose opens wait for other runs' locks, it does
  // not wait for this run's own hold.
  ioError = 0;
  TextFile named;
  bindName(named, path("temp.kvd"));
  openForAppending(named, FileLock::UntilClosed);
  EXPECT_EQ(ioError, 32);

  resetTextLayer();
  eraseFile(f_);  // while it is held
  ASSERT_EQ(ioError, 0);
  EXPECT_FALSE(std::filesystem::exists(path("temp.kvd")));
  openForWriting(other, FileLock::UntilErased);
  EXPECT_EQ(ioError, 0);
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
  bool isDevice = true;
  int64_t size = -1;
  ASSERT_EQ(sys::openForAppend(path("MSGAREA.CTL").c_str(), h, isDevice, size), 0);
  EXPECT_FALSE(isDevice);
  EXPECT_EQ(size, 5);  // the end mark is cut
  EXPECT_EQ(sys::lockFile(h, sys::LockWait::Fail), 32);
  // The lock binds runs only: the file can be read meanwhile.
  char old[5] = {};
  size_t got = 0;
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
  std::thread waiting([&] {
    openForAppending(f_, FileLock::UntilClosed);  // waits for the other run
    write(f_, "mine");
    endLine(f_);
    // As after a failed write: this block is taken back, and only this one.
    rollBackAppend(f_);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  size_t written = 0;
  EXPECT_EQ(sys::write(other, "other\r\n", 7, written), 0);
  EXPECT_EQ(sys::close(other), 0);
  waiting.join();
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
  name += std::string(255 - name.size(), 'n');
  writeFile(name, "x");
  bindName(f_, name + ".new");
  EXPECT_FALSE(f_.nameFits);
  EXPECT_EQ(f_.name.str(), name);
  openForAppending(f_);
  EXPECT_EQ(ioError, 3);
  EXPECT_EQ(f_.mode, FileMode::Closed);
  resetTextLayer();
  bindName(f_, name);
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
class LineCut : public TextFileTest, public ::testing::WithParamInterface<CutCase> {};
TEST_P(LineCut, IsTold) {
  openBytes(GetParam().bytes + "next\r\n");
  bool cut = !GetParam().cut;
  BoundedString line = readLine(f_, cut);
  EXPECT_EQ(cut, GetParam().cut);
  EXPECT_EQ(line.view(), GetParam().bytes.substr(0, std::min<size_t>(255, line.length())));
  EXPECT_EQ(readLine(f_, cut).str(),
            GetParam().bytes.find('\x1A') == std::string::npos ? "next" : "");
  EXPECT_FALSE(cut);
}
INSTANTIATE_TEST_SUITE_P(
    Lengths, LineCut,
    ::testing::Values(CutCase{"Short", "abc\r\n", false},
                      CutCase{"Exactly255", std::string(255, 'a') + "\r\n", false},
                      CutCase{"Exactly255ThenLf", std::string(255, 'a') + "\n", false},
                      CutCase{"Exactly255ThenEndMark", std::string(255, 'a') + "\x1A", false},
                      CutCase{"Of256", std::string(256, 'a') + "\r\n", true},
                      CutCase{"Of1000", std::string(1000, 'a') + "\n", true}),
    [](const auto& p) { return std::string(p.param.name); });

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
  CheckLocation at = locate(here);
  EXPECT_EQ(at.unit, 0xFFFF);  // a test file is not one of the program's units
  EXPECT_EQ(at.line, here.line());
}

}  // namespace
}  // namespace kavrid
