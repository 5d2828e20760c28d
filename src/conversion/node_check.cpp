#include "conversion/node_check.h"

#include "conversion/control_file.h"
#include "conversion/report_events.h"
#include "text/whole_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0009:" and the line).
constexpr StopUnit kStopUnit{0x0009};
namespace {

// The key under which an area number is noted among the tags: a tab, then
// the number as written without its leading zeros ("-" kept, "-0" as "0"),
// so that "007" and "7" are the same area of any length. No tag holds a tab
// (a tab ends the word), so none is taken for it. False for a word that is
// no whole decimal number.
bool numberKey(std::string_view word, BoundedString& key) {
  const bool negative = !word.empty() && word.front() == '-';
  if (negative) word.remove_prefix(1);
  if (word.empty() || word.size() > 250) return false;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
  }
  while (word.size() > 1 && word.front() == '0') word.remove_prefix(1);
  key = BoundedString(negative && word != "0" ? "\t-" : "\t");
  key = append(key, BoundedString(word));
  return true;
}

enum class Look : uint8_t { New, Known, Full };

// Whether a key was met before (first: the line where), noting it in the
// tags' store when not.
Look lookUp(std::string_view key, int32_t line, int32_t& first) {
  KnownTag where;
  if (findTag(key, where)) {
    first = where.line;
    return Look::Known;
  }
  // Forgotten at the check's end: the report's lines keep their room.
  return noteTag(key, {.inControlFile = true, .line = line}, false) ? Look::New : Look::Full;
}

// "MSGAREA.CTL:LINE: ".
OperatorLine& at(OperatorLine& line, std::string_view name, int32_t number) {
  return line.addEscaped(name).add(":").addNumber(number).add(": ");
}

}  // namespace

void checkControlFile(TextFile& file, const Settings& settings) {
  if (settings.msgAreaPath.empty() || settings.msgAreaPathCut) return;
  const std::string_view name = settings.msgAreaPath.view();
  file.role = "MSGAREA.CTL";
  bindName(file, name);
  if (!namesARegularFile(file)) return;
  // Every byte, as the reading pass reads it: the blocks behind an end mark
  // are held all the same.
  WholeFile controlFile;
  const bool isFile =
      openWholeFile(controlFile, name, true, file.role, file.buffer, sizeof file.buffer);
  checkIo(kStopUnit);
  if (!isFile) return;
  forgetTags();
  int32_t lines = 0;
  int32_t blockAt = 0;        // the line of the open block's MsgArea line; 0: none open
  BoundedString blockNumber;  // its number's key
  bool noting = true;
  BoundedString text;
  while (readWholeLine(controlFile, text)) {
    lines = controlFile.lines;
    LineWords w = lineWords(text.view());
    std::string_view key;
    BoundedString number;
    bool isNumber = false;
    if (sameIgnoringCase(w.first, "MsgArea") && numberKey(w.second, number)) {
      blockAt = lines;
      blockNumber = number;
      key = number.view();
      isNumber = true;
    } else if (sameIgnoringCase(w.first, "End") && sameIgnoringCase(w.second, "MsgArea")) {
      blockAt = 0;
    } else if (sameIgnoringCase(w.first, "Tag") && !w.second.empty()) {
      key = w.second;
    }
    if (key.empty() || !noting) continue;
    int32_t first = 0;
    const Look look = lookUp(key, lines, first);
    if (look == Look::Known) {
      OperatorLine line;
      at(line, name, lines);
      if (isNumber) {
        line.add("the area number ")
            .addEscaped(number.view().substr(1))
            .add(" is used twice in MSGAREA.CTL");
      } else {
        line.add("the tag ").addQuoted(key, ShownAs::Cp866Data).add(" stands twice in MSGAREA.CTL");
      }
      line.add("; the first at ");
      line.addEscaped(name).add(":").addNumber(first);
      reportFinding(isNumber ? Finding::NumberUsedTwice : Finding::TagHeldTwice, line);
    } else if (look == Look::Full) {
      OperatorLine line;
      at(line, name, lines)
          .add("no room to look for tags and numbers given twice behind this line");
      reportFinding(Finding::Other, line);
      noting = false;
    }
  }
  if (blockAt != 0) {
    OperatorLine line;
    at(line, name, blockAt)
        .add("the last block (area ")
        .addEscaped(blockNumber.view().substr(1))
        .add(") has no \"End MsgArea\": the file ends inside it");
    reportFinding(Finding::LastBlockOpen, line);
  }
  checkIo(kStopUnit);
  forgetTags();
  closeWholeFile(controlFile);
  checkIo(kStopUnit);
}

void checkLeftScratchFile(const TextFile& scratch) {
  if (!namesARegularFile(scratch)) return;
  OperatorLine line;
  line.add("kavrid: ")
      .addEscaped(scratch.name.view())
      .add(
          " was there at the start: an earlier run did not finish (or one is under way), and the "
          "last block of MSGAREA.CTL may be cut short");
  reportFinding(Finding::ScratchLeftOver, line);
}

}  // namespace kavrid
