// Files that other processes share, tried on the built program in a
// pseudo-terminal: two runs appending to one MSGAREA.CTL at once, a second
// run in the folder of a run that holds its scratch file, a scratch file
// name that is a symbolic link or a FIFO, and a FIFO as MSGAREA.CTL.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "e2e/two_runs.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::kClosing;
using e2e::kFirstPrompt;
using e2e::kOldBlock;
using e2e::kOrigin;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::ByName;
using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SharedFiles : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare(kWorkedLine + "\r\nEchoArea SECOND C:\\SECOND\r\n", kOldBlock); }
  // The program in a folder, its standard output caught in a file there.
  SessionOptions options(const fs::path& folder, const char* standardOutput = "stdout.txt") {
    SessionOptions o = sessionOptions(KAVRID_BINARY);
    o.workingDirectory = folder;
    o.standardOutput = folder / standardOutput;
    return o;
  }
  std::string msgArea() { return readFile(dir_ / "MSGAREA.CTL"); }
  // The blocks of the two lines of SetUp, for the answers Reader and 100.
  static std::string twoBlocks() {
    return kWorkedBlock + e2e::block(101, "Reader", "SECOND", "C:\\SECOND", "SECOND", "");
  }
};

// ---- Two runs on one MSGAREA.CTL -------------------------------------------

TEST_F(SharedFiles, TwoRunsAppendingAtOnceNeverMixTheirBlocks) {
  constexpr int kLines = 10000;
  e2e::prepareTwoRunFolders(dir_, kLines);
  TerminalSession a(options(dir_ / "a"));
  TerminalSession b(options(dir_ / "b"));
  ASSERT_TRUE(a.waitForText(kFirstPrompt));
  ASSERT_TRUE(b.waitForText(kFirstPrompt));
  ASSERT_TRUE(e2e::runBothAtOnce(a, b, 1, 15001, 60s));
  EXPECT_EQ(a.waitForExit().code(), 0);
  EXPECT_EQ(b.waitForExit().code(), 0);
  expectModesGivenBack(a);
  expectModesGivenBack(b);

  e2e::expectWholeBlocksOfTwoRuns(msgArea(), kLines, 1, 15001);
  EXPECT_EQ(readFile(dir_ / "a" / "stdout.txt"), "");
  EXPECT_EQ(readFile(dir_ / "b" / "stdout.txt"), "");
}

// Another run's lock, held by the test: the run waits for it at its first
// line, appending nothing meanwhile.
class LockedMsgArea : public SharedFiles {
 protected:
  void SetUp() override {
    SharedFiles::SetUp();
    held_ = ::open((dir_ / "MSGAREA.CTL").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held_, 0);
    ASSERT_EQ(::flock(held_, LOCK_EX), 0);
  }
  void TearDown() override {
    if (held_ >= 0) ::close(held_);
  }
  // Starts the run and waits until it has waited a while for the lock.
  void startWaiting(std::optional<TerminalSession>& t) {
    t.emplace(options(dir_));
    ASSERT_TRUE(answer(*t));
    t->settle(300ms);
    ASSERT_EQ(msgArea(), kOldBlock);
    ASSERT_FALSE(t->screenText().find(kClosing) != std::string::npos);
  }
  int held_ = -1;
};

TEST_F(LockedMsgArea, TheRunGoesOnBehindWhatTheOtherRunAppended) {
  std::optional<TerminalSession> t;
  startWaiting(t);
  ASSERT_EQ(::write(held_, "OTHER\r\n", 7), 7);
  ::close(held_);  // the other run's block is done
  held_ = -1;
  ASSERT_TRUE(t->waitForText(kClosing));
  t->type(" ");
  EXPECT_EQ(t->waitForExit().code(), 0);
  EXPECT_EQ(msgArea(), kOldBlock + "OTHER\r\n" + twoBlocks());
}

TEST_F(LockedMsgArea, ABreakEndsTheWait) {
  std::optional<TerminalSession> t;
  startWaiting(t);
  t->sendSignal(SIGTERM);
  EXPECT_EQ(t->waitForExit().code(), 255);
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");  // no stop line
  EXPECT_NE(t->screenText().find("^C"), std::string::npos) << t->screenText();
  expectModesGivenBack(*t);
  EXPECT_EQ(msgArea(), kOldBlock);
}

// ---- One scratch file, one run ----------------------------------------------

TEST_F(SharedFiles, ASecondRunInTheFolderStopsWith32AndLeavesTheFirstOnesScratchFile) {
  TerminalSession first(options(dir_, "first.txt"));
  ASSERT_TRUE(answer(first));
  ASSERT_TRUE(first.waitForText(kClosing));
  // The first run holds its scratch file at its closing prompt (its last
  // lines are still in the buffer, handed on at the close).
  std::string scratch = readFile(dir_ / "temp.kvd");
  ASSERT_EQ(scratch, kWorkedLine + "\r\n");

  TerminalSession second(options(dir_, "second.txt"));
  ASSERT_TRUE(answer(second, "Other", "500"));
  EXPECT_EQ(second.waitForExit().code(), 32);
  expectStoppedWith(second, dir_ / "second.txt", 32, "0000");
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), scratch);
  EXPECT_EQ(msgArea(), kOldBlock + twoBlocks());

  first.type(" ");
  EXPECT_EQ(first.waitForExit().code(), 0);
  expectModesGivenBack(first);
  EXPECT_EQ(readFile(dir_ / "first.txt"), "");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  EXPECT_EQ(msgArea(), kOldBlock + twoBlocks());
}

