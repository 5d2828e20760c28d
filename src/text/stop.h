// The stop: the run-wide pending error code, the check that follows each
// statement of file work (checkIo), the stop line and its words, and the
// run's end.
//
// An operation of the text layer reports failure only by setting ioError;
// the caller checks it with checkIo after each statement, and the first
// failure stops the run: the stop line ("Runtime error 002 at 0001:0017."
// and CR LF) on the standard output, the stop's words for the operator, and
// the code as the exit status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

#include "text/bounded_string.h"
#include "text/error_codes.h"

namespace kavrid {

// The run-wide pending error code, 0 for none.
extern ErrorCode ioError;

// What the operation that failed last worked on, for the stop's words.
struct FailedFile {
  // What the file is to the program ("SQUISH.CFG"); nullptr when it has no
  // role.
  const char* role = nullptr;
  BoundedString name;  // empty: the standard input or output
  bool nameFits = true;
  bool input = false;    // last opened for reading
  bool console = false;  // one of the console streams
  // Why, beyond the code's meaning, for the words: detail, then detailRole
  // when set ("it is " "SQUISH.CFG").
  const char* detail = nullptr;
  const char* detailRole = nullptr;
  // The words tell what the stop line cannot (how much memory a store
  // wanted): written on every edition, also where the stop line stands
  // alone.
  bool alwaysExplained = false;
};

// Sets ioError to a failure's code and keeps what failed.
void setIoError(ErrorCode code, const FailedFile& what);

// Where a check stands. In the DOS edition: the segment (0000, the code
// segment, which begins the load image; the data segment follows it) and
// the offset of the code right behind the check.
// Elsewhere: the number of its source unit and its line.
struct CheckLocation {
  uint16_t unit;
  uint16_t line;
};

// The number of a source unit whose checks can stop the run, as the stop
// line's location shows it. Each such unit names its own number beside its
// checks (run 0000, settings 0001, area_block 0003, control_file 0007,
// node_check 0009), and passes it to each.
struct StopUnit {
  uint16_t number;
};

// What a block that could not be taken back left in its file: bytes of it,
// from byte from on (measured: the file's length was read after the cut;
// otherwise bytes is what had been handed on). bytes is 0 for none. The
// file's role and name are those of a file that lives to the end of the run.
struct LeftBehind {
  const char* role = nullptr;
  const BoundedString* name = nullptr;
  bool nameFits = true;
  int64_t from = 0;
  int64_t bytes = 0;
  bool measured = true;
};
// Notes it: the stop writes one more line behind its words, on every
// edition ("kavrid: MSGAREA.CTL "x": the block could not be taken back: 200
// of its bytes remain, from byte 3896"), and the report tells it.
void noteLeftBehind(const LeftBehind& left);
// That line, put into out, at most capacity bytes; gives the length (0 when
// nothing was left behind). With area, the block is named by its number
// ("the block of area 100").
size_t leftBehindWords(char* out, size_t capacity, const int16_t* area = nullptr);

// Stops the run when ioError is set: the stop line on the standard output
// ("Runtime error 002 at 0001:0017." and CR LF) and the code as exit status.
#if defined(KAVRID_DOS)
// The DOS edition's location is the return address of the call: the check
// proper is never inlined, and the unit's number is not needed.
void checkIo();
[[gnu::always_inline]] inline void checkIo(StopUnit) {
  checkIo();
}
#else
CheckLocation locate(StopUnit unit, const std::source_location& where);
void checkIo(StopUnit unit, const std::source_location& where = std::source_location::current());
#endif
// The stop's words for a code: "kavrid: ", the role and the name of the
// file whose operation failed last, and the code's meaning ("kavrid:
// SQUISH.CFG "x/SQUISH.CFG": path not found"). Put into out, at most
// capacity bytes; gives the length.
size_t stopWords(ErrorCode code, char* out, size_t capacity);
// The stop line for a code and a location, as written.
BoundedString stopLine(ErrorCode code, CheckLocation at);
// The stop itself: the console is ended, the stop line goes to the standard
// output byte for byte, and the code is the exit status.
[[noreturn]] void stopRun(ErrorCode code, CheckLocation at);
// Ends the run normally: the console is ended, then the process exits.
[[noreturn]] void endRun(int status);
// Ends the run as endRun does, with one line of words for the operator
// written where the stop's words go, after the console's end (and the
// report): why a run that shows nothing ended.
[[noreturn]] void endRunSaying(int status, std::string_view words);

#if !defined(KAVRID_DOS)
// While the run's end is written: the stop under way, its line (without its
// line end) and its words, or the words of endRunSaying, each given to write
// as one line; nothing when the run ends otherwise. The report kept in a
// file tells so why the run stopped, wherever the standard error goes.
void tellStopUnderWay(void (*write)(std::string_view line));
#else
inline void tellStopUnderWay(void (*)(std::string_view)) {}
#endif

// What ends the console before the process exits (set by the console).
using RunEndHook = void (*)();
void setRunEndHook(RunEndHook hook);

// Forgets the pending code and what failed (the start of a run driven
// in-process).
void resetStop();

}  // namespace kavrid
