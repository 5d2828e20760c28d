// The report of --report: what the run did and what it passed over, one
// line each in the "FILE:LINE: words" form that editors and terminals
// follow, written on the standard error when the run ends (after the
// terminal is given back), also when it stops.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/area_fields.h"
#include "conversion/control_file.h"
#include "conversion/settings.h"
#include "text/bounded_string.h"

namespace kavrid {

// Why a line of SQUISH.CFG whose first word is EchoArea in some letter case
// or placing gives no block; nullptr for any other line, and for one that
// gives a block.
const char* whyNoBlock(const BoundedString& line, const AreaFields& fields);

// What the report needs to know of the run, kept by the run driver.
struct ReportFacts {
  std::string_view settingsName;
  const Settings* settings = nullptr;
  bool dryRun = false;
  bool controlFileRead = false;  // MSGAREA.CTL was read before the scan
  int32_t controlFileLines = 0;
  int32_t linesRead = 0;
  int32_t blocks = 0;
  int16_t firstNumber = 0;
  int16_t lastNumber = 0;
  int64_t firstBlockAt = -1;  // where the appended bytes begin; -1: not a disk file
  bool finished = false;      // the run came to its end (no stop, no break)
  int16_t areaNumber = 0;     // the number last taken: the block in progress at a stop
};

// Starts a report: the settings lines whose key did not match.
void beginReport(const ReportFacts& facts);
// A line of SQUISH.CFG that gave no block, with the reason.
void reportNoBlock(int32_t line, const BoundedString& text, std::string_view reason);
// A tag that --new-only passed over, and where it stood first.
void reportKnownTag(int32_t line, const BoundedString& tag, KnownTag where);
// A block whose area has no address.
void reportNoAddress(int32_t line, const BoundedString& text, const AreaFields& fields,
                     int16_t number);
// Writes the report on the standard error: the lines noted, then what was
// done.
void writeReport(const ReportFacts& facts);

}  // namespace kavrid