TEST_F(SharedFiles, AFolderThatARunLeftItsScratchFileInIsUsedAgain) {
  // A run stopped early leaves its scratch file behind; nobody holds it.
  writeFile(dir_ / "temp.kvd", "left behind\r\n");
  TerminalSession t(options(dir_));
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(kClosing));
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), kWorkedLine + "\r\n");
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(msgArea(), kOldBlock + twoBlocks());
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

TEST_F(SharedFiles, AMsgAreaCtlThatIsTheScratchFileStopsWith32AtTheFirstLine) {
  // The run holds the scratch file, and does not wait for itself.
  writeFile(dir_ / "kavrid.cfg",
            "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=temp.kvd\r\nORIGIN=" + kOrigin + "\r\n");
  TerminalSession t(options(dir_));
  ASSERT_TRUE(answer(t));
  EXPECT_EQ(t.waitForExit().code(), 32);
  expectStoppedWith(t, dir_ / "stdout.txt", 32, "0003");
  EXPECT_EQ(msgArea(), kOldBlock);
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), "");  // the first line's copy still in its buffer
}

// ---- The scratch file never follows a link ------------------------------------

enum class Planted { LinkToAFile, DanglingLink, Fifo };
struct PlantedCase {
  const char* name;
  Planted what;
};
void PrintTo(const PlantedCase& c, std::ostream* os) {
  *os << c.name;  // the name is the planted thing's own
}
class PlantedScratch : public SharedFiles, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedScratch, StopsWith5AndTouchesNothing) {
  const std::string kVictim = "precious bytes\r\nthat must stay\r\n";
  fs::path victim = dir_ / "victim";
  switch (GetParam().what) {
    case Planted::LinkToAFile:
      writeFile(victim, kVictim);
      fs::create_symlink(victim, dir_ / "temp.kvd");
      break;
    case Planted::DanglingLink:
      fs::create_symlink(victim, dir_ / "temp.kvd");
      break;
    case Planted::Fifo:
      ASSERT_EQ(::mkfifo((dir_ / "temp.kvd").c_str(), 0600), 0);
      break;
  }
  TerminalSession t(options(dir_));
  ASSERT_TRUE(answer(t));
  EXPECT_EQ(t.waitForExit().code(), 5);
  expectStoppedWith(t, dir_ / "stdout.txt", 5, "0000");
  EXPECT_EQ(msgArea(), kOldBlock);
  switch (GetParam().what) {
    case Planted::LinkToAFile:
      EXPECT_EQ(readFile(victim), kVictim);
      [[fallthrough]];
    case Planted::DanglingLink:
      EXPECT_TRUE(fs::is_symlink(dir_ / "temp.kvd"));
      EXPECT_EQ(fs::read_symlink(dir_ / "temp.kvd"), victim);
      EXPECT_EQ(fs::exists(victim), GetParam().what == Planted::LinkToAFile);
      break;
    case Planted::Fifo:
      EXPECT_TRUE(fs::is_fifo(dir_ / "temp.kvd"));
      break;
  }
}
INSTANTIATE_TEST_SUITE_P(Scratch, PlantedScratch,
                         ::testing::Values(PlantedCase{"LinkToAFile", Planted::LinkToAFile},
                                           PlantedCase{"DanglingLink", Planted::DanglingLink},
                                           PlantedCase{"Fifo", Planted::Fifo}),
                         ByName());

// ---- A FIFO as MSGAREA.CTL ---------------------------------------------------

class FifoMsgArea : public SharedFiles {
 protected:
  void SetUp() override {
    SharedFiles::SetUp();
    fs::remove(dir_ / "MSGAREA.CTL");
    ASSERT_EQ(::mkfifo((dir_ / "MSGAREA.CTL").c_str(), 0600), 0);
  }
};

TEST_F(FifoMsgArea, WithoutAReaderStopsWith152AtTheFirstLine) {
  TerminalSession t(options(dir_));
  ASSERT_TRUE(answer(t));
  EXPECT_EQ(t.waitForExit().code(), 152);
  expectStoppedWith(t, dir_ / "stdout.txt", 152, "0003");
  EXPECT_TRUE(fs::is_fifo(dir_ / "MSGAREA.CTL"));
  // Stopped at the first line's block: the scratch file stays, with the copy
  // of that line still in its buffer, which the stop does not hand on.
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), "");
}

TEST_F(FifoMsgArea, AReaderGetsEveryBlock) {
  // The reader holds the FIFO open across the run's opens and closes (as
  // for writing too, so that it never meets the end of the data between
  // two of them); the pipe's buffer takes the few blocks, which it reads
  // once the run has ended.
  int reader = ::open((dir_ / "MSGAREA.CTL").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TerminalSession t(options(dir_));
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(kClosing));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
  expectModesGivenBack(t);
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) got.append(buffer, n);
  ::close(reader);
  EXPECT_EQ(got, twoBlocks());
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
}

}  // namespace
}  // namespace kavrid
