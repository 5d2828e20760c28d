#include "conversion/control_file.h"

#include "text/text_file.h"
#include "text/whole_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0007:" and the line).
constexpr StopUnit kStopUnit{0x0007};
namespace {
bool isSeparator(char c) {
  return c == ' ' || c == '\t';
}

// A whole decimal number, a minus sign allowed (the program writes negative
// numbers so), of any number of digits: one beyond the 32-bit range counts
// as the end of that range, so that it stays above (or below) every number
// a block can carry. False for anything that is no such number.
bool wholeNumber(std::string_view word, int32_t& value) {
  bool negative = !word.empty() && word.front() == '-';
  if (negative) word.remove_prefix(1);
  if (word.empty()) return false;
  // Past 2^31 the value is not needed: it only stands for the range's end.
  constexpr uint64_t kBeyond = uint64_t{1} << 31;
  uint64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    if (v <= kBeyond) v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  value = negative ? static_cast<int32_t>(-static_cast<int64_t>(v < kBeyond ? v : kBeyond))
                   : static_cast<int32_t>(v < kBeyond ? v : kBeyond - 1);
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

ControlFileFacts readControlFile(const Settings& settings, bool keepTags, unsigned char* buffer,
                                 size_t capacity) {
  WholeFile controlFile;
  ControlFileFacts facts;
  if (settings.msgAreaPath.empty()) return facts;
  bool isFile = openWholeFile(controlFile, settings.msgAreaPath.view(), !settings.msgAreaPathCut,
                              "MSGAREA.CTL", buffer, capacity);
  checkIo(kStopUnit);
  if (!isFile) {
    facts.notAFile = true;
    return facts;
  }
  bool tagsFit = true;
  BoundedString line;
  while (readWholeLine(controlFile, line)) {
    LineWords w = lineWords(line.view());
    int32_t number = 0;
    if (sameIgnoringCase(w.first, "MsgArea") && wholeNumber(w.second, number)) {
      if (!facts.numberFound || number > facts.highest) {
        facts.highest = number;
        facts.highestLine = controlFile.lines;
        facts.highestText.assign(w.second);
      }
      facts.numberFound = true;
    } else if (keepTags && sameIgnoringCase(w.first, "Tag") && !w.second.empty()) {
      // Once the store is full the rest are only counted.
      if (!noteTag(w.second, {.inControlFile = true, .line = controlFile.lines})) tagsFit = false;
    }
  }
  checkIo(kStopUnit);
  closeWholeFile(controlFile);
  checkIo(kStopUnit);
  facts.lines = controlFile.lines;
  facts.bytes = controlFile.bytes;
  facts.firstMark = controlFile.firstMark;
  facts.firstMarkLine = controlFile.firstMarkLine;
  if (!tagsFit) {
    failForFullTagStore();
    checkIo(kStopUnit);
  }
  return facts;
}

}  // namespace kavrid
