// The run's two stores in their one room: the tags' hash table (found in
// any letter case, where they first stood; a full store refuses every later
// tag and its words tell what was wanted), the report's lines (given back
// in order, the first that does not fit closing the report), and the tags'
// right to the report's last lines. Each case gives the stores a room of
// its own size; every access must stay inside it.
#include "conversion/run_stores.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/run.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"
#include "text/operator_line.h"
#include "text/stop.h"
#include "text/store_memory.h"

namespace kavrid {
namespace {

using kavrid::testing::block;
using kavrid::testing::ByName;
using kavrid::testing::freshDirectory;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::RunResult;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

std::vector<unsigned char> room;
bool outside = false;  // an access reached beyond the room

uint32_t takeRoom() {
  return static_cast<uint32_t>(room.size());
}
void readRoom(uint32_t at, void* out, size_t count) {
  if (uint64_t{at} + count > room.size()) {
    outside = true;
    return;
  }
  std::memcpy(out, room.data() + at, count);
}
void writeRoom(uint32_t at, const void* bytes, size_t count) {
  if (uint64_t{at} + count > room.size()) {
    outside = true;
    return;
  }
  std::memcpy(room.data() + at, bytes, count);
}

// The stores emptied, on a room of the given size (filled with bytes that
// an empty bucket is not).
void useRoom(size_t bytes) {
  room.assign(bytes, 0xA5);
  outside = false;
  storeMemory = {takeRoom, readRoom, writeRoom};
  forgetTags();
  forgetReportLines();
}

class Stores : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_FALSE(outside) << "an access beyond the room";
    storeMemory = systemStoreMemory;
    forgetTags();
    forgetReportLines();
    resetStop();
  }
  static std::vector<std::string> reportLines() {
    std::vector<std::string> lines;
    uint32_t cursor = 0;
    for (std::string_view line; nextReportLine(cursor, 0, line);) lines.emplace_back(line);
    return lines;
  }
  static std::string words() {
    char text[512];
    return {text, stopWords(ioError, text, sizeof text)};
  }
};

TEST_F(Stores, ATagIsFoundInAnyLetterCaseWhereItFirstStood) {
  useRoom(64 * 1024);
  ASSERT_TRUE(noteTag("Test.Area", {.inControlFile = true, .line = 3}));
  ASSERT_TRUE(noteTag("OTHER", {.inControlFile = false, .line = 7}));
  // Known already: the first place stays.
  ASSERT_TRUE(noteTag("TEST.AREA", {.inControlFile = false, .line = 9}));
  KnownTag where;
  ASSERT_TRUE(findTag("test.area", where));
  EXPECT_TRUE(where.inControlFile);
  EXPECT_EQ(where.line, 3);
  ASSERT_TRUE(findTag("other", where));
  EXPECT_FALSE(where.inControlFile);
  EXPECT_EQ(where.line, 7);
  for (const char* missing : {"OTHE", "OTHERS", "TEST.AREB", ""})
    EXPECT_FALSE(findTag(missing, where)) << missing;
}

// Letters other than ASCII's keep their case: CP866's А (80h) and а (A0h)
// are two tags, as sameIgnoringCase has it.
TEST_F(Stores, OnlyAsciiLettersAreTheSameInAnotherCase) {
  useRoom(64 * 1024);
  ASSERT_TRUE(noteTag("\x80REA", {.inControlFile = true, .line = 1}));
  KnownTag where;
  EXPECT_TRUE(findTag("\x80rea", where));
  EXPECT_FALSE(findTag("\xA0REA", where));
}

// Many more tags than buckets in a small room, and a big node in the
// edition's own room: each is found with its own line, and no tag that was
// never noted is.
TEST_F(Stores, EveryTagOfABigNodeIsFoundWithItsLine) {
  struct Size {
    size_t room;  // 0: the edition's own
    int tags;
  };
  for (Size size : {Size{4096, 150}, Size{0, 100000}}) {
    if (size.room == 0) {
      storeMemory = systemStoreMemory;
      forgetTags();
    } else {
      useRoom(size.room);
    }
    auto tag = [](int i) { return "ECHO." + std::to_string(i) + ".AREA"; };
    for (int i = 1; i <= size.tags; ++i)
      ASSERT_TRUE(noteTag(tag(i), {.inControlFile = i % 2 == 0, .line = i})) << tag(i);
    for (int i = 1; i <= size.tags; ++i) {
      KnownTag where;
      std::string asked = tag(i);
      for (char& c : asked) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      ASSERT_TRUE(findTag(asked, where)) << asked;
      EXPECT_EQ(where.line, i);
      EXPECT_EQ(where.inControlFile, i % 2 == 0);
      ASSERT_FALSE(findTag(tag(i + size.tags), where)) << tag(i + size.tags);
    }
  }
}

