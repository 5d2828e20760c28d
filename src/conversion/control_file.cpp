#include "conversion/control_file.h"

#include "text/buffer_sizes.h"
#include "text/text_file.h"
#include "text/whole_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0007:" and the line).
constexpr StopUnit kStopUnit{0x0007};
namespace {
// The tags, one after the other: the length, where it stands (a byte for
// the file, four for the line) and the tag's bytes.
constexpr size_t kTagHeader = 6;
unsigned char tagStore[edition::kTagStoreSize];
size_t tagStoreUsed = 0;

bool isSeparator(char c) {
  return c == ' ' || c == '\t';
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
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

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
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
      if (!noteTag(w.second, {.inControlFile = true, .line = controlFile.lines})) {
        tagStoreFull();
        checkIo(kStopUnit);
      }
    }
  }
  checkIo(kStopUnit);
  closeWholeFile(controlFile);
  checkIo(kStopUnit);
  facts.lines = controlFile.lines;
  facts.bytes = controlFile.bytes;
  facts.firstMark = controlFile.firstMark;
  facts.firstMarkLine = controlFile.firstMarkLine;
  return facts;
}

void tagStoreFull() {
  FailedFile what;
  what.role = kTagStoreRole;
  what.console = true;  // no file's name to show
  setIoError(kNotEnoughMemory, what);
}

void forgetTags() {
  tagStoreUsed = 0;
}

bool noteTag(std::string_view tag, KnownTag where) {
  if (tag.size() > 255 || edition::kTagStoreSize - tagStoreUsed < kTagHeader + tag.size()) {
    return false;
  }
  unsigned char* p = tagStore + tagStoreUsed;
  p[0] = static_cast<unsigned char>(tag.size());
  p[1] = where.inControlFile ? 1 : 0;
  auto line = static_cast<uint32_t>(where.line);
  for (int i = 0; i < 4; ++i) p[2 + i] = static_cast<unsigned char>(line >> (8 * i));
  tag.copy(reinterpret_cast<char*>(p + kTagHeader), tag.size());
  tagStoreUsed += kTagHeader + tag.size();
  return true;
}

bool findTag(std::string_view tag, KnownTag& where) {
  for (size_t at = 0; at < tagStoreUsed;) {
    const unsigned char* p = tagStore + at;
    std::string_view known(reinterpret_cast<const char*>(p + kTagHeader), p[0]);
    if (sameIgnoringCase(known, tag)) {
      where.inControlFile = p[1] != 0;
      uint32_t line = 0;
      for (int i = 0; i < 4; ++i) line |= static_cast<uint32_t>(p[2 + i]) << (8 * i);
      where.line = static_cast<int32_t>(line);
      return true;
    }
    at += kTagHeader + p[0];
  }
  return false;
}

}  // namespace kavrid
