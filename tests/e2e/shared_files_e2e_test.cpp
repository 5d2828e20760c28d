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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// Whether the process waits for a lock (a blocked entry of /proc/locks).
bool waitsForALock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  // Built by appending: g++ 12 warns falsely on "text" + std::string&&.
  std::string own = " ";
  own += std::to_string(pid);
  own += " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find("->") != std::string::npos && line.find(own) != std::string::npos) return true;
  }
  return false;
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
  // Starts the run and waits until it waits for the lock.
  void startWaiting(std::optional<TerminalSession>& t) {
    t.emplace(options(dir_));
    ASSERT_TRUE(answer(*t));
    ASSERT_TRUE(t->waitUntil([&] { return waitsForALock(t->pid()); }, "a wait for the lock"));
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

// How many opens of the file wait for its lock now (the kernel's list of
// locks shows each waiter behind "->").
int lockWaiters(const fs::path& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return -1;
  const std::string inode = ":" + std::to_string(info.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  int waiters = 0;
  for (std::string line; std::getline(locks, line);) {
    if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
      ++waiters;
  }
  return waiters;
}

// Two runs that read MSGAREA.CTL and append by what they found, both started
// while another run holds it: each waits before it reads, so the one that
// comes second reads the first one's blocks and appends none of them again,
// nor numbers a block as one of them.
class LockedMsgAreaTwoRuns : public LockedMsgArea,
                             public ::testing::WithParamInterface<e2e::ReadingRunsCase> {};
TEST_P(LockedMsgAreaTwoRuns, ReadEachOthersBlocks) {
  constexpr int kLines = 3;
  e2e::prepareTwoRunFolders(dir_, kLines);
  std::vector<std::unique_ptr<TerminalSession>> runs;
  for (const char* folder : {"a", "b"}) {
    SessionOptions o = options(dir_ / folder);
    o.arguments = GetParam().options;
    o.arguments.push_back("--access=Reader");
    runs.push_back(std::make_unique<TerminalSession>(o));
  }
  ASSERT_TRUE(runs[0]->waitUntil([&] { return lockWaiters(dir_ / "MSGAREA.CTL") == 2; },
                                 "both runs waiting for the lock"));
  ::close(held_);
  held_ = -1;
  for (auto& run : runs) EXPECT_EQ(run->waitForExit().code(), 0);
  EXPECT_EQ(msgArea(), e2e::readingRunsFile(GetParam(), kLines));
  for (const char* folder : {"a", "b"}) EXPECT_EQ(readFile(dir_ / folder / "stdout.txt"), "");
}
INSTANTIATE_TEST_SUITE_P(Options, LockedMsgAreaTwoRuns, ::testing::ValuesIn(e2e::kReadingRunsCases),
                         ByName());

// A break while such a run waits for the lock ends it with 255 before it
// has read the file or made its scratch file.
TEST_F(LockedMsgArea, ABreakEndsTheWaitOfARunWithNewOnlyBeforeItReads) {
  SessionOptions o = options(dir_);
  o.arguments = {"--new-only", "--first=next", "--access=Reader"};
  TerminalSession t(o);
  ASSERT_TRUE(t.waitUntil([&] { return lockWaiters(dir_ / "MSGAREA.CTL") == 1; },
                          "the run waiting for the lock"));
  t.sendSignal(SIGTERM);
  EXPECT_EQ(t.waitForExit().code(), 255);
  EXPECT_EQ(readFile(dir_ / "stdout.txt"), "");  // no stop line
  EXPECT_EQ(msgArea(), kOldBlock);
  EXPECT_FALSE(fs::exists(dir_ / "temp.kvd"));
  expectModesGivenBack(t);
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

  // A preview stops where the real run would.
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "the preview" : "the real run");
    SessionOptions o = options(dir_, "second.txt");
    if (preview) o.arguments = {"--dry-run"};
    TerminalSession second(o);
    ASSERT_TRUE(answer(second, "Other", "500"));
    EXPECT_EQ(second.waitForExit().code(), 32);
    expectStoppedWith(second, dir_ / "second.txt", 32, "0000");
    EXPECT_EQ(readFile(dir_ / "temp.kvd"), scratch);
    EXPECT_EQ(msgArea(), kOldBlock + twoBlocks());
  }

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

// ---- The scratch file is never another file of the run ------------------------

// What the name temp.kvd is found to be at the start of the scan: a second
// name of a file (a hard link), or a file that the run uses otherwise.
enum class Found {
  LinkToMsgAreaCtl,
  LinkToSquishCfg,
  LinkToTheSettingsFile,
  LinkToAFileElsewhere,
  SquishCfgNamedAsIt,
  MsgAreaCtlNamedAsIt,
  StandardInputAsSquishCfg,
  StandardOutputAsMsgAreaCtl,
};
struct FoundCase {
  const char* name;
  Found found;
  int code;
  const char* why;  // the stop's words behind the scratch file's name
};
// The row's name is also the name of what was found.
void PrintTo(const FoundCase& c, std::ostream* os) {
  kavrid::testing::printRow(os, c.name)("code", c.code)("why", c.why);
}
class FoundScratch : public SharedFiles, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(FoundScratch, IsRefusedBeforeItIsEmptied) {
  const FoundCase& c = GetParam();
  const std::string kVictim = "precious bytes\r\nthat must stay\r\n";
  const std::string squish = readFile(dir_ / "SQUISH.CFG");
  fs::path scratch = dir_ / "temp.kvd";
  auto settings = [&](const std::string& squishPath, const std::string& msgAreaPath) {
    writeFile(dir_ / "kavrid.cfg", "SQUISH_PATH=" + squishPath + "\r\nMSGAREA_CTL=" + msgAreaPath +
                                       "\r\nORIGIN=" + kOrigin + "\r\n");
  };
  SessionOptions o = options(dir_);
  switch (c.found) {
    case Found::LinkToMsgAreaCtl:
      fs::create_hard_link(dir_ / "MSGAREA.CTL", scratch);
      break;
    case Found::LinkToSquishCfg:
      fs::create_hard_link(dir_ / "SQUISH.CFG", scratch);
      break;
    case Found::LinkToTheSettingsFile:
      fs::create_hard_link(dir_ / "kavrid.cfg", scratch);
      break;
    case Found::LinkToAFileElsewhere:
      fs::create_directory(dir_ / "elsewhere");
      writeFile(dir_ / "elsewhere" / "victim", kVictim);
      fs::create_hard_link(dir_ / "elsewhere" / "victim", scratch);
      break;
    case Found::SquishCfgNamedAsIt:
      settings("temp.kvd", "MSGAREA.CTL");
      writeFile(scratch, squish);
      break;
    case Found::MsgAreaCtlNamedAsIt:
      settings("SQUISH.CFG", "temp.kvd");
      writeFile(scratch, kOldBlock);
      break;
    case Found::StandardInputAsSquishCfg:
      settings("", "MSGAREA.CTL");
      writeFile(scratch, squish);
      o.standardInput = scratch;
      break;
    case Found::StandardOutputAsMsgAreaCtl:
      // The blocks on the standard output, which is the scratch file
      // (created empty for the run, as by the shell's "> temp.kvd").
      settings("SQUISH.CFG", "");
      o.standardOutput = scratch;
      break;
  }
  const std::string settingsBefore = readFile(dir_ / "kavrid.cfg");
  o.standardError = dir_ / "stderr.txt";
  // The preview stops where the real run does, and leaves the same.
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "the preview" : "the real run");
    const std::string before = readFile(scratch);
    SessionOptions run = o;
    if (preview) run.arguments = {"--dry-run"};
    TerminalSession t(run);
    ASSERT_TRUE(answer(t));
    EXPECT_EQ(t.waitForExit().code(), c.code);
    expectStoppedWith(t, *o.standardOutput, c.code, "0000");
    EXPECT_EQ(readFile(dir_ / "stderr.txt"),
              std::string("kavrid: the scratch file \"temp.kvd\": ") + c.why + "\n");

    // Nothing was emptied or written: the stop line alone went to the
    // standard output.
    if (c.found == Found::StandardOutputAsMsgAreaCtl) {
      EXPECT_EQ(readFile(scratch).substr(0, 14), "Runtime error ");
    } else {
      EXPECT_EQ(readFile(scratch), before);
    }
    EXPECT_EQ(readFile(dir_ / "kavrid.cfg"), settingsBefore);
    EXPECT_EQ(readFile(dir_ / "SQUISH.CFG"), squish);
    EXPECT_EQ(msgArea(), kOldBlock);
    if (c.found == Found::LinkToAFileElsewhere) {
      EXPECT_EQ(readFile(dir_ / "elsewhere" / "victim"), kVictim);
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Scratch, FoundScratch,
                         ::testing::Values(
                             // A second name of a file: access denied, as a symbolic link is.
                             FoundCase{.name = "LinkToMsgAreaCtl",
                                       .found = Found::LinkToMsgAreaCtl,
                                       .code = 5,
                                       .why = "access denied"},
                             FoundCase{.name = "LinkToSquishCfg",
                                       .found = Found::LinkToSquishCfg,
                                       .code = 5,
                                       .why = "access denied"},
                             FoundCase{.name = "LinkToTheSettingsFile",
                                       .found = Found::LinkToTheSettingsFile,
                                       .code = 5,
                                       .why = "access denied"},
                             FoundCase{.name = "LinkToAFileElsewhere",
                                       .found = Found::LinkToAFileElsewhere,
                                       .code = 5,
                                       .why = "access denied"},
                             // A file that the run uses otherwise: a sharing violation, as for
                             // MSGAREA.CTL named as the scratch file at the first line.
                             FoundCase{.name = "SquishCfgNamedAsIt",
                                       .found = Found::SquishCfgNamedAsIt,
                                       .code = 32,
                                       .why = "sharing violation (it is SQUISH.CFG)"},
                             FoundCase{.name = "MsgAreaCtlNamedAsIt",
                                       .found = Found::MsgAreaCtlNamedAsIt,
                                       .code = 32,
                                       .why = "sharing violation (it is MSGAREA.CTL)"},
                             FoundCase{.name = "StandardInputAsSquishCfg",
                                       .found = Found::StandardInputAsSquishCfg,
                                       .code = 32,
                                       .why = "sharing violation (it is SQUISH.CFG)"},
                             FoundCase{.name = "StandardOutputAsMsgAreaCtl",
                                       .found = Found::StandardOutputAsMsgAreaCtl,
                                       .code = 32,
                                       .why = "sharing violation (it is MSGAREA.CTL)"}),
                         ByName());

// ---- The scratch file's re-opens reach the file the run holds -------------------

TEST_F(LockedMsgArea, AFileMovedOverTheScratchFileDuringTheScanIsNeverWritten) {
  // The victim ends in an end mark, which an open for appending would cut.
  const std::string kVictim = "precious bytes\r\nthat must stay\r\n\x1A";
  fs::create_directory(dir_ / "elsewhere");
  fs::path victim = dir_ / "elsewhere" / "victim";
  writeFile(victim, kVictim);
  SessionOptions o = options(dir_);
  o.standardError = dir_ / "stderr.txt";
  TerminalSession t(o);
  ASSERT_TRUE(answer(t));
  // The run has copied the first line and waits for the lock to append its
  // block.
  ASSERT_TRUE(t.waitUntil([&] { return waitsForALock(t.pid()); }, "a wait for the lock"));
  fs::create_hard_link(victim, dir_ / ".x");
  fs::rename(dir_ / ".x", dir_ / "temp.kvd");
  ::close(held_);
  held_ = -1;
  EXPECT_EQ(t.waitForExit().code(), 5);
  expectStoppedWith(t, dir_ / "stdout.txt", 5, "0000");
  EXPECT_EQ(readFile(dir_ / "stderr.txt"),
            "kavrid: the scratch file \"temp.kvd\": access denied (its name now gives another "
            "file)\n");
  EXPECT_EQ(readFile(victim), kVictim);
  EXPECT_EQ(fs::hard_link_count(victim), 2u);  // the name temp.kvd is left to it
  EXPECT_EQ(msgArea(), kOldBlock + kWorkedBlock);
}

// ---- The last erase takes the run's own file only ------------------------------

// What is put under the name temp.kvd at the closing prompt: another file
// than the run's own, which is neither erased nor changed (5). A symbolic
// link is a file of its own under the name, as the scan's re-opens take it
// (they refuse one): also one that points to the run's file moved away.
struct OverTheNameCase {
  const char* name;
  void (*put)(const fs::path& dir);
  fs::file_type left;  // what the name temp.kvd gives afterwards (not followed)
};
void PrintTo(const OverTheNameCase& c, std::ostream* os) {
  kavrid::testing::printRow(os, c.name);
}
const std::string kOperatorNotes = "the operator's notes\r\n";
class OverTheScratchFile : public SharedFiles,
                           public ::testing::WithParamInterface<OverTheNameCase> {};
TEST_P(OverTheScratchFile, AtTheClosingPromptIsNotErased) {
  const OverTheNameCase& c = GetParam();
  writeFile(dir_ / "notes", kOperatorNotes);
  SessionOptions o = options(dir_);
  o.standardError = dir_ / "stderr.txt";
  TerminalSession t(o);
  ASSERT_TRUE(answer(t));
  ASSERT_TRUE(t.waitForText(kClosing));
  c.put(dir_);
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 5);
  expectStoppedWith(t, dir_ / "stdout.txt", 5, "0000");
  EXPECT_EQ(readFile(dir_ / "stderr.txt"),
            "kavrid: the scratch file \"temp.kvd\": access denied (its name now gives another "
            "file)\n");
  EXPECT_EQ(fs::symlink_status(dir_ / "temp.kvd").type(), c.left);
  const fs::path notes = fs::exists(dir_ / "notes") ? dir_ / "notes" : dir_ / "temp.kvd";
  EXPECT_EQ(readFile(notes), kOperatorNotes);
  EXPECT_EQ(msgArea(), kOldBlock + twoBlocks());
}
INSTANTIATE_TEST_SUITE_P(
    Files, OverTheScratchFile,
    ::testing::Values(OverTheNameCase{"AFileMovedOverIt",
                                      [](const fs::path& d) {
                                        fs::rename(d / "notes", d / "temp.kvd");
                                      },
                                      fs::file_type::regular},
                      OverTheNameCase{"AHardLinkOfAnotherFile",
                                      [](const fs::path& d) {
                                        fs::remove(d / "temp.kvd");
                                        fs::create_hard_link(d / "notes", d / "temp.kvd");
                                      },
                                      fs::file_type::regular},
                      OverTheNameCase{"AFolder",
                                      [](const fs::path& d) {
                                        fs::rename(d / "temp.kvd", d / "moved");
                                        fs::create_directory(d / "temp.kvd");
                                      },
                                      fs::file_type::directory},
                      OverTheNameCase{"ADanglingSymbolicLink",
                                      [](const fs::path& d) {
                                        fs::remove(d / "temp.kvd");
                                        fs::create_symlink("nowhere", d / "temp.kvd");
                                      },
                                      fs::file_type::symlink},
                      OverTheNameCase{"ASymbolicLinkToTheRunsFileMovedAway",
                                      [](const fs::path& d) {
                                        fs::rename(d / "temp.kvd", d / "moved");
                                        fs::create_symlink("moved", d / "temp.kvd");
                                      },
                                      fs::file_type::symlink}),
    ByName());

