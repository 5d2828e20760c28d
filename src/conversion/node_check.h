// What is wrong in the node's files as the run finds them, told in the
// report: in MSGAREA.CTL a tag that stands twice, an area number used
// twice (each with both lines) and a last block without its "End
// MsgArea"; and a scratch file found at the start, which a run that did not
// finish leaves behind.
#pragma once

#include "conversion/settings.h"
#include "text/text_file.h"

namespace kavrid {

// A pass of its own over MSGAREA.CTL (the settings' name, through the
// buffer of the TextFile given, which the run has not opened yet), before
// the pass that reads what it holds, every byte of it as that pass reads
// it (an end mark ends nothing). It is made only for a regular disk
// file, which can be read twice; it uses the tags' store, emptied behind
// it. A file that cannot be read stops the run as any read does.
void checkControlFile(TextFile& file, const Settings& settings);

// Tells of a scratch file found under its name (the TextFile bound to it,
// not open).
void checkLeftScratchFile(const TextFile& scratch);

}  // namespace kavrid