// A store that is full refuses the tag that does not fit and every later
// one, even one that would fit, and counts them: the words of the stop
// tell how many tags were noted, what they need and what the room holds.
struct FullCase {
  const char* name;
  size_t room;
  std::vector<std::string> tags;
  size_t kept;  // how many of them the store takes
  const char* words;
};
void PrintTo(const FullCase& c, std::ostream* os) {
  printRow(os, c.name)("room", c.room)("tags", c.tags.size());
}
class FullStore : public Stores, public ::testing::WithParamInterface<FullCase> {};
TEST_P(FullStore, RefusesTheRestAndTellsWhatTheyNeed) {
  const FullCase& c = GetParam();
  useRoom(c.room);
  for (size_t i = 0; i < c.tags.size(); ++i) {
    EXPECT_EQ(noteTag(c.tags[i], {.inControlFile = true, .line = static_cast<int32_t>(i + 1)}),
              i < c.kept)
        << c.tags[i];
  }
  KnownTag where;
  for (size_t i = 0; i < c.tags.size(); ++i)
    EXPECT_EQ(findTag(c.tags[i], where), i < c.kept) << c.tags[i];
  failForFullTagStore();
  EXPECT_EQ(ioError, kNotEnoughMemory);
  EXPECT_EQ(words(), c.words);
}
INSTANTIATE_TEST_SUITE_P(
    Rooms, FullStore,
    ::testing::Values(
        // One bucket (4 bytes) and 60 bytes for entries of 9 bytes and the
        // tag: two of 16 bytes fill 50, then one of 20 finds 10 left; the one
        // of 1 byte behind it would fit.
        FullCase{"TheFirstRefusedClosesTheStore",
                 64,
                 {std::string(16, 'a'), std::string(16, 'b'), std::string(20, 'c'), "d"},
                 2,
                 "kavrid: the tags kept for --new-only: not enough memory (4 tags need 93 bytes; "
                 "the store holds 64 bytes)"},
        FullCase{"ARoomTooSmallForABucketHoldsNone",
                 63,
                 {"AREA"},
                 0,
                 "kavrid: the tags kept for --new-only: not enough memory (1 tag needs 13 bytes; "
                 "the store holds 63 bytes)"},
        FullCase{"NoRoomAtAll",
                 0,
                 {"AREA", "MORE"},
                 0,
                 "kavrid: the tags kept for --new-only: not enough memory (2 tags need 26 bytes; "
                 "the store holds 0 bytes)"}),
    ByName());

TEST_F(Stores, ReportLinesComeBackInOrderUntilTheFirstThatDoesNotFit) {
  // Each line takes its bytes and 5: 45 and 45 of 100, then 15 finds 10.
  useRoom(100);
  EXPECT_TRUE(keepReportLine(std::string(40, 'a')));
  EXPECT_TRUE(keepReportLine(std::string(40, 'b')));
  EXPECT_FALSE(keepReportLine(std::string(10, 'c')));
  EXPECT_FALSE(keepReportLine("d"));  // would fit, but the report is cut before it
  EXPECT_EQ(reportLines(), (std::vector<std::string>{std::string(40, 'a'), std::string(40, 'b')}));
  EXPECT_EQ(reportLinesLeftOut(), 2);
  forgetReportLines();
  EXPECT_TRUE(reportLines().empty());
  EXPECT_EQ(reportLinesLeftOut(), 0);
  EXPECT_TRUE(keepReportLine("d"));
  EXPECT_EQ(reportLines(), std::vector<std::string>{"d"});
}

// A tag noted for a while only has no right to the report's room: it is
// refused, and the report keeps its lines.
TEST_F(Stores, ATagWithoutARightToTheReportsRoomIsRefusedInstead) {
  useRoom(128);
  for (char c : {'a', 'b', 'c'}) ASSERT_TRUE(keepReportLine(std::string(30, c)));
  EXPECT_FALSE(noteTag(std::string(20, 't'), {.inControlFile = true, .line = 4}, false));
  EXPECT_EQ(reportLines().size(), 3u);
  EXPECT_EQ(reportLinesLeftOut(), 0);
  forgetTags();
  EXPECT_TRUE(keepReportLine("d"));
}

