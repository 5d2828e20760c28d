// Rolling back an append: what a run has appended to a disk file is taken
// back whole when the appending fails, so that no part of a block stays in
// the file.
#pragma once

#include "text/text_file.h"

namespace kavrid {

// Takes back all that was written since a disk file was opened for
// appending: what is buffered is dropped, the file is cut back to the length
// it had right after the open and is closed. For a write or a close that has
// failed, so that no part of what was being written stays in the file. A
// device, or a file not opened for appending, is left alone. ioError stays
// as it is: a cut that fails as well does not replace the first error.
// After a failed close the file is opened and locked again, and cut only
// when it has not grown since: what another run appended stays.
// After every cut, the file's length is looked at again: a cut that did not
// take (an append-only file, a full disk whose system leaves the file as it
// was) is noted, for the stop's words and the report (noteLeftBehind).
void rollBackAppend(TextFile& f);

// From beginWholeAppend to endWholeAppend, the signals that would end the
// process and can be held off (sys::holdEndingSignals) wait: what is
// appended in between is written whole, or rolled back, before such a
// signal takes effect. f, when given, is the file being appended to, for
// takeBackUnfinishedAppend.
void beginWholeAppend(TextFile* f = nullptr);
void endWholeAppend();
// Where the run can be ended from outside in the middle of an append without
// running more of its code (under Wine a signal ends the thread that makes
// the run, and the program's other thread ends the process as a break),
// takes back what the append begun and not ended has written, as
// rollBackAppend does, so that no part of a block stays. Only while the
// file is still open for the append; nothing when no append is under way.
// Called when the run's own thread can no longer touch the file. Windows
// edition only.
void takeBackUnfinishedAppend();

}  // namespace kavrid