// A file bind-mounted over the name temp.kvd is another file on another
// mount: refused before it is emptied. The mount is made in a mount
// namespace of the program's own, which goes with it.
TEST_F(SharedFiles, AScratchFileThatIsAMountPointIsRefusedBeforeItIsEmptied) {
  const std::string kNotes = "the operator's notes\r\n";
  fs::create_directory(dir_ / "elsewhere");
  writeFile(dir_ / "elsewhere" / "notes", kNotes);
  writeFile(dir_ / "temp.kvd", "");
  const std::string probe = "cd '" + dir_.string() +
                            "' && unshare -m --propagation private sh -c "
                            "'mount --bind elsewhere/notes temp.kvd' 2>/dev/null";
  if (::geteuid() != 0 || std::system(probe.c_str()) != 0) {
    GTEST_SKIP() << "a bind mount in a mount namespace of its own cannot be made here (needs "
                    "root and unshare)";
  }
  // The preview stops where the real run does.
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "the preview" : "the real run");
    SessionOptions o = options(dir_);
    o.standardError = dir_ / "stderr.txt";
    o.program = "/usr/bin/unshare";
    o.arguments = {"-m",         "--propagation",
                   "private",    "/bin/sh",
                   "-c",         "mount --bind elsewhere/notes temp.kvd && exec \"$0\" \"$@\"",
                   KAVRID_BINARY};
    if (preview) o.arguments.push_back("--dry-run");
    TerminalSession t(o);
    ASSERT_TRUE(answer(t));
    EXPECT_EQ(t.waitForExit().code(), 5);
    expectStoppedWith(t, dir_ / "stdout.txt", 5, "0000");
    EXPECT_EQ(readFile(dir_ / "stderr.txt"),
              "kavrid: the scratch file \"temp.kvd\": access denied (it is a mount point)\n");
    EXPECT_EQ(readFile(dir_ / "elsewhere" / "notes"), kNotes);
    EXPECT_EQ(readFile(dir_ / "temp.kvd"), "");
    EXPECT_EQ(msgArea(), kOldBlock);
  }
}

