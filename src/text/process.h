// The process as the program's front end meets it: its start, its
// arguments, its standard output and error, and the local time for the head
// of a report. argumentToCp866 is defined by each system's side
// (src/text/posix, windows, dos), noteArgumentName by the Windows side and
// commandLineMayBeCut by the DOS side (elsewhere they do nothing, here); the
// others, in process.cpp, are made of the calls of system.h, which only the
// text layer makes.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/error_codes.h"
#include "text/operator_line.h"

namespace kavrid {

// Before anything is written: from now on a write to a pipe whose reader is
// gone, or past a file-size limit, fails with its code instead of ending the
// process; and argc and argv become the arguments as the system holds them
// (on Windows read anew as UTF-8).
void startProcess(int& argc, const char* const*& argv);

// A file name that an option gave (as startProcess gave it): on Windows
// every open and the erase of that name take it by its UTF-16 text, while
// the names that the settings file holds are read in the ANSI code page.
// Elsewhere names are bytes either way.
#if defined(_WIN32)
void noteArgumentName(std::string_view name);
#else
inline void noteArgumentName(std::string_view) {}
#endif
// An argument's text as code page 866 bytes, as the same text typed on the
// console arrives: taken in the character set of the system's arguments
// (the locale's on POSIX, UTF-8 from startProcess on Windows; on DOS the
// bytes are the console's already). False when a character has no code page
// 866 byte or the bytes do not fit into capacity.
bool argumentToCp866(std::string_view text, char* out, size_t capacity, size_t& length);
// Whether the command line that the arguments came from may have been cut by
// the system: on DOS a command tail of 126 or 127 bytes (DOS keeps no more of
// a longer one) that no CMDLINE in the environment gives whole. The run then
// takes none of it.
#if defined(KAVRID_DOS)
bool commandLineMayBeCut();
#else
inline bool commandLineMayBeCut() {
  return false;
}
#endif

// Bytes for the operator, as they come, on the standard output or error;
// gives the code of a failed write (6 for a stream the process was started
// without, 101 for a full device, 160 for a pipe whose reader is gone), 0
// when every byte was taken.
ErrorCode writeToStandardOutput(std::string_view bytes);
ErrorCode writeToStandardError(std::string_view bytes);

// Adds the local date and time in ISO 8601 form to line ("2026-03-01T09:05:07"),
// with the offset from UTC where the system tells it ("+01:00").
void addLocalTime(OperatorLine& line);

}  // namespace kavrid
