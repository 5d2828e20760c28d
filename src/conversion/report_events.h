// What the run driver and the check of the node's files tell the report of
// --report, as the run goes: the facts the run keeps, what it passed over
// and what it found. The report itself (what its lines say, where it is
// written) is the program's front end's, which gives these their bodies;
// the run knows only this interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/area_fields.h"
#include "conversion/control_file.h"
#include "conversion/run.h"
#include "conversion/run_stores.h"
#include "conversion/settings.h"
#include "text/bounded_string.h"
#include "text/operator_line.h"
#include "text/text_file.h"

namespace kavrid {

// What the report needs to know of the run, kept by the run driver.
struct ReportFacts {
  std::string_view settingsName;
  const Settings* settings = nullptr;
  bool dryRun = false;
  bool verbose = false;
  bool controlFileRead = false;  // MSGAREA.CTL was read before the scan
  int32_t controlFileLines = 0;
  int32_t linesRead = 0;
  int32_t blocks = 0;
  int16_t firstNumber = 0;
  int16_t lastNumber = 0;
  int64_t firstBlockAt = -1;  // where the appended bytes begin; -1: not a disk file
  int64_t endMarkCut = 0;     // the bytes that the opens cut: an end mark and all behind it
  int64_t endMarkCutAt = -1;  // where that cut began
  bool finished = false;      // the run came to its end (no stop, no break)
  int16_t areaNumber = 0;     // the number last taken: the block in progress at a stop
};

// Makes the report's output ready, before anything is written: the file
// that --report=FILE names is opened and checked, as file (one of the run's
// own files fails with 32, one that cannot be opened with its open's code);
// file lives to the run's end. A failure sets ioError, for the run's check.
void openReport(const Options& options, const Settings& settings, TextFile& file);
// Writes the report: once, after the console's end, whatever ends the run.
// A failed write of it ends a complete run as the same failure would
// anywhere else (a break's status stands); true when that set ioError, for
// the run's check.
bool writeReportAtTheEnd(const ReportFacts& facts);

// Why a line of SQUISH.CFG whose first word is EchoArea in some letter case
// or placing gives no block; nullptr for any other line, and for one that
// gives a block.
const char* whyNoBlock(const BoundedString& line, const AreaFields& fields);

// Starts a report: the settings lines whose key did not match.
void beginReport(const ReportFacts& facts);
// A line of SQUISH.CFG that gave no block, with the reason.
void reportNoBlock(int32_t line, const BoundedString& text, std::string_view reason);
// A tag that --new-only passed over, and where it stood first.
void reportKnownTag(int32_t line, const BoundedString& tag, KnownTag where);
// A block whose area has no address.
void reportNoAddress(int32_t line, const BoundedString& text, const AreaFields& fields,
                     int16_t number);
// MSGAREA.CTL is no regular file (a device, a FIFO): it was not read.
void reportNotAFile();
// A byte 26 of MSGAREA.CTL that stands before the end-mark cut's reach,
// with the number of bytes behind it.
void reportHiddenEndMark(int32_t line, int64_t behind);
// A block whose number wrapped from the highest, 32767, to the lowest.
void reportWrap(int32_t line);
// A block whose address the "-p" rule takes where the operator may not
// expect it: what the line is, and which of the two surprises.
enum class AddressSurprise : uint8_t {
  FlagDropped,      // a "-p" in front of the description is dropped with the flags
  FromDescription,  // the address is taken from a "-p" inside the description
};
void reportAddressSurprise(int32_t line, const AreaFields& fields, int16_t number,
                           AddressSurprise surprise);
// Whether the "-p" rule takes a line's address where it surprises: the
// line as the split saw it (a tab a blank when tabsAreBlanks), and its
// fields. A "-p" in front of the description counts only when the block
// has no address.
bool addressSurprises(std::string_view line, bool tabsAreBlanks, const AreaFields& fields,
                      AddressSurprise& surprise);
// What is wrong in the node's files as the run found them (kind: which
// finding; its lines are listed with the other findings, the first five of
// a kind unless --verbose).
enum class Finding : uint8_t {
  TagHeldTwice,
  NumberUsedTwice,
  LastBlockOpen,
  ScratchLeftOver,
  Other,  // one of a kind: always listed
};
void reportFinding(Finding kind, OperatorLine& line);
// SQUISH.CFG's data ended at an end mark behind the given line, with bytes
// behind it that were not read.
void reportSquishEndMark(int32_t line, int64_t behind);

// The lines of --first=next's stop, written whether or not a report is
// made: the highest number MSGAREA.CTL holds leaves none behind it, or the
// block of a line of SQUISH.CFG would follow the highest number there is.
// Each names the number and tells the operator to give --first.
void tellNoNumberBehindHeld(const Settings& settings, const ControlFileFacts& held);
void tellNoNumberBehind(const Settings& settings, int32_t line);

}  // namespace kavrid