// ---- MSGAREA.CTL is never a file that the run reads ------------------------------

// MSGAREA.CTL found to be SQUISH.CFG or the settings file: the blocks would
// be appended to the file being read. The run stops with 32 at the first
// line, before anything is cut or written; the stop line goes to the
// standard output, which may be that file. The program runs under a shell
// that makes its redirections ("<" and ">>", as an operator types them).
struct OneFileCase {
  const char* name;
  const char* squishPath;
  const char* msgAreaPath;
  const char* redirections;
  bool dialogue;
  const char* file;  // the file that must keep its bytes (beside the stop line)
  const char* words;
  bool newOnly = false;  // --new-only: MSGAREA.CTL read and held before the scan
  bool dryRun = false;   // --dry-run: the blocks that would be appended go to the standard output
};
void PrintTo(const OneFileCase& c, std::ostream* os) {
  kavrid::testing::printRow(os, c.name)("squishPath", c.squishPath)("msgAreaPath", c.msgAreaPath)(
      "redirections", c.redirections)("dialogue", c.dialogue);
}
class OneFileInAndOut : public SharedFiles, public ::testing::WithParamInterface<OneFileCase> {};
TEST_P(OneFileInAndOut, StopsWith32BeforeTheFirstBlock) {
  const OneFileCase& c = GetParam();
  writeFile(dir_ / "kavrid.cfg", std::string("SQUISH_PATH=") + c.squishPath + "\r\nMSGAREA_CTL=" +
                                     c.msgAreaPath + "\r\nORIGIN=" + kOrigin + "\r\n");
  fs::remove(dir_ / "MSGAREA.CTL");
  if (std::string_view(c.name) == "MsgAreaCtlAHardLinkOfSquishCfg") {
    fs::create_hard_link(dir_ / "SQUISH.CFG", dir_ / "MSGAREA.CTL");
  }
  // The file ends in an end mark, which an open for appending would cut.
  const std::string before = readFile(dir_ / c.file) + "\x1A";
  writeFile(dir_ / c.file, before);
  SessionOptions o = options(dir_);
  o.standardOutput.reset();
  o.standardError = dir_ / "stderr.txt";
  o.program = "/bin/sh";
  std::string command = std::string("exec \"$0\" \"$@\" ") + c.redirections;
  if (c.redirections[0] == '\0') command += " >stdout.txt";
  o.arguments = {"-c", command, KAVRID_BINARY};
  if (!c.dialogue) {
    o.arguments.push_back("--access=Reader");
    o.arguments.push_back("--first=100");
  }
  if (c.newOnly) o.arguments.push_back("--new-only");
  if (c.dryRun) o.arguments.push_back("--dry-run");
  TerminalSession t(o);
  if (c.dialogue) {
    ASSERT_TRUE(answer(t));
  }
  EXPECT_EQ(t.waitForExit().code(), 32);
  expectModesGivenBack(t);
  EXPECT_EQ(readFile(dir_ / "stderr.txt"), std::string(c.words) + "\n");
  std::string after = readFile(dir_ / c.file);
  ASSERT_TRUE(after.starts_with(before)) << after;
  std::string stdoutFile =
      c.redirections[0] == '\0' ? readFile(dir_ / "stdout.txt") : after.substr(before.size());
  expectStopLine(stdoutFile, 32, "0003");
  EXPECT_EQ(readFile(dir_ / "temp.kvd"), "");
}
INSTANTIATE_TEST_SUITE_P(
    Files, OneFileInAndOut,
    ::testing::Values(
        OneFileCase{"BothStandardStreamsWithoutDialogue", "", "", "<SQUISH.CFG >>SQUISH.CFG", false,
                    "SQUISH.CFG",
                    "kavrid: MSGAREA.CTL (the standard output): sharing violation (it is "
                    "SQUISH.CFG)"},
        OneFileCase{"BothStandardStreamsInTheDialogue", "", "", "<SQUISH.CFG >>SQUISH.CFG", true,
                    "SQUISH.CFG",
                    "kavrid: MSGAREA.CTL (the standard output): sharing violation (it is "
                    "SQUISH.CFG)"},
        OneFileCase{"OneNameForBoth", "SQUISH.CFG", "SQUISH.CFG", "", false, "SQUISH.CFG",
                    "kavrid: MSGAREA.CTL \"SQUISH.CFG\": sharing violation (it is SQUISH.CFG)"},
        OneFileCase{
            "OneNameForBothWithNewOnly", "SQUISH.CFG", "SQUISH.CFG", "", false, "SQUISH.CFG",
            "kavrid: MSGAREA.CTL \"SQUISH.CFG\": sharing violation (it is SQUISH.CFG)", true},
        OneFileCase{"MsgAreaCtlAHardLinkOfSquishCfg", "SQUISH.CFG", "MSGAREA.CTL", "", false,
                    "SQUISH.CFG",
                    "kavrid: MSGAREA.CTL \"MSGAREA.CTL\": sharing violation (it is SQUISH.CFG)"},
        OneFileCase{"MsgAreaCtlTheSettingsFile", "SQUISH.CFG", "kavrid.cfg", "", false,
                    "kavrid.cfg",
                    "kavrid: MSGAREA.CTL \"kavrid.cfg\": sharing violation (it is the settings "
                    "file)"},
        OneFileCase{"TheStandardOutputTheSettingsFile", "SQUISH.CFG", "", ">>kavrid.cfg", false,
                    "kavrid.cfg",
                    "kavrid: MSGAREA.CTL (the standard output): sharing violation (it is the "
                    "settings file)"},
        OneFileCase{"BothStandardStreamsInAPreview", "", "", "<SQUISH.CFG >>SQUISH.CFG", false,
                    "SQUISH.CFG",
                    "kavrid: MSGAREA.CTL (the standard output): sharing violation (it is "
                    "SQUISH.CFG)",
                    false, true},
        OneFileCase{"MsgAreaCtlNamedAsTheStandardOutput", "SQUISH.CFG", "/dev/stdout",
                    ">>SQUISH.CFG", false, "SQUISH.CFG",
                    "kavrid: MSGAREA.CTL \"/dev/stdout\": sharing violation (it is SQUISH.CFG)"},
        OneFileCase{"MsgAreaCtlNamedAsTheOutputsDescriptor", "SQUISH.CFG", "/proc/self/fd/1",
                    ">>SQUISH.CFG", false, "SQUISH.CFG",
                    "kavrid: MSGAREA.CTL \"/proc/self/fd/1\": sharing violation (it is "
                    "SQUISH.CFG)"}),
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
