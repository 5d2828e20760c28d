// The settings file "kavrid.cfg": where SQUISH.CFG and MSGAREA.CTL are, and
// the origin text of the new areas.
#pragma once

#include "text/bounded_string.h"

namespace kavrid {

struct TextFile;

struct Settings {
  BoundedString squishPath;
  BoundedString msgAreaPath;
  BoundedString origin;
  // The name's settings line was longer than the 255 bytes read, so the name
  // is only its first part: it does not fit, and its file is never opened.
  bool squishPathCut = false;
  bool msgAreaPathCut = false;
  // Whether each line's key matched (for the report).
  bool squishKeyMatched = false;
  bool msgAreaKeyMatched = false;
  bool originKeyMatched = false;
};

inline constexpr std::string_view kSettingsFileName = "kavrid.cfg";

// Reads the first three lines of the settings file ("kavrid.cfg" in the
// current directory, or the file that --config names) and leaves the file
// open. Stops the run when the file cannot be opened or read.
Settings readSettings(std::string_view fileName = kSettingsFileName);
// The settings file, open from readSettings on.
const TextFile& theSettingsFile();

// The three settings of three lines as read. A file name keeps every byte
// behind its key; the origin is cut to 100 bytes.
Settings settingsFromLines(const BoundedString& line1, const BoundedString& line2,
                           const BoundedString& line3);

}  // namespace kavrid
