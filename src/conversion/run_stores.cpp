#include "conversion/run_stores.h"

#include <algorithm>

#include "text/bounded_string.h"
#include "text/operator_line.h"
#include "text/stop.h"
#include "text/store_memory.h"

namespace kavrid {
namespace {

// The room, [0, roomSize). Asked of storeMemory whenever a store needs room
// while both are empty (a run driven in-process may be given another).
uint32_t roomSize = 0;

// The tags. At the room's bottom the bucket heads, one 32-bit offset each
// (0: none); above them the entries, each the offset of the next entry of
// its bucket (0: none), where it stands (bit 31: MSGAREA.CTL; the rest:
// the line), its length and its bytes.
constexpr uint32_t kEntryHeader = 9;
constexpr uint32_t kFromControlFile = 0x80000000u;
// One bucket for every 64 bytes of the room, at most 2^18 (a 16 MB room):
// a chain stays about one entry long while the tags fill the room.
constexpr uint32_t kBytesPerBucket = 64;
constexpr uint32_t kMostBuckets = 1u << 18;
bool tagsStarted = false;
uint32_t buckets = 0;  // a power of two; 0: no room for a tag
uint32_t tagsEnd = 0;  // the end of the bucket heads and entries
bool tagsFull = false;
// What the tags noted in the run ask of the room, those refused included:
// their number and their bytes with the bucket heads.
int32_t tagsNoted = 0;
uint64_t tagBytesWanted = 0;

// The report's lines, from the room's top down: each its length, its kind,
// its bytes and its length again, so that the lines can be read from the
// first and given up from the last.
constexpr uint32_t kLineFrame = 5;
uint32_t reportUsed = 0;  // bytes below the room's top
int32_t linesLeftOut = 0;
bool reportClosed = false;
char lineGiven[kReportLineMost];

uint32_t roomFree() {
  return roomSize - reportUsed - tagsEnd;
}

void askRoom() {
  if (!tagsStarted && reportUsed == 0) roomSize = storeMemory.take();
}

uint32_t read32(uint32_t at) {
  unsigned char b[4];
  storeMemory.read(at, b, sizeof b);
  return b[0] | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

void write32(uint32_t at, uint32_t value) {
  const unsigned char b[4] = {
      static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
      static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  storeMemory.write(at, b, sizeof b);
}

uint16_t read16(uint32_t at) {
  unsigned char b[2];
  storeMemory.read(at, b, sizeof b);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

void write16(uint32_t at, size_t value) {
  const unsigned char b[2] = {static_cast<unsigned char>(value),
                              static_cast<unsigned char>(value >> 8)};
  storeMemory.write(at, b, sizeof b);
}

// Gives up the report's last kept line, and closes the report.
void giveUpLastLine() {
  const uint32_t at = roomSize - reportUsed;
  reportUsed -= kLineFrame + read16(at);
  ++linesLeftOut;
  reportClosed = true;
}

// Room for bytes of tags, taken from the report's last lines where needed.
bool makeRoom(uint32_t bytes) {
  while (roomFree() < bytes && reportUsed > 0) giveUpLastLine();
  return roomFree() >= bytes;
}

// The bucket heads, all empty.
void startTags() {
  askRoom();
  tagsStarted = true;
  uint32_t count = 0;
  if (roomSize / kBytesPerBucket > 0) {
    count = 1;
    while (count * 2 <= roomSize / kBytesPerBucket && count < kMostBuckets) count *= 2;
  }
  const uint32_t bytes = count * 4;
  buckets = makeRoom(bytes) ? count : 0;
  tagsEnd = buckets * 4;
  tagBytesWanted = bytes;
  static const unsigned char kZeros[256] = {};
  for (uint32_t at = 0; at < tagsEnd; at += sizeof kZeros)
    storeMemory.write(at, kZeros, std::min<uint32_t>(sizeof kZeros, tagsEnd - at));
}

// FNV-1a of the tag with its ASCII letters in lower case: tags that are the
// same but for the case of their letters (sameIgnoringCase) share their
// bucket.
uint32_t bucketOf(std::string_view tag) {
  uint32_t hash = 2166136261u;
  for (char c : tag) hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 16777619u;
  return (hash & (buckets - 1)) * 4;
}

// The entry of a tag in its bucket, 0 when there is none.
uint32_t entryOf(std::string_view tag, uint32_t bucket) {
  char bytes[255];
  for (uint32_t at = read32(bucket); at != 0; at = read32(at)) {
    unsigned char length = 0;
    storeMemory.read(at + 8, &length, 1);
    if (length != tag.size()) continue;
    storeMemory.read(at + kEntryHeader, bytes, length);
    if (sameIgnoringCase({bytes, length}, tag)) return at;
  }
  return 0;
}

}  // namespace

void failForFullTagStore() {
  static char words[160];
  OperatorLine line;
  line.addNumber(tagsNoted)
      .add(tagsNoted == 1 ? " tag needs " : " tags need ")
      .addNumber(static_cast<int64_t>(tagBytesWanted))
      .add(" bytes; ")
      .add(kRoomBefore)
      .addNumber(roomSize)
      .add(kRoomAfter);
  const size_t n = std::min(line.text().size(), sizeof words - 1);
  line.text().copy(words, n);
  words[n] = '\0';
  FailedFile what;
  what.role = kTagStoreRole;
  what.console = true;  // no file's name to show
  what.detail = words;
  what.alwaysExplained = true;
  setIoError(kNotEnoughMemory, what);
}

void forgetTags() {
  tagsStarted = false;
  buckets = tagsEnd = 0;
  tagsFull = false;
  tagsNoted = 0;
  tagBytesWanted = 0;
}

bool noteTag(std::string_view tag, KnownTag where, bool takesReportRoom) {
  if (!tagsStarted) startTags();
  const uint32_t bytes = kEntryHeader + static_cast<uint32_t>(tag.size());
  if (!tagsFull && buckets > 0 && tag.size() <= 255) {
    const uint32_t bucket = bucketOf(tag);
    if (entryOf(tag, bucket) != 0) return true;
    if (takesReportRoom ? makeRoom(bytes) : roomFree() >= bytes) {
      const uint32_t at = tagsEnd;
      write32(at, read32(bucket));
      write32(at + 4,
              static_cast<uint32_t>(where.line) | (where.inControlFile ? kFromControlFile : 0));
      const auto length = static_cast<unsigned char>(tag.size());
      storeMemory.write(at + 8, &length, 1);
      storeMemory.write(at + kEntryHeader, tag.data(), tag.size());
      write32(bucket, at);
      tagsEnd += bytes;
      ++tagsNoted;
      tagBytesWanted += bytes;
      return true;
    }
  }
  tagsFull = true;
  ++tagsNoted;
  tagBytesWanted += bytes;
  return false;
}

bool findTag(std::string_view tag, KnownTag& where) {
  if (buckets == 0) return false;
  const uint32_t at = entryOf(tag, bucketOf(tag));
  if (at == 0) return false;
  const uint32_t place = read32(at + 4);
  where.inControlFile = (place & kFromControlFile) != 0;
  where.line = static_cast<int32_t>(place & ~kFromControlFile);
  return true;
}

void forgetReportLines() {
  reportUsed = 0;
  linesLeftOut = 0;
  reportClosed = false;
}

bool keepReportLine(std::string_view line, uint8_t kind) {
  line = line.substr(0, std::min(line.size(), kReportLineMost));
  askRoom();
  const uint32_t bytes = kLineFrame + static_cast<uint32_t>(line.size());
  if (reportClosed || roomFree() < bytes) {
    reportClosed = true;
    ++linesLeftOut;
    return false;
  }
  const uint32_t at = roomSize - reportUsed - bytes;
  write16(at, line.size());
  storeMemory.write(at + 2, &kind, 1);
  storeMemory.write(at + 3, line.data(), line.size());
  write16(at + 3 + static_cast<uint32_t>(line.size()), line.size());
  reportUsed += bytes;
  return true;
}

int32_t reportLinesLeftOut() {
  return linesLeftOut;
}

bool nextReportLine(uint32_t& cursor, uint8_t kind, std::string_view& line) {
  while (cursor < reportUsed) {
    const uint32_t end = roomSize - cursor;
    const uint16_t length = read16(end - 2);
    const uint32_t at = end - kLineFrame - length;
    cursor += kLineFrame + length;
    uint8_t its = 0;
    storeMemory.read(at + 2, &its, 1);
    if (its != kind) continue;
    storeMemory.read(at + 3, lineGiven, length);
    line = {lineGiven, length};
    return true;
  }
  return false;
}

}  // namespace kavrid
