// The rows of the dialogue that every console edition holds on a terminal:
// the POSIX program (console_e2e_test.cpp), the Windows edition under Wine
// (windows_e2e_test.cpp) and the DOS edition under DOSBox
// (dos/dos_e2e_test.cpp) drive the same rows, each the rows its console can
// hold, with its own files around the run and its own console's colours.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_directory.h"
#include "e2e/terminal_session.h"
#include "support/scripted_console.h"
#include "support/table_rows.h"

namespace kavrid::e2e::console {

// The colours of the PC's text screen that the dialogue uses; each console
// shows them in colours of its own.
enum class PcColour { Cyan = 3, LightGreen = 10, LightCyan = 11 };

// A row of the screen and the text that stands on it.
struct ScreenRow {
  int row;
  std::string text;
};

// A cell of the screen and the colour of its character.
struct ColouredCell {
  int row, column;
  PcColour colour;
};

inline const std::string kDownload =
    "   Эту программу всегда можно скачать в интернете: kavrid.example.org/files";
inline const std::string kAppending = "Дописываем к MSGAREA.CTL информацию из SQUISH.CFG...";

// The screen on a terminal of 25 rows once the first prompt stands.
inline const std::vector<ScreenRow> kBannerRows = {
    {1, kBannerTitle}, {2, kDownload},
    {3, ""},           {4, ""},
    {5, ""},           {6, kAppending},
    {7, ""},           {8, kFirstPrompt.substr(0, kFirstPrompt.size() - 1)},
};

// The first and the last cell of each of the banner's texts.
inline constexpr ColouredCell kBannerCells[] = {
    {1, 1, PcColour::LightGreen},  {1, 75, PcColour::LightGreen}, {2, 4, PcColour::LightGreen},
    {2, 50, PcColour::LightGreen}, {2, 52, PcColour::LightCyan},  {2, 75, PcColour::LightCyan},
    {6, 1, PcColour::Cyan},        {6, 52, PcColour::Cyan},       {8, 1, PcColour::LightGreen},
};

// The answers "Reader" and "100" as echoed, and the closing line, once the
// closing prompt stands.
inline const std::vector<ScreenRow> kAnsweredRows = {
    {8, kFirstPrompt + "Reader"},
    {9, kSecondPrompt + "100"},
    {10, kClosing},
};
inline constexpr ColouredCell kAnsweredCells[] = {
    {8, 44, PcColour::LightGreen},
    {9, 40, PcColour::LightGreen},
    {10, 1, PcColour::LightCyan},
};

// A whole dialogue: the two answers typed, a key at the closing prompt, the
// blocks appended with status 0. The driver compares MSGAREA.CTL with the
// blocks of its own SQUISH.CFG for the stored access text and the number.
struct DialogueCase {
  const char* name;
  int rows = 25;
  int columns = 80;
  const char* access = "Reader";  // typed as the first answer, UTF-8
  const char* stored = "Reader";  // the access text in MSGAREA.CTL, code page 866
  const char* number = "100";
  const char* closingKey = "x";
  // The standard output and error redirected to files (which stay empty),
  // and the standard input from a file of these bytes (nullptr: the
  // terminal), which answers no question.
  bool outputToFile = false;
  bool errorToFile = false;
  const char* standardInput = nullptr;
  // The screen once the closing prompt stands; the closing line stands on
  // closingRow, the cursor at the start of the row below it.
  std::vector<ScreenRow> screen = kAnsweredRows;
  int closingRow = 10;
  // Wine makes its console on the terminal of the process's standard
  // streams: with only the standard output or only the standard error
  // redirected it has one there, with the input redirected as well none.
  bool onWine = true;
};
inline void PrintTo(const DialogueCase& c, std::ostream* os) {
  testing::printRow(os, c.name)("rows", c.rows)("columns", c.columns)("access", c.access)(
      "number", c.number)("closingKey", c.closingKey)("outputToFile", c.outputToFile)(
      "errorToFile", c.errorToFile)("standardInput", c.standardInput);
}

inline const std::vector<DialogueCase> kDialogues = {
    {.name = "TheWorkedExample", .closingKey = " "},
    {.name = "CyrillicArrivesAsCp866",
     .access = "Читатель",
     .stored = "\x97\xa8\xe2\xa0\xe2\xa5\xab\xec",
     .number = "5",
     .screen = {{8, kFirstPrompt + "Читатель"}, {9, kSecondPrompt + "5"}, {10, kClosing}}},
    // Row 9 holds the second prompt; the closing line and its line end
    // scroll the screen up by two rows.
    {.name = "TheBottomRowScrollsTheScreenUp",
     .rows = 9,
     .number = "7",
     .screen = {{1, ""},
                {4, kAppending},
                {6, kFirstPrompt + "Reader"},
                {7, kSecondPrompt + "7"},
                {8, kClosing},
                {9, ""}},
     .closingRow = 8},
    // 12,000 cells: more than one write of the Windows console.
    {.name = "ALargeConsoleIsShownWhole",
     .rows = 60,
     .columns = 200,
     .screen = {{1, kBannerTitle}, {8, kFirstPrompt + "Reader"}, {10, kClosing}}},
    // The dialogue is held on the terminal itself, not on the standard
    // streams.
    {.name = "ARedirectedStandardOutputLeavesTheDialogue", .outputToFile = true},
    {.name = "ARedirectedStandardErrorLeavesTheDialogue", .errorToFile = true},
    {.name = "RedirectedStandardStreamsLeaveTheDialogue",
     .outputToFile = true,
     .errorToFile = true,
     .standardInput = "Wrong\r\n999\r\n ",
     .onWine = false},
};

// The session of a row on a terminal, in the run's folder: the terminal's
// size and the standard streams redirected.
inline void setUpSession(SessionOptions& o, const DialogueCase& c,
                         const std::filesystem::path& folder) {
  o.rows = c.rows;
  o.columns = c.columns;
  if (c.standardInput != nullptr) {
    testing::writeFile(folder / "stdin.txt", c.standardInput);
    o.standardInput = folder / "stdin.txt";
  }
  if (c.outputToFile) o.standardOutput = folder / "stdout.txt";
  if (c.errorToFile) o.standardError = folder / "stderr.txt";
}

// Once the closing prompt stands: the row's screen, then the closing key,
// status 0, MSGAREA.CTL as `expected`, no scratch file, the redirected
// streams empty, and the screen left as it was.
inline void expectTheRest(TerminalSession& t, const DialogueCase& c,
                          const std::filesystem::path& folder, const std::string& expected) {
  for (const ScreenRow& r : c.screen) {
    EXPECT_EQ(t.rowText(r.row), r.text) << "row " << r.row;
  }
  EXPECT_TRUE(t.waitForCursor(c.closingRow + 1, 1));
  t.type(c.closingKey);
  EXPECT_EQ(t.waitForExit().code(), 0);
  EXPECT_EQ(testing::readFile(folder / "MSGAREA.CTL"), expected);
  EXPECT_FALSE(std::filesystem::exists(folder / "temp.kvd"));
  if (c.outputToFile) {
    EXPECT_EQ(testing::readFile(folder / "stdout.txt"), "");
  }
  if (c.errorToFile) {
    EXPECT_EQ(testing::readFile(folder / "stderr.txt"), "");
  }
  EXPECT_EQ(t.rowText(c.closingRow), kClosing);
}

// The rows that Wine can hold a console on the terminal for.
inline std::vector<DialogueCase> dialoguesOnWine() {
  std::vector<DialogueCase> rows;
  for (const DialogueCase& c : kDialogues) {
    if (c.onWine) rows.push_back(c);
  }
  return rows;
}

}  // namespace kavrid::e2e::console
