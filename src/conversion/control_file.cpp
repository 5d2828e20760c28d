#include "conversion/control_file.h"

#include "conversion/command_line.h"
#include "text/text_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0007:" and the line).
constexpr StopUnit kStopUnit{0x0007};
namespace {
bool isSeparator(char c) {
  return c == ' ' || c == '\t';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A whole decimal number, a minus sign allowed (the program writes negative
// numbers so); false for anything else or one of more than 9 digits.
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

}  // namespace

LineWords lineWords(std::string_view line) {
  LineWords w;
  std::string_view* words[] = {&w.first, &w.second};
  size_t i = 0;
  for (std::string_view* word : words) {
    while (i < line.size() && isSeparator(line[i])) ++i;
    size_t start = i;
    while (i < line.size() && !isSeparator(line[i])) ++i;
    *word = line.substr(start, i - start);
  }
  return w;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

ControlFileFacts readControlFile(TextFile& controlFile, const Settings& settings, bool keepTags) {
  ControlFileFacts facts;
  if (settings.msgAreaPath.empty()) return facts;
  controlFile.role = "MSGAREA.CTL";
  bindName(controlFile, settings.msgAreaPath.view());
  if (settings.msgAreaPathCut) markNameCut(controlFile);
  openForReading(controlFile);
  checkIo(kStopUnit);
  bool tagsFit = true;
  for (;;) {
    bool end = atEnd(controlFile);
    checkIo(kStopUnit);
    if (end) break;
    BoundedString line = readLine(controlFile);
    checkIo(kStopUnit);
    ++facts.lines;
    LineWords w = lineWords(line.view());
    int32_t number = 0;
    if (sameIgnoringCase(w.first, "MsgArea") && wholeNumber(w.second, number)) {
      if (!facts.numberFound || number > facts.highest) facts.highest = number;
      facts.numberFound = true;
    } else if (keepTags && sameIgnoringCase(w.first, "Tag") && !w.second.empty()) {
      // Once the store is full the rest are only counted.
      if (!noteTag(w.second, {.inControlFile = true, .line = facts.lines})) tagsFit = false;
    }
  }
  close(controlFile);
  checkIo(kStopUnit);
  if (!tagsFit) {
    tagStoreFull();
    checkIo(kStopUnit);
  }
  return facts;
}

}  // namespace kavrid
