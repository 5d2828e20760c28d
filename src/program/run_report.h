// The report of --report: what the run did, what it passed over and what is
// wrong in the node's files, in the "FILE:LINE: words" form that editors and
// terminals follow, written when the run ends (after the terminal is given
// back), also when it stops: on the standard error, or appended to the file
// that --report=FILE names, behind a line with the date and the options.
//
// What needs the operator's attention comes first, the expected is counted:
// the settings lines, then what is wrong in the node's files, then the
// lines of each reason (the first five of each, and one line that counts
// the rest, unless --verbose asks for every line), then the count of the
// areas held already and of the tags given twice, and the summary last.
//
// The run tells the report what it meets through conversion/report_events.h,
// whose calls this unit defines, and report_output.cpp the report's output.
#pragma once

#include <string_view>

#include "conversion/report_events.h"

namespace kavrid {

// Writes the report: each line, with the edition's line end, handed to
// write; the lines noted, then what was done.
using ReportWriter = void (*)(std::string_view line);
void writeReport(const ReportFacts& facts, ReportWriter write);

}  // namespace kavrid
