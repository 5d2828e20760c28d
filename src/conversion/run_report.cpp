/*
 * Builds the run's report in two phases. While the run goes on, the report functions turn each
 * event into one text line and put it in the report store; at the end writeReport prints the
 * stored lines in order and then a summary taken from the facts. The functions find the file names
 * through one shared pointer to those facts, so beginReport has to come before the first noted
 * line, and the facts have to outlive the report.
 */
#include "conversion/run_report.h"

#include "conversion/operator_line.h"
#include "conversion/run_stores.h"

namespace kavrid {

namespace {

// The names the lines begin with.
const ReportFacts* run = nullptr;

// The lines noted during the run go into the report store (run_stores.h);
// what does not fit is counted there.
void keep(const OperatorLine& line) {
  // The store takes a copy, cut at kReportLineMost bytes, so the callers' local lines may end
  // right after this.
  keepReportLine(line.text());
}

// "FILE:LINE", the standard input for an empty name.
OperatorLine& place(OperatorLine& line, std::string_view name, int32_t number) {
  if (name.empty()) {
    line.add("(the standard input)");
  } else {
    line.addEscaped(name);
  }
  return line.add(":").addNumber(number);
}

// The start of a line about a place: "FILE:LINE: ".
OperatorLine& at(OperatorLine& line, std::string_view name, int32_t number) {
  return place(line, name, number).add(": ");
}

std::string_view squishName() {
  return run->settings->squishPath.view();
}

std::string_view controlName() {
  return run->settings->msgAreaPath.view();
}

bool startsWith(std::string_view text, std::string_view head, bool ignoringCase) {
  if (text.size() < head.size()) return false;
  text = text.substr(0, head.size());
  return ignoringCase ? sameIgnoringCase(text, head) : text == head;
}

}  // namespace

// The checks run from the start of the line inward and the first that applies wins: "  echoarea X"
// is reported as "indented", not for its letter case. The last reason is what remains when no
// other explains the empty tag.
const char* whyNoBlock(const BoundedString& line, const AreaFields& fields) {
  if (!fields.tag.empty()) return nullptr;
  std::string_view text = line.view();
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return nullptr;
  std::string_view word = text.substr(start);
  if (!startsWith(word, "EchoArea", true)) return nullptr;
  if (start > 0) return "indented";
  if (!startsWith(word, "EchoArea", false)) return "EchoArea in another letter case";
  if (text.find(';') != std::string_view::npos) return "a \";\" in the line";
  if (fields.tabBetweenItems) return "a tab between the items";
  return "no tag (a tag needs a blank behind it)";
}

// Empties the store first, so that lines of an earlier run can't reach this report. The numbers 1
// to 3 in the words are fixed because each setting is read from its own line.
void beginReport(const ReportFacts& facts) {
  run = &facts;
  forgetReportLines();
  const Settings& s = *facts.settings;
  OperatorLine line;
  if (!s.squishKeyMatched) {
    line.addEscaped(facts.settingsName)
        .add(
            ":1: no \"SQUISH_PATH=\" key: the name of SQUISH.CFG is "
            "the line's first 12 characters, \"")
        .addEscaped(s.squishPath.view())
        .add("\"");
    keep(line);
  }
  if (!s.msgAreaKeyMatched) {
    // keep leaves the line's words in place, so each message is built in an object of its own.
    OperatorLine l2;
    l2.addEscaped(facts.settingsName)
        .add(
            ":2: no \"MSGAREA_CTL=\" key: the blocks go to the "
            "standard output");
    keep(l2);
  }
  if (!s.originKeyMatched) {
    OperatorLine l3;
    l3.addEscaped(facts.settingsName).add(":3: no \"ORIGIN=\" key: the origin is empty");
    keep(l3);
  }
}

// The place names the line for an editor to jump to; the line's text is escaped, since it comes
// straight from the file.
void reportNoBlock(int32_t number, const BoundedString& text, std::string_view reason) {
  OperatorLine line;
  at(line, squishName(), number)
      .add("no block: ")
      .add(reason)
      .add(": \"")
      .addEscaped(text.view())
      .add("\"");
  keep(line);
}

void reportKnownTag(int32_t number, const BoundedString& tag, KnownTag where) {
  OperatorLine line;
  // The quote opened before the tag is closed by whichever branch follows.
  at(line, squishName(), number).add("no block: the tag \"").addEscaped(tag.view());
  if (where.inControlFile) {
    line.add("\" is already in ");
    place(line, controlName(), where.line);
  } else {
    line.add("\" stands twice in SQUISH.CFG; the first at ");
    place(line, squishName(), where.line);
  }
  keep(line);
}

void reportNoAddress(int32_t number, const BoundedString& text, const AreaFields& fields,
                     int16_t area) {
  OperatorLine line;
  at(line, squishName(), number)
      .add("the block of area ")
      .addNumber(area)
      .add(" (\"")
      .addEscaped(fields.tag.view())
      .add("\") has no address: ");
  // The search is case-sensitive, so a line with "-P" gets the hint about the letter's case
  // instead of the general words.
  if (text.view().find("-P") != std::string_view::npos) {
    line.add("\"-P\" stands in the line, but only \"-p\" gives the address");
  } else {
    line.add("no \"-p\" behind the description");
  }
  keep(line);
}

void writeReport(const ReportFacts& facts) {
  run = &facts;
  OperatorLine line;
  uint32_t cursor = 0;
  for (std::string_view kept; nextReportLine(cursor, kept);) {
    line.add(kept);
    line.toStandardError();
  }
  // This count is final only now, because tags noted late in the run can still push out lines
  // already kept.
  if (int32_t left = reportLinesLeftOut(); left > 0) {
    line.add("kavrid: ").addNumber(left).add(" more lines of the report left out: no room");
    line.toStandardError();
  }
  const char* stopped = facts.finished ? "" : " before the run stopped";
  // The count serves twice, as the place and as the number: 240 lines read give ":240: 240 lines
  // read".
  at(line, squishName(), facts.linesRead)
      .addNumber(facts.linesRead)
      .add(" lines read")
      .add(stopped);
  line.toStandardError();
  // Without a block the area numbers and the byte position mean nothing, so the summary ends here.
  if (facts.blocks == 0) {
    line.add("kavrid: no block ").add(facts.dryRun ? "would be " : "").add("appended").add(stopped);
    line.toStandardError();
    return;
  }
  if (controlName().empty() || facts.firstBlockAt < 0) {
    line.add("kavrid: ");
  } else {
    line.addEscaped(controlName()).add(":");
    if (facts.controlFileRead) line.addNumber(facts.controlFileLines + 1).add(":");
    line.add(" ");
  }
  line.addNumber(facts.blocks).add(facts.blocks == 1 ? " block" : " blocks");
  line.add(facts.dryRun ? " would be appended" : " appended");
  if (controlName().empty()) line.add(" on the standard output");
  line.add(", areas ").addNumber(facts.firstNumber).add(" to ").addNumber(facts.lastNumber);
  if (facts.firstBlockAt >= 0) {
    line.add(", from byte ").addNumber(facts.firstBlockAt);
    if (!facts.dryRun) {
      // The appended bytes begin at firstBlockAt, so that is also the length to cut back to:
      // blocks from byte 5000 on are removed by cutting to 5000 bytes. A dry run has nothing to
      // undo.
      line.add(": cutting the file to ").addNumber(facts.firstBlockAt).add(" bytes undoes the run");
    }
  }
  line.add(stopped);
  line.toStandardError();
}

}  // namespace kavrid
