// Line-oriented text files, the pending error code and the stop.
//
// Every file of the program is a TextFile: the settings file, SQUISH.CFG,
// MSGAREA.CTL, the scratch file and the two console streams. The rules here
// are the old run-time library's, edge for edge: a line ends at CR LF or at a
// lone CR, a lone LF is an ordinary byte, a line is cut at 255 bytes, the byte
// 26 ends the data, opening for appending cuts a 26 found in the last 128
// bytes, and a disk file is handed to the system in pieces of at most 128
// bytes. An operation reports failure only through ioError; the caller checks
// it with checkIo after each statement, and the first failure stops the run.
#pragma once

#include <cstdint>
#include <string_view>
#if !defined(KAVRID_DOS)
#include <source_location>
#endif

#include "text/bounded_string.h"
#include "text/edition.h"
#include "text/system.h"

namespace kavrid {

enum class FileMode : uint8_t { Unbound, Closed, Reading, Writing };

// The device side of a console stream: the console fills the input buffer
// with typed lines and shows what is written to the output.
class StreamDevice {
 public:
  virtual ~StreamDevice() = default;
  // Waits for one typed line and puts it, with its CR LF, at the start of the
  // buffer (at most capacity bytes); gives the number of bytes.
  virtual size_t fillLine(unsigned char* buffer, size_t capacity) = 0;
  // Shows bytes at the cursor.
  virtual void show(const unsigned char* bytes, size_t count) = 0;
  // Runs after every write statement: the visible cursor and the break check.
  virtual void endWriteStatement() = 0;
};

// The transfer buffer: 128 bytes for writing and for a console line, a larger
// read-ahead for disk files.
inline constexpr size_t kTransferSize = 128;
inline constexpr size_t kReadAheadSize = edition::kReadAheadSize;

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  BoundedString name;  // up to 255 bytes; empty: the standard input or output
  FileMode mode = FileMode::Unbound;
  sys::Handle handle = sys::kNoHandle;
  bool isDevice = false;
  StreamDevice* console = nullptr;  // set for the two console streams
  size_t position = 0;              // next byte to read
  size_t count = 0;                 // bytes in the buffer
  // The length of a disk file right after it was opened for appending (an
  // end mark already cut), which cutBack returns it to; -1 otherwise.
  int64_t appendedFrom = -1;
  unsigned char buffer[kReadAheadSize];
};

// The run-wide pending error code, 0 for none.
extern uint16_t ioError;

// Error codes of the text layer itself.
inline constexpr uint16_t kDiskWriteError = 101;
inline constexpr uint16_t kNotBound = 102;
inline constexpr uint16_t kNotOpen = 103;
inline constexpr uint16_t kNotOpenForReading = 104;
inline constexpr uint16_t kNotOpenForWriting = 105;
inline constexpr uint16_t kInvalidNumber = 106;
// A division by zero, and a position outside a string, which only the DOS
// edition reports as a stop (its processor and its library have no other
// way to tell).
inline constexpr uint16_t kDivideError = 200;
inline constexpr uint16_t kRangeError = 201;

void bindName(TextFile& f, std::string_view name);
void openForReading(TextFile& f);
void openForWriting(TextFile& f);
void openForAppending(TextFile& f);
BoundedString readLine(TextFile& f);
int32_t readIntegerLine(TextFile& f);
bool atEnd(TextFile& f);
void write(TextFile& f, std::string_view text);
inline void write(TextFile& f, const BoundedString& text) {
  write(f, text.view());
}
void writeChar(TextFile& f, char c);
void endLine(TextFile& f);
void close(TextFile& f);
void eraseFile(TextFile& f);
// Takes back all that was written since a disk file was opened for
// appending: what is buffered is dropped, the file is cut back to the length
// it had right after the open and is closed. For a write or a close that has
// failed, so that no part of what was being written stays in the file. A
// device, or a file not opened for appending, is left alone. ioError stays
// as it is: a cut that fails as well does not replace the first error.
void cutBack(TextFile& f);

// Makes a file one of the console streams, open in the given mode.
void attachConsole(TextFile& f, StreamDevice& device, FileMode mode);

// Where a check stands. In the DOS edition: the segment (0000, the load
// image is one segment) and the offset of the code right behind the check.
// Elsewhere: the number of its source unit and its line; the numbers of the
// units are listed in one place, in text_file.cpp.
struct CheckLocation {
  uint16_t unit;
  uint16_t line;
};

// Stops the run when ioError is set: the stop line on the standard output
// ("Runtime error 002 at 0001:0017." and CR LF) and the code as exit status.
#if defined(KAVRID_DOS)
void checkIo();
#else
CheckLocation locate(const std::source_location& where);
void checkIo(const std::source_location& where = std::source_location::current());
#endif
// The stop line for a code and a location, as written.
BoundedString stopLine(uint16_t code, CheckLocation at);
// The stop itself: the console is ended, the stop line goes to the standard
// output byte for byte, and the code is the exit status.
[[noreturn]] void stopRun(uint16_t code, CheckLocation at);
// Ends the run normally: the console is ended, then the process exits.
[[noreturn]] void endRun(int status);

// What ends the console before the process exits (set by the console).
using RunEndHook = void (*)();
void setRunEndHook(RunEndHook hook);

// Sets the text layer back to the state at the start of a run (for runs
// driven in-process).
void resetTextLayer();

}  // namespace kavrid
