/*
 * Goes through the control file once, splits each line into its first two words, and keeps the
 * highest MsgArea number while handing Tag words to the tag store. The facts about the file's size
 * and marks are copied from the reader after it is closed.
 */
#include "conversion/control_file.h"

#include "text/number_text.h"
#include "text/text_file.h"
#include "text/whole_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0007:" and the line).
constexpr StopUnit kStopUnit{0x0007};
namespace {
bool isSeparator(char c) {
  return c == ' ' || c == '\t';
}
}  // namespace

// Both words are views into line's text and hold only as long as it does; a word that is not there
// comes out empty.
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
  // The facts keep their defaults here, so next() gives 1.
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
    if (sameIgnoringCase(w.first, "MsgArea") && readNumber(w.second, NumberForm::Whole, number)) {
      // Without the numberFound test a first number of -5 would lose to the initial 0. An equal
      // number changes nothing: with 7, 12, 12 the line kept is that of the first 12.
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
  // Raised only now, behind the read and close checks, so an error from either of those is checked
  // first.
  if (!tagsFit) {
    failForFullTagStore();
    checkIo(kStopUnit);
  }
  return facts;
}

}  // namespace kavrid
