// What MSGAREA.CTL already holds, for --first=next and --new-only: the
// highest area number that stands in it, and its tags (kept in the tag
// store of run_stores.h), read once before the scan.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/run_stores.h"
#include "conversion/settings.h"
#include "text/bounded_string.h"
#include "text/text_file.h"

namespace kavrid {

// The first word of a line (after blanks and tabs) and the second, each
// ending at a blank, a tab or the line's end.
struct LineWords {
  std::string_view first;
  std::string_view second;
};
LineWords lineWords(std::string_view line);

// Whether two texts are the same but for the letter case of ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// What the read of MSGAREA.CTL found.
struct ControlFileFacts {
  int32_t lines = 0;         // lines read
  bool numberFound = false;  // a MsgArea line with a whole decimal number
  int32_t highest = 0;       // the highest such number
  // The number behind the highest in the program's 16-bit arithmetic, 1
  // when none was found.
  int16_t next() const {
    return numberFound ? static_cast<int16_t>(static_cast<uint16_t>(highest) + 1u) : 1;
  }
};

// Reads MSGAREA.CTL (the settings' name; an empty name, the standard
// output, holds nothing) line by line, and notes its tags when keepTags.
// Stops the run as any read does when the file cannot be opened or read,
// and with 8 (not enough memory) when its tags do not fit into the store:
// after the whole file is read, so that the stop's words tell how much
// room all of them need.
// The file is read through the TextFile given (one the run has not opened
// yet), and closed again.
ControlFileFacts readControlFile(TextFile& file, const Settings& settings, bool keepTags);

}  // namespace kavrid
