#include "conversion/node_check.h"

#include "conversion/control_file.h"
#include "conversion/run_report.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0009:" and the line).
constexpr StopUnit kStopUnit{0x0009};
namespace {

// A whole decimal number, a minus sign allowed; false for anything else or
// one of more than 9 digits (as the reading of the highest number takes it).
bool wholeNumber(std::string_view word, int32_t& value) {
  bool negative = !word.empty() && word.front() == '-';
  if (negative) word.remove_prefix(1);
  if (word.empty() || word.size() > 9) return false;
  int32_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = negative ? -v : v;
  return true;
}

// The key under which a number is noted among the tags: a tab and its
// digits. No tag holds a tab (a tab ends the word), so none is taken for it.
size_t numberKey(int32_t number, char* key) {
  char digits[12];
  size_t n = 0;
  uint32_t magnitude =
      number < 0 ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t length = 0;
  key[length++] = '\t';
  if (number < 0) key[length++] = '-';
  while (n > 0) key[length++] = digits[--n];
  return length;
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
  openForReading(file);
  checkIo(kStopUnit);
  forgetTags();
  int32_t lines = 0;
  int32_t blockAt = 0;  // the line of the open block's MsgArea line; 0: none open
  int32_t blockNumber = 0;
  bool noting = true;
  for (;;) {
    bool end = atEnd(file);
    checkIo(kStopUnit);
    if (end) break;
    BoundedString text = readLine(file);
    checkIo(kStopUnit);
    ++lines;
    LineWords w = lineWords(text.view());
    std::string_view key;
    char numberText[16];
    int32_t number = 0;
    bool isNumber = false;
    if (sameIgnoringCase(w.first, "MsgArea") && wholeNumber(w.second, number)) {
      blockAt = lines;
      blockNumber = number;
      key = {numberText, numberKey(number, numberText)};
      isNumber = true;
    } else if (sameIgnoringCase(w.first, "End") && sameIgnoringCase(w.second, "MsgArea")) {
      blockAt = 0;
    } else if (sameIgnoringCase(w.first, "Tag") && !w.second.empty()) {
      key = w.second;
    }
    if (key.empty() || !noting) continue;
    KnownTag first;
    if (findTag(key, first)) {
      OperatorLine line;
      at(line, name, lines);
      if (isNumber) {
        line.add("the area number ").addNumber(number).add(" is used twice in MSGAREA.CTL");
      } else {
        line.add("the tag ").addQuoted(key, ShownAs::Cp866Data).add(" stands twice in MSGAREA.CTL");
      }
      line.add("; the first at ");
      line.addEscaped(name).add(":").addNumber(first.line);
      reportFinding(isNumber ? Finding::NumberUsedTwice : Finding::TagHeldTwice, line);
    } else if (!noteTag(key, {.inControlFile = true, .line = lines})) {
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
        .addNumber(blockNumber)
        .add(") has no \"End MsgArea\": the file ends inside it");
    reportFinding(Finding::LastBlockOpen, line);
  }
  forgetTags();
  close(file);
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
