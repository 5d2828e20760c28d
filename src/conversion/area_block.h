// The MsgArea block appended to MSGAREA.CTL for every echo area.
#pragma once

#include <cstdint>

#include "conversion/area_fields.h"
#include "conversion/settings.h"
#include "text/bounded_string.h"
#include "text/file_lock.h"
#include "text/text_file.h"

namespace kavrid {

// The nine lines of a block, without their line ends; line 9 is one blank.
struct AreaBlock {
  BoundedString lines[9];
};

AreaBlock composeAreaBlock(int16_t number, const AreaFields& fields, const BoundedString& access,
                           const BoundedString& origin);

// What every block of a run shares: where the blocks go, the values that
// each carries besides its line's fields, and what the writing has found.
struct BlockTarget {
  const Settings* settings;  // MSGAREA.CTL's name (and whether it fits), the origin
  const BoundedString* access;
  // What each open of MSGAREA.CTL holds: its own lock to its close, or the
  // lock that the run holds across the scan (FileLock::Held).
  FileLock lock = FileLock::UntilClosed;
  // A preview (--dry-run): MSGAREA.CTL is opened as for appending once, at
  // the first open of a real run, but nothing is cut or written; the bytes that would
  // be appended go to the standard output, with the CR LF that would end the
  // file's open last line before the first block.
  bool preview = false;
  bool previewed = false;  // the preview has read MSGAREA.CTL
  bool openLine = false;   // its last line lacks the line end (a preview)
  // Where the first block's bytes begin (would begin, in a preview) in
  // MSGAREA.CTL; -1 while there is none, or the blocks go to a device or
  // the standard output.
  int64_t firstBlockAt = -1;
  // The bytes that the opens cut (would cut, in a preview) from the file's
  // end, an end mark and what stood behind it, and where the first such cut
  // began; 0 and -1 while there was none.
  int64_t endMarkCut = 0;
  int64_t endMarkCutAt = -1;
  // The files the run reads (the settings file, SQUISH.CFG), which
  // MSGAREA.CTL must not be: looked at its first open. nullptr: none.
  const TextFile* settingsFile = nullptr;
  const TextFile* squishCfg = nullptr;
  bool filesReadCompared = false;
};

// Opens MSGAREA.CTL for appending, writes a block numbered areaNumber + 1
// when the tag is not empty (raising areaNumber), and closes it again. A
// run without options calls it for every line of SQUISH.CFG, so the file is
// opened once a line. Gives whether a block was written.
bool appendAreaBlock(BlockTarget& target, const AreaFields& fields, int16_t& areaNumber);

}  // namespace kavrid
