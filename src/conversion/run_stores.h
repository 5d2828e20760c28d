// The run's two stores, in the one room of store_memory.h: the tags that
// --new-only keeps (those of MSGAREA.CTL and those of the run's own
// blocks, each with the line where it stands), in a hash table, and the
// report's lines, in the order they were kept.
//
// The tags grow from the room's bottom up, the report's lines from its top
// down, so that either can use what the other leaves. The tags come first:
// a tag that finds no room takes it from the report's last lines, which
// are then counted as left out. A report line that finds no room is left
// out, and so is every line after it, so that the report kept is always
// its first lines.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrid {

// Where a known tag stands.
struct KnownTag {
  bool inControlFile = false;  // MSGAREA.CTL held it before the run; else SQUISH.CFG
  int32_t line = 0;
};

// The store's name in the stop's words when it is full.
inline constexpr const char* kTagStoreRole = "the tags kept for --new-only";

// Sets ioError to 8 (not enough memory) for the full store, with words
// that tell how many tags were noted, how many bytes they need and how
// many the room has.
void failForFullTagStore();

void forgetTags();
// Notes a tag (of up to 255 bytes). A tag known already, in any letter
// case, keeps the place where it stood first. False when the store is
// full: then this tag and every later one are refused, and only counted,
// for the words of failForFullTagStore. A tag noted for a while only (forgotten
// before the run goes on) is given no right to the report's lines:
// takesReportRoom false.
bool noteTag(std::string_view tag, KnownTag where, bool takesReportRoom = true);
// Whether a tag is known, in any letter case, and where it stood first.
bool findTag(std::string_view tag, KnownTag& where);

// The longest report line kept whole; a longer one is cut there.
inline constexpr size_t kReportLineMost = 1024;

void forgetReportLines();
// Keeps a line of the report, of a kind that the report chooses; false when
// it is left out for want of room.
bool keepReportLine(std::string_view line, uint8_t kind = 0);
// How many lines were left out, or given up to the tags.
int32_t reportLinesLeftOut();
// The kept lines of a kind in the order kept: cursor starts at 0, and each
// call gives the next such line, until it gives false. The line stays as
// given until the next call.
bool nextReportLine(uint32_t& cursor, uint8_t kind, std::string_view& line);

}  // namespace kavrid
