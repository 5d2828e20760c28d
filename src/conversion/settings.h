// The settings file "kavrid.cfg": where SQUISH.CFG and MSGAREA.CTL are, and
// the origin text of the new areas.
#pragma once

#include "text/bounded_string.h"

namespace kavrid {

struct Settings {
  BoundedString squishPath;
  BoundedString msgAreaPath;
  BoundedString origin;
};

inline constexpr std::string_view kSettingsFileName = "kavrid.cfg";

// Reads the first three lines of "kavrid.cfg" in the current directory and
// leaves the file open. Stops the run when the file cannot be opened or read.
Settings readSettings();

// The three settings of three lines as read.
Settings settingsFromLines(const BoundedString& line1, const BoundedString& line2,
                           const BoundedString& line3);

}  // namespace kavrid
