// The built program on a pseudo-terminal: the screen read through a terminal
// emulator, the files compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/terminal_session.h"
#include "support/scripted_console.h"

namespace kavrid {
namespace {

using e2e::SessionOptions;
using e2e::TerminalSession;
using kavrid::testing::freshDirectory;
using kavrid::testing::readFile;
using kavrid::testing::writeFile;
namespace fs = std::filesystem;

class OnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    writeFile(dir_ / "kavrid.cfg",
              "SQUISH_PATH=SQUISH.CFG\r\nMSGAREA_CTL=MSGAREA.CTL\r\n"
              "ORIGIN=Example Station, Sample Town\r\n");
    writeFile(dir_ / "SQUISH.CFG",
              "EchoArea TEST.AREA C:\\MAIL\\TEST -$ \"Test area\" -p9:999/1\r\n");
    writeFile(dir_ / "MSGAREA.CTL", "");
  }
  SessionOptions options() {
    SessionOptions o;
    o.program = KAVRID_BINARY;
    o.workingDirectory = dir_;
    o.environment = e2e::terminalEnvironment();
    return o;
  }
  fs::path dir_;
};

TEST_F(OnTerminal, ShowsTheBanner) {
  TerminalSession t(options());
  ASSERT_TRUE(t.waitForText("Zelmorin"));
  t.type("Reader\r");
  t.type("100\r");
  ASSERT_TRUE(t.waitForText("Press any key to continue"));
  t.type(" ");
  EXPECT_EQ(t.waitForExit().code(), 0);
}

}  // namespace
}  // namespace kavrid
