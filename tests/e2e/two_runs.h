// Two runs at once on one MSGAREA.CTL, for the end-to-end tests of each
// edition: a large SQUISH.CFG whose every block reaches the file in three
// pieces, two folders with a scratch file each, and the check that every
// block in the file is whole and each run's blocks are all there in order.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"
#include "support/worked_example.h"

namespace kavrid::e2e {

// The k-th line of the large SQUISH.CFG gives these fields: a long
// description, so that its block is handed on in three pieces.
inline std::string areaTag(int k) {
  return "AREA" + std::to_string(k);
}
inline std::string areaPath(int k) {
  return "C:\\AREAS\\" + areaTag(k);
}
inline std::string areaDescription(int k) {
  return "Area " + std::to_string(k) + " " + std::string(150, 'd');
}
inline std::string areaAddress(int k) {
  return "2:5020/" + std::to_string(k);
}

// SQUISH.CFG of that many lines in dir, and the folders a and b with a
// settings file each that names it and dir's MSGAREA.CTL.
inline void prepareTwoRunFolders(const std::filesystem::path& dir, int lines) {
  std::string squish;
  for (int k = 1; k <= lines; ++k) {
    squish += "EchoArea " + areaTag(k) + " " + areaPath(k) + " -$ \"" + areaDescription(k) +
              "\" -p" + areaAddress(k) + "\r\n";
  }
  testing::writeFile(dir / "SQUISH.CFG", squish);
  for (const char* folder : {"a", "b"}) {
    std::filesystem::create_directory(dir / folder);
    testing::writeFile(
        dir / folder / "kavrid.cfg",
        "SQUISH_PATH=../SQUISH.CFG\r\nMSGAREA_CTL=../MSGAREA.CTL\r\nORIGIN=" + kOrigin + "\r\n");
  }
}

// Two runs at once that read MSGAREA.CTL before they append, both started
// while the test holds its lock, for each edition's driver: the options
// (the access is given as Reader), and the number of the first block that
// the first and the second run to take the lock append for the lines 1 to
// `lines` (0: none, every tag is held by then). Either run may come first:
// both append the same blocks.
struct ReadingRunsCase {
  const char* name;
  std::vector<std::string> options;
  int firstOfFirst;
  int firstOfSecond;
};
inline void PrintTo(const ReadingRunsCase& c, std::ostream* out) {
  std::string options;
  for (const std::string& option : c.options) options += option + " ";
  testing::printRow(out, c.name)("options", options)("first run from", c.firstOfFirst)(
      "second run from", c.firstOfSecond);
}
inline const ReadingRunsCase kReadingRunsCases[] = {
    {"NewOnlyAndFirstNext", {"--new-only", "--first=next"}, 2, 0},
    // The second run numbers behind the first one's blocks.
    {"FirstNextAlone", {"--first=next"}, 2, 5},
    // The second run finds the first one's tags.
    {"NewOnlyAlone", {"--new-only", "--first=5"}, 5, 0},
};

// kOldBlock and the blocks that such a case's two runs append.
inline std::string readingRunsFile(const ReadingRunsCase& c, int lines) {
  std::string file = kOldBlock;
  for (int first : {c.firstOfFirst, c.firstOfSecond}) {
    if (first == 0) continue;
    for (int k = 1; k <= lines; ++k) {
      file += block(first + k - 1, "Reader", areaDescription(k), areaPath(k), areaTag(k),
                    areaAddress(k));
    }
  }
  return file;
}

// The two runs, each at its first question: answered RunA numbering from
// startA and RunB from startB, their scans started together, and both ended
// at their closing prompts. Gives false when a wait failed (the waits fail
// the test).
inline bool runBothAtOnce(TerminalSession& a, TerminalSession& b, int startA, int startB,
                          std::chrono::milliseconds scanTimeout) {
  a.type("RunA\r");
  b.type("RunB\r");
  if (!a.waitForText(kSecondPrompt) || !b.waitForText(kSecondPrompt)) return false;
  a.type(std::to_string(startA));
  b.type(std::to_string(startB));
  a.settle(100ms);
  b.settle(100ms);
  a.type("\r");
  b.type("\r");
  if (!a.waitForText(kClosing, scanTimeout) || !b.waitForText(kClosing, scanTimeout)) return false;
  a.type(" ");
  b.type(" ");
  return true;
}

// file is kOldBlock and then blocks of the runs with the access RunA and
// RunB, numbered from startA and startB: each block is checked whole (its
// nine lines in order, exactly as the line of its number gives them), and
// each run has one block per line, its numbers rising one by one.
inline void expectWholeBlocksOfTwoRuns(const std::string& file, int lines, int startA, int startB) {
  EXPECT_EQ(file.compare(0, kOldBlock.size(), kOldBlock), 0) << "the old block is not intact";
  const std::string kEnd = "End MsgArea\r\n \r\n";
  static const std::regex kHead("MsgArea (-?[0-9]+)\r\n    Acs   (Run[AB])\r\n");
  std::map<std::string, std::vector<int>> numbers;
  size_t at = kOldBlock.size();
  int bad = 0;
  while (at < file.size() && bad < 5) {
    size_t end = file.find(kEnd, at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a block without its end at byte " << at;
      break;
    }
    std::string block = file.substr(at, end + kEnd.size() - at);
    size_t from = at;
    at = end + kEnd.size();
    std::smatch m;
    bool whole = std::regex_search(block, m, kHead, std::regex_constants::match_continuous);
    if (whole) {
      int number = std::stoi(m[1].str());
      std::string run = m[2].str();
      int k = number - (run == "RunA" ? startA : startB) + 1;
      whole = block == testing::block(number, run, areaDescription(k), areaPath(k), areaTag(k),
                                      areaAddress(k));
      if (whole) numbers[run].push_back(number);
    }
    if (!whole) {
      ADD_FAILURE() << "a mixed block at byte " << from << ":\n" << block;
      ++bad;
    }
  }
  for (const auto& [run, start] : {std::pair<std::string, int>{"RunA", startA}, {"RunB", startB}}) {
    SCOPED_TRACE(run);
    const std::vector<int>& got = numbers[run];
    EXPECT_EQ(got.size(), static_cast<size_t>(lines));
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != start + static_cast<int>(i)) {
        ADD_FAILURE() << "block " << i << " of the run is numbered " << got[i];
        break;
      }
    }
  }
}

}  // namespace kavrid::e2e
