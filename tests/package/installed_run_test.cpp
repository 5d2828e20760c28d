// The installed kavrid, run from start to end on a pseudo-terminal on a copy
// of the demo files, typed at as an operator would. package_install_test.sh
// runs it once the package is installed; it names the program and the
// directory with the copy in KAVRID_INSTALLED_BINARY and KAVRID_RUN_DIRECTORY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/worked_example.h"

namespace kavrid {
namespace {

namespace fs = std::filesystem;
using kavrid::testing::block;
using kavrid::testing::readFile;

TEST(InstalledPackage, RunsTheDemoOnATerminal) {
  const char* binary = std::getenv("KAVRID_INSTALLED_BINARY");
  const char* directory = std::getenv("KAVRID_RUN_DIRECTORY");
  if (binary == nullptr || directory == nullptr) {
    GTEST_SKIP() << "run by package_install_test.sh with the package installed";
  }
  const fs::path run = directory;
  const std::string before = readFile(run / "MSGAREA.CTL");
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(before.back(), '\x1a') << "the demo MSGAREA.CTL ends in its end-of-file mark";

  e2e::SessionOptions options;
  options.program = binary;
  options.workingDirectory = run;
  options.environment = e2e::terminalEnvironment();
  e2e::TerminalSession terminal(options);
  ASSERT_TRUE(terminal.waitForText("Минимальный уровень доступа для чтения эх:"));
  terminal.type("Reader\r");
  ASSERT_TRUE(terminal.waitForText("С какого номера будем нумеровать эхи?:"));
  terminal.type("100\r");
  ASSERT_TRUE(terminal.waitForText("Press any key to continue"));
  terminal.type("x");
  EXPECT_EQ(terminal.waitForExit().code(), 0) << terminal.screenText();

  // The old contents without the end-of-file mark, then one block for each
  // of the four echo areas of the demo SQUISH.CFG.
  const std::string expected =
      before.substr(0, before.size() - 1) +
      block(100, "Reader", "Test area", "C:\\MAIL\\TEST", "TEST.AREA", "9:999/1") +
      block(101, "Reader", "Sysop chat", "C:\\MAIL\\SYSOPS", "SYSOPS", "9:999/1 9:999/2") +
      block(102, "Reader", "LOCAL", "C:\\MAIL\\LOCAL", "LOCAL", "") +
      block(103, "Reader", "FILES.ANN", "C:\\MAIL\\FILEANN", "FILES.ANN", "9:999/1");
  EXPECT_EQ(readFile(run / "MSGAREA.CTL"), expected);
  EXPECT_FALSE(fs::exists(run / "temp.kvd")) << "the scratch file was left behind";
}

}  // namespace
}  // namespace kavrid
