// What MSGAREA.CTL already holds, for --first=next and --new-only: the
// highest area number that stands in it, and its tags (kept in the tag
// store of run_stores.h), read once before the scan.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/run_stores.h"
#include "conversion/settings.h"
#include "text/bounded_string.h"

namespace kavrid {

// The first word of a line (after blanks and tabs) and the second, each
// ending at a blank, a tab or the line's end.
struct LineWords {
  std::string_view first;
  std::string_view second;
};
LineWords lineWords(std::string_view line);

// The lowest and the highest number that a block can carry: the area
// numbers are 16-bit.
inline constexpr int32_t kLowestArea = -32768;
inline constexpr int32_t kHighestArea = 32767;

// What the read of MSGAREA.CTL found.
struct ControlFileFacts {
  bool notAFile = false;     // the name gives a device or a FIFO: nothing was read
  int32_t lines = 0;         // lines read
  int64_t bytes = 0;         // the file's length as read
  bool numberFound = false;  // a MsgArea line with a whole decimal number
  // The highest such number, read in whole (one beyond the 32-bit range
  // counts as the end of that range), and the line it stands in.
  int32_t highest = 0;
  int32_t highestLine = 0;
  BoundedString highestText;  // its digits as they stand
  // The first byte 26 in the file and its line; -1 when there is none.
  int64_t firstMark = -1;
  int32_t firstMarkLine = 0;
  // The number behind the highest, 1 when none was found; it may lie beyond
  // what a block can carry.
  int64_t next() const { return numberFound ? static_cast<int64_t>(highest) + 1 : 1; }
};

// Reads MSGAREA.CTL (the settings' name; an empty name, the standard
// output, holds nothing) through to its last byte, line by line: a byte 26
// ends nothing there, and separates words as a blank does, since blocks are
// appended behind everything the file holds. Only a regular file is read: a
// device or a FIFO holds nothing and is never waited for. Notes the tags
// when keepTags. Stops the run as any read does when the file cannot be
// opened or read, and with 8 (not enough memory) when its tags do not fit
// into the store: after the whole file is read, so that the stop's words
// tell how much room all of them need.
// The file is read through the buffer given (one that no open file uses).
ControlFileFacts readControlFile(const Settings& settings, bool keepTags, unsigned char* buffer,
                                 size_t capacity);

}  // namespace kavrid
