// The rows of the monthly re-run, shared by the end-to-end tests of every
// edition: what the reading of MSGAREA.CTL before the scan finds (every
// byte of it, an end mark in the middle included), the numbers that
// --first=next gives and where it stops, a run that appends nothing and so
// never opens MSGAREA.CTL, the end mark's cut told in the report; and the
// forms of block that one run writes and the next --new-only --first=next
// run must find again. Each driver runs a row with the settings kSettings
// and compares MSGAREA.CTL byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/run_directory.h"
#include "support/table_rows.h"

namespace kavrid::e2e::rerun {

// The options of a row, one word each.
inline std::vector<std::string> words(const std::string& arguments) {
  std::vector<std::string> w;
  for (size_t at = 0; at < arguments.size();) {
    size_t end = arguments.find(' ', at);
    if (end == std::string::npos) end = arguments.size();
    if (end > at) w.push_back(arguments.substr(at, end - at));
    at = end + 1;
  }
  return w;
}

// Whether the text holds the line whole, with the line end given.
inline bool holdsLine(const std::string& text, const std::string& line,
                      const std::string& lineEnd = "\n") {
  return (lineEnd + text).find(lineEnd + line + lineEnd) != std::string::npos;
}

// The block of an EchoArea line of the rows: the access R, no description
// (the tag stands for it) and no address.
inline std::string areaBlock(int number, const std::string& tag,
                             const std::string& path = "C:\\A") {
  return block(number, "R", tag, path, tag, "");
}
inline std::string areaLine(const std::string& tag, const std::string& path = "C:\\A") {
  return "EchoArea " + tag + " " + path + "\r\n";
}

// MSGAREA.CTL with area 1 (OLD), an end mark, and behind it the blocks of
// areas 10 to 19 (B10 to B19), which another program appended.
inline std::string heldBehindAMark() {
  return "MsgArea 1\r\n    Tag   OLD\r\n\x1A";
}
inline std::string tenBlocks() {
  std::string blocks;
  for (int n = 10; n <= 19; ++n) blocks += areaBlock(n, "B" + std::to_string(n));
  return blocks;
}
// A comment line long enough that an end mark in front of it stands before
// the file's last 128 bytes, where no open for appending looks.
inline const std::string kLongComment = "; " + std::string(140, '-') + "\r\n";
// kOldBlock with an end mark and 47 bytes behind it: 90 bytes, of which an
// open for appending cuts 48.
inline const std::string kMarkedOldBlock = kOldBlock + "\x1A" + std::string(47, 'x');
// The number of the line of the text in which its first piece begins.
inline int lineOf(const std::string& text, const std::string& piece) {
  size_t at = text.find(piece);
  int line = 1;
  for (size_t i = text.find("\r\n"); i < at; i = text.find("\r\n", i + 2)) ++line;
  return line;
}

// One run of the program on the row's files.
struct HeldCase {
  const char* name;
  std::string squish;     // SQUISH.CFG
  std::string msgArea;    // MSGAREA.CTL before the run
  std::string arguments;  // the options, separated by blanks
  int status;
  std::string after;         // MSGAREA.CTL after the run
  std::string told = {};     // a line that the standard error holds (empty: none looked for)
  bool scratchLeft = false;  // temp.kvd is there after the run
  // temp.kvd before the run (none when absent); one that is there after the
  // run must hold these bytes still.
  std::optional<std::string> scratchBefore = std::nullopt;
};
inline void PrintTo(const HeldCase& c, std::ostream* out) {
  testing::printRow(out, c.name)("squish", c.squish)("msgArea", c.msgArea)(
      "arguments", c.arguments)("scratchBefore", c.scratchBefore);
}

// A scratch file that an earlier run left when it stopped: its last copy
// with the line's closing character, then an end mark that an open for
// appending would cut.
inline std::string leftScratchFile() {
  return areaLine("HALF") + "E\r\n\x1A" + std::string(20, 'x');
}
inline const std::string kScratchLeftTold =
    "kavrid: temp.kvd was there at the start: an earlier run did not finish (or one is under "
    "way), and the last block of MSGAREA.CTL may be cut short";

inline std::vector<HeldCase> heldCases() {
  const std::string marked = heldBehindAMark() + tenBlocks();
  const std::string report = " --report";
  return {
      // An end mark in the middle of the file: the blocks behind it are held
      // all the same, and numbering goes on behind the highest of them.
      {.name = "AnEndMarkInTheMiddleHidesNoBlock",
       .squish = areaLine("B10") + areaLine("NEW"),
       .msgArea = marked,
       .arguments = "--new-only --first=next --access=R" + report,
       .status = 0,
       .after = marked + areaBlock(20, "NEW"),
       .told = "MSGAREA.CTL:3: an end mark stands here, " + std::to_string(tenBlocks().size()) +
               " bytes before the end: programs that stop at it do not see what follows"},
      {.name = "AnEndMarkSeparatesWordsAsABlankDoes",
       .squish = areaLine("OLD") + areaLine("NEW"),
       .msgArea = "MsgArea\x1A"
                  "41\r\n    Tag\x1AOLD\r\n\x1AMsgArea 50\x1A\r\n" +
                  kLongComment,
       .arguments = "--new-only --first=next --access=R",
       .status = 0,
       .after = "MsgArea\x1A"
                "41\r\n    Tag\x1AOLD\r\n\x1AMsgArea 50\x1A\r\n" +
                kLongComment + areaBlock(51, "NEW")},
      // The numbers of --first=next: read in whole, and never wrapped.
      // The report's check of MSGAREA.CTL reads behind the mark as well.
      {.name = "TheReportChecksTheBlocksBehindAnEndMark",
       .squish = areaLine("NEW"),
       .msgArea = marked + areaBlock(20, "OLD"),
       .arguments = "--new-only --first=next --access=R" + report,
       .status = 0,
       .after = marked + areaBlock(20, "OLD") + areaBlock(21, "NEW"),
       .told = "MSGAREA.CTL:" +
               std::to_string(lineOf(marked + areaBlock(20, "OLD"), "Tag   OLD\r\n    Origin")) +
               ": the tag \"OLD\" stands twice in MSGAREA.CTL; the first at MSGAREA.CTL:2"},
      {.name = "LeadingZerosOfAnyNumberAreRead",
       .squish = areaLine("NEW"),
       .msgArea = "MsgArea 000000000000012\r\nMsgArea 5\r\n",
       .arguments = "--first=next --access=R",
       .status = 0,
       .after = "MsgArea 000000000000012\r\nMsgArea 5\r\n" + areaBlock(13, "NEW")},
      // The numbers stand as blocks carry them: a plus sign or "$" and
      // hexadecimal digits make no number there.
      {.name = "APlusSignOrHexadecimalDigitsMakeNoNumber",
       .squish = areaLine("NEW"),
       .msgArea = "MsgArea +50\r\nMsgArea $60\r\nMsgArea 5\r\n",
       .arguments = "--first=next --access=R",
       .status = 0,
       .after = "MsgArea +50\r\nMsgArea $60\r\nMsgArea 5\r\n" + areaBlock(6, "NEW")},
      {.name = "TheHighestNumberHeldStopsBeforeAnythingIsWritten",
       .squish = areaLine("NEW"),
       .msgArea = "MsgArea 7\r\nMsgArea 32767\r\n",
       .arguments = "--first=next --access=R",
       .status = 215,
       .after = "MsgArea 7\r\nMsgArea 32767\r\n",
       .told =
           "MSGAREA.CTL:2: area 32767 is held, and no area number follows it (the last is 32767): "
           "give --first=NUMBER"},
      {.name = "ANumberAboveTheRangeIsReadInWhole",
       .squish = areaLine("NEW"),
       .msgArea = "MsgArea 99999\r\nMsgArea 5\r\n",
       .arguments = "--first=next --access=R --new-only",
       .status = 215,
       .after = "MsgArea 99999\r\nMsgArea 5\r\n",
       .told =
           "MSGAREA.CTL:1: area 99999 is held, and no area number follows it (the last is 32767): "
           "give --first=NUMBER"},
      {.name = "ANumberOfTwelveDigitsIsAboveTheRange",
       .squish = areaLine("NEW"),
       .msgArea = "MsgArea 5\r\nMsgArea 123456789012\r\n",
       .arguments = "--first=next --access=R",
       .status = 215,
       .after = "MsgArea 5\r\nMsgArea 123456789012\r\n",
       .told =
           "MSGAREA.CTL:2: area 123456789012 is held, and no area number follows it (the last is "
           "32767): give --first=NUMBER"},
      {.name = "TheNumbersEndingDuringTheRunStopAtThatLine",
       .squish = areaLine("A") + areaLine("B") + areaLine("C"),
       .msgArea = "MsgArea 32765\r\n",
       .arguments = "--first=next --access=R" + report,
       .status = 215,
       .after = "MsgArea 32765\r\n" + areaBlock(32766, "A") + areaBlock(32767, "B"),
       .told = "SQUISH.CFG:3: no block: area 32767 is the last number, and --first=next does not "
               "wrap: give --first=NUMBER",
       .scratchLeft = true},
      // Below the lowest number: the one behind it may be the lowest itself,
      // which no wrap gives; further below, none can follow it.
      {.name = "BehindANumberBelowTheRangeComesTheLowest",
       .squish = areaLine("A") + areaLine("B"),
       .msgArea = "MsgArea -32769\r\n",
       .arguments = "--first=next --access=R" + report,
       .status = 0,
       .after = "MsgArea -32769\r\n" + areaBlock(-32768, "A") + areaBlock(-32767, "B"),
       .told = "MSGAREA.CTL:2: 2 blocks appended, areas -32768 to -32767, from byte 16: cutting "
               "the file to 16 bytes undoes the run"},
      {.name = "FarBelowTheRangeNoNumberFollows",
       .squish = areaLine("A"),
       .msgArea = "MsgArea -40000\r\n",
       .arguments = "--first=next --access=R",
       .status = 215,
       .after = "MsgArea -40000\r\n",
       .told = "MSGAREA.CTL:1: area -40000 is held, and the number behind it is below -32768, the "
               "first: give --first=NUMBER"},
      {.name = "AGivenNumberWrapsAndTheReportSaysWhere",
       .squish = areaLine("A") + "; between\r\n" + areaLine("B"),
       .msgArea = kOldBlock,
       .arguments = "--first=32767 --access=R" + report,
       .status = 0,
       .after = kOldBlock + areaBlock(32767, "A") + areaBlock(-32768, "B"),
       .told = "SQUISH.CFG:3: the numbers wrapped here: area -32768 follows area 32767"},
      // A run that reads MSGAREA.CTL first opens it only for a block.
      {.name = "NewOnlyWithEveryAreaHeldLeavesTheFileAsItWas",
       .squish = areaLine("OLD") + "; a comment\r\n" + areaLine("old"),
       .msgArea = kMarkedOldBlock,
       .arguments = "--new-only --access=R --first=5" + report,
       .status = 0,
       .after = kMarkedOldBlock,
       .told = "kavrid: no block appended"},
      {.name = "FirstNextWithoutAnEchoAreaLeavesTheFileAsItWas",
       .squish = "; a comment\r\nNetArea NET C:\\NET\r\n",
       .msgArea = kMarkedOldBlock,
       .arguments = "--first=next --access=R",
       .status = 0,
       .after = kMarkedOldBlock},
      // Without those options every line read opens MSGAREA.CTL, and the cut
      // of its end mark is told, in the preview too.
      {.name = "ARunWithoutThemCutsTheEndMarkAndSaysSo",
       .squish = "; a comment\r\n",
       .msgArea = kMarkedOldBlock,
       .arguments = "--access=R --first=5" + report,
       .status = 0,
       .after = kOldBlock,
       .told = "MSGAREA.CTL: 48 bytes cut from byte 42 on: an end mark and what followed it"},
      {.name = "TheUndoLineTellsWhatTheCutTook",
       .squish = areaLine("NEW"),
       .msgArea = kMarkedOldBlock,
       .arguments = "--access=R --first=5" + report,
       .status = 0,
       .after = kOldBlock + areaBlock(5, "NEW"),
       .told = "MSGAREA.CTL: 1 block appended, area 5, from byte 42: cutting the file to 42 "
               "bytes gives it back without the 48 bytes cut"},
      {.name = "ALoneEndMarkIsOneByteCut",
       .squish = areaLine("NEW"),
       .msgArea = kOldBlock + "\x1A",
       .arguments = "--access=R --first=5" + report,
       .status = 0,
       .after = kOldBlock + areaBlock(5, "NEW"),
       .told = "MSGAREA.CTL: 1 block appended, area 5, from byte 42: cutting the file to 42 "
               "bytes gives it back without the 1 byte cut"},
      {.name = "ThePreviewTellsALoneEndMarkAsOneByte",
       .squish = areaLine("NEW"),
       .msgArea = kOldBlock + "\x1A",
       .arguments = "--dry-run --access=R --first=5" + report,
       .status = 0,
       .after = kOldBlock + "\x1A",
       .told =
           "MSGAREA.CTL: 1 byte would be cut from byte 42 on: an end mark and what followed it"},
      {.name = "ThePreviewTellsTheCutToo",
       .squish = areaLine("NEW"),
       .msgArea = kMarkedOldBlock,
       .arguments = "--dry-run --access=R --first=5" + report,
       .status = 0,
       .after = kMarkedOldBlock,
       .told = "MSGAREA.CTL: 48 bytes would be cut from byte 42 on: an end mark and what followed "
               "it"},
      // The scratch file that an earlier run left is the sign that it
      // stopped: the preview leaves it as it was, for the real run to tell.
      {.name = "ThePreviewLeavesAScratchFileFoundAsItWas",
       .squish = areaLine("NEW") + areaLine("NEXT"),
       .msgArea = kOldBlock,
       .arguments = "--dry-run --access=R --first=5" + report,
       .status = 0,
       .after = kOldBlock,
       .told = kScratchLeftTold,
       .scratchLeft = true,
       .scratchBefore = leftScratchFile()},
      {.name = "ThePreviewLeavesAnEmptyScratchFileFound",
       .squish = areaLine("NEW"),
       .msgArea = kOldBlock,
       .arguments = "--dry-run --new-only --first=next --access=R",
       .status = 0,
       .after = kOldBlock,
       .scratchLeft = true,
       .scratchBefore = ""},
      {.name = "TheRealRunThenTellsOfItAndErasesIt",
       .squish = areaLine("NEW"),
       .msgArea = kOldBlock,
       .arguments = "--access=R --first=5" + report,
       .status = 0,
       .after = kOldBlock + areaBlock(5, "NEW"),
       .told = kScratchLeftTold,
       .scratchBefore = leftScratchFile()},
  };
}

// A block that one run writes (with --first=7), and that the next month's
// --new-only --first=next run, given the same line (or lineAgain) and one
// new area behind it, finds again: it appends the new area alone, as
// number 8.
struct FormCase {
  const char* name;
  std::string msgArea;         // before the first run
  std::string line;            // the EchoArea line, with its line end
  std::string lineAgain = {};  // the next month's spelling of it; empty: the same
  std::string options = {};    // besides the answers, in both runs
};
inline void PrintTo(const FormCase& c, std::ostream* out) {
  testing::printRow(out, c.name)("msgArea", c.msgArea)("line", c.line)("lineAgain", c.lineAgain)(
      "options", c.options);
}

inline std::vector<FormCase> formCases() {
  return {
      {.name = "ThePlainBlock", .msgArea = kOldBlock, .line = testing::kWorkedLine + "\r\n"},
      {.name = "BehindAnEndMarkThatStays",
       .msgArea = heldBehindAMark() + kLongComment,
       .line = testing::kWorkedLine + "\r\n"},
      {.name = "BehindAnEndMarkThatIsCut",
       .msgArea = kOldBlock + "\x1A",
       .line = testing::kWorkedLine + "\r\n"},
      {.name = "ATagInAnotherLetterCase",
       .msgArea = kOldBlock,
       .line = "EchoArea Test.Area C:\\T -$ \"Tests\"\r\n",
       .lineAgain = "EchoArea TEST.AREA C:\\T -$ \"Tests\"\r\n"},
      // The longest tag a line gives: its Tag line is 255 bytes.
      {.name = "ALongTag",
       .msgArea = kOldBlock,
       .line = "EchoArea " + std::string(245, 'L') + " \r\n"},
      // With --tabs a tab between the items counts as a blank, in both runs.
      {.name = "TabsBetweenTheItems",
       .msgArea = kOldBlock,
       .line = "EchoArea\tTAB.AREA\tC:\\MAIL\\TAB\t-$ \"Tab area\"\t-p9:999/1\r\n",
       .options = "--tabs"},
      {.name = "ATabInsideTheDescription",
       .msgArea = kOldBlock,
       .line = "EchoArea TQ.AREA\tC:\\Q -$ \"Tab\tquoted\"\r\n",
       .options = "--tabs"},
      {.name = "ACp866Tag",
       .msgArea = kOldBlock,
       .line = "EchoArea \x8F\xE0\xA8\xA2\xA5\xE2.\x9C\xE5\xA0 C:\\P -$ \"\x9C\xE5\xA0\"\r\n"},
  };
}

}  // namespace kavrid::e2e::rerun
