// Whole runs of the built program on a pseudo-terminal: the answers typed as
// an operator types them, the files compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

using e2e::kOldBlock;
using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::kWorkedBlock;
using kavrid::testing::kWorkedLine;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

class Run : public e2e::RunDirectory {
 protected:
  void SetUp() override { prepare("; areas\r\n" + kWorkedLine + "\r\n", kOldBlock); }
  // The standard output goes to a file, so that a stop line can be read.
  SessionOptions options() {
    SessionOptions o = sessionOptions(KAVRID_BINARY);
    o.standardOutput = dir_ / "stdout";
    return o;
  }
  std::string file(const char* name) { return readFile(dir_ / name); }
  bool exists(const char* name) { return fs::exists(dir_ / name); }
  // Answers both questions as an operator does.
  static void answer(TerminalSession& t, const char* access, const char* number) {
    ASSERT_TRUE(t.waitForText("эх:"));
    t.type(access);
    t.type("\r");
    ASSERT_TRUE(t.waitForText("эхи?:"));
    t.type(number);
    t.type("\r");
  }
};

TEST_F(Run, AppendsTheWorkedExampleBehindAnEndMark) {
  writeFile(dir_ / "MSGAREA.CTL", kOldBlock + "\x1A");
  TerminalSession t(options());
  answer(t, "Reader", "100");
  ASSERT_TRUE(t.waitForText("Press any key to continue"));
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock + kWorkedBlock);
  EXPECT_FALSE(exists("temp.kvd"));
  EXPECT_EQ(file("stdout"), "");
}

TEST_F(Run, AMissingSettingsFileStopsWith2BeforeAnyQuestion) {
  fs::remove(dir_ / "kavrid.cfg");
  SessionOptions o = options();
  o.standardError = dir_ / "stderr";
  TerminalSession t(o);
  EXPECT_EQ(t.waitForExit().code(), 2);
  EXPECT_EQ(file("stderr"), "kavrid: the settings file \"kavrid.cfg\": file not found\n");
  std::string stop = file("stdout");
  EXPECT_EQ(stop.substr(0, 21), "Runtime error 002 at ");
  EXPECT_EQ(stop.size(), 33u);
  EXPECT_EQ(stop.substr(stop.size() - 3), ".\r\n");
  EXPECT_TRUE(t.waitForText("SQUISH.CFG..."));  // the banner is shown
  EXPECT_EQ(t.rowText(8), "");                  // but no question
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

TEST_F(Run, AMissingMsgAreaCtlStopsWith2AtTheFirstLine) {
  fs::remove(dir_ / "MSGAREA.CTL");
  TerminalSession t(options());
  answer(t, "Reader", "100");
  EXPECT_EQ(t.waitForExit().code(), 2);
  EXPECT_EQ(file("stdout").substr(0, 21), "Runtime error 002 at ");
  EXPECT_FALSE(exists("MSGAREA.CTL"));  // not created
  // The scratch file stays behind; its first line was still in the file's
  // buffer, which the stop does not hand on.
  EXPECT_TRUE(exists("temp.kvd"));
  EXPECT_EQ(file("temp.kvd"), "");
}

TEST_F(Run, AMalformedSecondAnswerStopsWith106AndWritesNothing) {
  TerminalSession t(options());
  answer(t, "Reader", "12x");
  EXPECT_EQ(t.waitForExit().code(), 106);
  EXPECT_EQ(file("stdout").substr(0, 21), "Runtime error 106 at ");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Run, AnEmptySquishCfgNeverOpensMsgAreaCtl) {
  fs::remove(dir_ / "MSGAREA.CTL");
  writeFile(dir_ / "SQUISH.CFG", "");
  TerminalSession t(options());
  answer(t, "Reader", "100");
  ASSERT_TRUE(t.waitForText("Press any key to continue"));
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_FALSE(exists("MSGAREA.CTL"));
  EXPECT_FALSE(exists("temp.kvd"));
}

TEST_F(Run, AnEmptyMsgAreaCtlSettingSendsTheBlocksToTheStandardOutput) {
  writeFile(dir_ / "kavrid.cfg", testing::settingsNaming("SQUISH.CFG", ""));
  TerminalSession t(options());
  answer(t, "Reader", "100");
  ASSERT_TRUE(t.waitForText("Press any key to continue"));
  t.type("x");
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(file("stdout"), kWorkedBlock);
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

TEST_F(Run, WithoutATerminalItSaysSoAndEndsWith1) {
  // setsid in the child leaves it without a controlling terminal.
  std::string command =
      "cd '" + dir_.string() + "' && setsid -w " + KAVRID_BINARY + " </dev/null >stdout 2>stderr";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string err = file("stderr");
  EXPECT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1);  // one line
  EXPECT_EQ(file("stdout"), "");
  EXPECT_EQ(file("MSGAREA.CTL"), kOldBlock);
}

}  // namespace
}  // namespace kavrid
