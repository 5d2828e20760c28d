// What the end-to-end tests of whole runs share: the texts that the program
// shows, the files that a run starts from, a block as the program writes it,
// and a fixture that prepares a fresh directory for each test and starts the
// program on a terminal there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/worked_example.h"
#include "version.h"

namespace kavrid::e2e {

// The banner's first row as the screen shows it: the title with the version,
// and the credit.
inline const std::string kBannerStart = "·∙■Zelmorin■∙·";
inline const std::string kBannerTitle =
    kBannerStart + " Version " KAVRID_VERSION "   rebuilt for today's systems by the kavrid crew";
inline const std::string kFirstPrompt = "Минимальный уровень доступа для чтения эх: ";
inline const std::string kSecondPrompt = "С какого номера будем нумеровать эхи?: ";
inline const std::string kClosing = "Press any key to continue";
// The fixtures of support/worked_example.h, by their names here.
using testing::block;
using testing::kOldBlock;
using testing::kOrigin;
using testing::kSettings;

// Each test has a directory of its own, named after it.
class RunDirectory : public ::testing::Test {
 protected:
  // The settings file kSettings, and squish and msgArea as SQUISH.CFG and
  // MSGAREA.CTL, in a fresh directory.
  void prepare(const std::string& squish, const std::string& msgArea) {
    dir_ = testing::freshDirectory(::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing::writeFile(dir_ / "kavrid.cfg", kSettings);
    testing::writeFile(dir_ / "SQUISH.CFG", squish);
    testing::writeFile(dir_ / "MSGAREA.CTL", msgArea);
  }
  // The program run in the directory on a terminal of the given kind.
  SessionOptions sessionOptions(const std::filesystem::path& program,
                                std::string_view term = "xterm-256color") const {
    SessionOptions o;
    o.program = program;
    o.workingDirectory = dir_;
    o.environment = terminalEnvironment(term);
    return o;
  }
  // Answers the two questions, waiting for each prompt.
  static bool answer(TerminalSession& t, const std::string& access = "Reader",
                     const std::string& number = "100") {
    if (!t.waitForText(kFirstPrompt)) return false;
    t.type(access + "\r");
    if (!t.waitForText(kSecondPrompt)) return false;
    t.type(number + "\r");
    return true;
  }
  // The run's standard output is the one stop line, with this code, naming
  // a check in the given unit.
  static void expectStopLine(const std::string& out, int code, const char* unit) {
    static const std::regex kStop("Runtime error ([0-9]{3}) at ([0-9A-F]{4}):[0-9A-F]{4}\\.\r\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out, m, kStop)) << out;
    EXPECT_EQ(std::stoi(m[1].str()), code);
    EXPECT_EQ(m[2].str(), unit);
  }
  // The same for the standard output caught in the file, and the terminal
  // is back as it was.
  static void expectStoppedWith(TerminalSession& t, const std::filesystem::path& standardOutput,
                                int code, const char* unit) {
    expectStopLine(testing::readFile(standardOutput), code, unit);
    expectModesGivenBack(t);
  }
  // The terminal's modes are back as they were before the run.
  static void expectModesGivenBack(TerminalSession& t) {
    termios now = t.terminalModes();
    EXPECT_TRUE(sameModes(now, t.initialModes()))
        << "before: " << describeModes(t.initialModes()) << "\nafter:  " << describeModes(now);
  }

  std::filesystem::path dir_;
};

}  // namespace kavrid::e2e