TEST_F(Stores, ALineComesBackAmongTheLinesOfItsKindOnly) {
  useRoom(1024);
  for (auto [line, kind] : {std::pair{"a1", 1}, std::pair{"b1", 2}, std::pair{"a2", 1},
                            std::pair{"c1", 0}, std::pair{"b2", 2}})
    ASSERT_TRUE(keepReportLine(line, static_cast<uint8_t>(kind)));
  for (auto [kind, lines] : {std::pair{1, std::vector<std::string>{"a1", "a2"}},
                             std::pair{2, std::vector<std::string>{"b1", "b2"}},
                             std::pair{3, std::vector<std::string>{}}}) {
    std::vector<std::string> back;
    uint32_t cursor = 0;
    for (std::string_view line; nextReportLine(cursor, static_cast<uint8_t>(kind), line);)
      back.emplace_back(line);
    EXPECT_EQ(back, lines) << "kind " << kind;
  }
}

TEST_F(Stores, ATagTakesRoomFromTheReportsLastLines) {
  // 128 bytes: three lines of 30 take 105; the tags' two bucket heads take
  // 8 of the 23 left, and a tag of 20 bytes (29) then needs the last line's
  // 35.
  useRoom(128);
  for (char c : {'a', 'b', 'c'}) ASSERT_TRUE(keepReportLine(std::string(30, c)));
  ASSERT_TRUE(noteTag(std::string(20, 't'), {.inControlFile = false, .line = 4}));
  EXPECT_EQ(reportLines(), (std::vector<std::string>{std::string(30, 'a'), std::string(30, 'b')}));
  EXPECT_EQ(reportLinesLeftOut(), 1);
  // The report stays its first lines: a later line is left out too.
  EXPECT_FALSE(keepReportLine("x"));
  EXPECT_EQ(reportLinesLeftOut(), 2);
  KnownTag where;
  EXPECT_TRUE(findTag(std::string(20, 'T'), where));
  EXPECT_EQ(where.line, 4);
}

// Whole runs with --new-only in a small room: MSGAREA.CTL holds nine tags
// of 6 bytes (15 bytes each in the store), SQUISH.CFG seven new areas of
// 10 (19 bytes each).
class SmallRoomRun : public Stores {
 protected:
  void SetUp() override {
    dir_ = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    writeFile(dir_ / "kavrid.cfg",
              "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=MSGAREA.CTL\r\nORIGIN=Example Station\r\n");
    for (int i = 1; i <= 9; ++i)
      held_ += "MsgArea " + std::to_string(i) + "\r\n    Tag   HELD." + std::to_string(i) + "\r\n";
    writeFile(dir_ / "MSGAREA.CTL", held_);
    std::string squish;
    for (int i = 1; i <= 7; ++i)
      squish += "EchoArea " + newTag(i) + " C:\\N" + std::to_string(i) + "\r\n";
    writeFile(dir_ / "SQUISH.CFG", squish);
  }
  void TearDown() override {
    useOptions(Options{});
    Stores::TearDown();
  }
  static std::string newTag(int i) { return "NEW.AREA." + std::to_string(i); }
  RunResult run(size_t roomBytes) {
    useRoom(roomBytes);
    Options o;
    o.answersGiven = true;
    o.access = BoundedString("Reader");
    o.first = "100";
    o.newOnly = true;
    useOptions(o);
    testing::ScriptedConsole console;
    return testing::runInProcess(console, dir_);
  }
  fs::path dir_;
  std::string held_;
};

TEST_F(SmallRoomRun, HeldTagsThatDoNotFitStopWith8BeforeAnythingIsWritten) {
  // Two bucket heads (8 bytes) and eight tags fill 128 bytes.
  RunResult r = run(128);
  EXPECT_EQ(r.status, 8);
  EXPECT_TRUE(r.standardOutput.starts_with("Runtime error 008 at 0007:")) << r.standardOutput;
  EXPECT_EQ(r.standardError,
            "kavrid: the tags kept for --new-only: not enough memory (9 tags need 143 bytes; the "
            "store holds 128 bytes)" +
                std::string(kTextLineEnd));
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), held_);
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

TEST_F(SmallRoomRun, NewTagsThatFillTheStoreStopTheRunBehindWholeBlocks) {
  // Four bucket heads (16 bytes) and the nine held tags take 151 of 256
  // bytes: five new tags fit, the sixth stops the run before its block.
  RunResult r = run(256);
  EXPECT_EQ(r.status, 8);
  EXPECT_TRUE(r.standardOutput.starts_with("Runtime error 008 at 0000:")) << r.standardOutput;
  EXPECT_EQ(r.standardError,
            "kavrid: the tags kept for --new-only: not enough memory (15 tags need 265 bytes; "
            "the store holds 256 bytes)" +
                std::string(kTextLineEnd));
  std::string blocks;
  for (int i = 1; i <= 5; ++i) {
    blocks += block(99 + i, "Reader", newTag(i), "C:\\N" + std::to_string(i), newTag(i), "",
                    "Example Station");
  }
  EXPECT_EQ(readFile(dir_ / "MSGAREA.CTL"), held_ + blocks);
}

}  // namespace
}  // namespace kavrid
