// Line-oriented text files: the file rules of the text layer.
//
// Every file of the program is a TextFile: the settings file, SQUISH.CFG,
// MSGAREA.CTL, the scratch file and the two console streams. The rules here
// are the old run-time library's, edge for edge, but for the line end: a line
// ends at CR LF, at a lone CR or at a lone LF (files written on this system
// end their lines so), a line is cut at 255 bytes, the byte
// 26 ends the data, opening for appending cuts a 26 found in the last 128
// bytes, and a disk file is handed to the system in pieces of at most 128
// bytes. An operation reports failure only through ioError; the caller checks
// it with checkIo after each statement (stop.h), and the first failure stops
// the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string_view>

#include "text/bounded_string.h"
#include "text/error_codes.h"
#include "text/file_lock.h"
#include "text/run_files.h"
#include "text/stop.h"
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
// The longest line typed at the console: the line editor fills a transfer
// buffer with the line and its CR LF.
inline constexpr size_t kLongestConsoleLine = kTransferSize - 2;
// The reach of the end-mark cut: opening a disk file for appending cuts the
// first byte 26 among its last kEndMarkReach bytes, and all behind it; a 26
// before them stays.
inline constexpr int64_t kEndMarkReach = kTransferSize;
// The read-ahead of a disk file: the DOS edition, whose data and stack share
// one segment of 64 KB, reads in the blocks of its transfer buffer; the
// others read far ahead.
#if defined(KAVRID_DOS)
inline constexpr size_t kReadAheadSize = kTransferSize;
#else
inline constexpr size_t kReadAheadSize = 64 * 1024;
#endif

// The state of one open of a file, which every open starts anew as a whole.
struct OpenState {
  sys::Handle handle = sys::kNoHandle;
  bool isDevice = false;
  size_t position = 0;  // next byte to read
  size_t count = 0;     // bytes in the buffer
  // The length of a disk file right after it was opened for appending (an
  // end mark already cut), which rollBackAppend returns it to, and its
  // length with all that has been flushed since; -1 otherwise.
  int64_t appendedFrom = -1;
  int64_t appendedTo = -1;
  // A disk file opened for appending whose last byte (after the end mark
  // was cut) is no CR and no LF: its last line has no line end yet.
  bool endsInsideLine = false;
  // The bytes that the open cut (would cut, in a preview): the end mark and
  // all behind it; 0 when there was none.
  int64_t endMarkCut = 0;
  // The bytes read from the handle since the open (a disk file's position).
  int64_t filled = 0;
};

struct TextFile {
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  BoundedString name;  // up to 255 bytes; empty: the standard input or output
  // False when the name given was longer than 255 bytes: name holds its
  // first part, and the file is never opened under it.
  bool nameFits = true;
  FileMode mode = FileMode::Unbound;
  StreamDevice* console = nullptr;  // set for the two console streams
  // What the file is to the program, for the stop's words ("SQUISH.CFG");
  // kept by bindName.
  const char* role = nullptr;
  bool input = false;  // last opened for reading
  // Created by openForWriting under this name: every later open of it takes
  // the run's own file only (sys::Accept::OwnFile).
  bool ownFile = false;
  // The handle that holds the file's lock for the run (FileLock::UntilErased);
  // no close lets it go, only eraseFile.
  sys::Handle held = sys::kNoHandle;
  // What the held handle is open on: every later open by the name must
  // reach that same file, or it fails with 5 and touches nothing.
  sys::FileId heldId;
  // The name was opened for writing or appending since it was bound, so it
  // names no folder: opening it again for reading needs no test for one.
  bool provenFile = false;
  OpenState open;
  unsigned char buffer[kReadAheadSize];
};

// Binds a name, taken up to its first NUL byte. A name longer than 255
// bytes does not fit: every open and the erase then fail with 3.
void bindName(TextFile& f, std::string_view name);
// Marks the bound name as only the first part of a longer one (a settings
// line longer than the 255 bytes read): it does not fit, as above.
void markNameCut(TextFile& f);
void openForReading(TextFile& f);
// Whether the bound name gives a file that can be read twice: a regular
// disk file, found without waiting (a FIFO under the name is not opened
// for long) and not through a symbolic link. False for anything else, and
// when the name gives nothing; no failure is noted.
bool namesARegularFile(const TextFile& f);
// Opens a file to append what the run tells (the report), made when it is
// missing; an end mark in it stands, and what is appended follows its last
// byte. A file that is one of the run's files (those open, compared by
// their handles, and those named) fails with 32 (a sharing violation: the
// run uses it already) before anything is written, and a file that this
// open made is erased again.
void openForKeeping(TextFile& f, std::initializer_list<const TextFile*> open,
                    std::initializer_list<NamedFile> named);
// Writes bytes to a file that openForKeeping opened, at once and whole, and
// gives the outcome (a disk that takes fewer bytes: 101); ioError is left as
// it is, so that the report of a stop is written behind the stop. closeKept
// closes it, with its outcome.
ErrorCode writeKept(TextFile& f, std::string_view bytes);
ErrorCode closeKept(TextFile& f);
// Opens a file that openForKeeping checked and closeKept closed again, to
// append behind its last byte (made again when it has gone), and gives the
// outcome; ioError is left as it is.
ErrorCode reopenKept(TextFile& f);
// Creates the file, or empties an existing one: a regular file only, never
// reached through a symbolic link nor one with a second name (5, and nothing
// is touched). For the run's own file, a file found that is one of others
// fails with 32 (a sharing violation: the run uses it already) before it is
// emptied.
void openForWriting(TextFile& f, FileLock lock = FileLock::None, const OtherFiles& others = {});
// The open of the run's own file for a preview, which writes nothing
// lasting: opened as openForWriting opens it, with the same lock and the
// same checks (so it fails where that open would), but a file found under
// the name is not emptied. True when this open made the file: only such a
// file may be written and erased; one found is left byte for byte as it
// was, to letGoOfFile at the end.
bool previewWriting(TextFile& f, FileLock lock, const OtherFiles& others);
// A disk file (the standard output included) that is one of filesRead, the
// open files the run reads (nullptr: none), fails with 32 before anything
// is cut or written: what is appended would land in what is being read.
void openForAppending(TextFile& f, FileLock lock = FileLock::None,
                      std::initializer_list<const TextFile*> filesRead = {});
BoundedString readLine(TextFile& f);
// The same; cut tells whether the line was longer than the 255 bytes given.
BoundedString readLine(TextFile& f, bool& cut);
// The next number, in the typed syntax (number_text.h): bytes up to 32 are
// passed over across line ends, then its token is read and the rest of its
// line passed over. A byte 26 or the end of the data in front of it gives 0
// and no failure; a malformed one sets ioError to 106 and gives 0.
int32_t readIntegerLine(TextFile& f);
bool atEnd(TextFile& f);
// For a disk file open for reading whose data has ended at an end mark
// (byte 26): how many bytes stand behind the mark, which no read takes;
// 0 when the data did not end at a mark, or ended at the file's last byte,
// and for a device or the console, whose end is not known. No failure is
// noted.
int64_t bytesBehindEndMark(TextFile& f);

// What an open for appending finds, for a preview that writes nothing: the
// file is opened for appending as openForAppending opens it, with the same
// lock (so it fails, and waits, where that open would), nothing is cut or
// written, and it is closed again (filesRead as for openForAppending); from
// is where appended bytes would begin
// (behind an end mark's cut), -1 for a device, and endsInsideLine tells
// whether the last line lacks its line end, and endMarkCut how many bytes
// the cut would take.
void previewAppend(TextFile& f, FileLock lock, int64_t& from,
                   std::initializer_list<const TextFile*> filesRead = {});
// Write statements. Each call is one statement: its items are written in
// order (writeLine then adds the line end, CR LF), and only at the
// statement's end does a device get what was written and the console move
// its visible cursor and check for a break. A prompt, or a whole line with
// its line end, is one statement: a break shows its "^C" behind the line
// end, at the start of the next row.
void write(TextFile& f, std::initializer_list<std::string_view> items);
inline void write(TextFile& f, std::string_view text) {
  write(f, {text});
}
inline void write(TextFile& f, const BoundedString& text) {
  write(f, {text.view()});
}
void writeLine(TextFile& f, std::initializer_list<std::string_view> items);
inline void writeLine(TextFile& f, std::string_view text) {
  writeLine(f, {text});
}
inline void writeLine(TextFile& f, const BoundedString& text) {
  writeLine(f, {text.view()});
}
void endLine(TextFile& f);
void close(TextFile& f);
void eraseFile(TextFile& f);
// Lets go of the run's own file, which the run holds from its open
// (FileLock::UntilErased), without erasing it: the end of a file that a
// preview found and left as it was.
void letGoOfFile(TextFile& f);
// Ends the last line of a disk file opened for appending when that line has
// no line end: writes CR LF, once, so that what is appended next starts on a
// line of its own. Does nothing for a file that ends in a CR or an LF, an
// empty file, a device or the standard output. What it writes is taken back
// by rollBackAppend with the rest.
void endOpenLine(TextFile& f);

// Makes a file one of the console streams, open in the given mode.
void attachConsole(TextFile& f, StreamDevice& device, FileMode mode);

// Whether closing the file closes its handle: not a standard one, and not
// the one that holds the file for the run.
bool closesItsHandle(const TextFile& f);

// Sets ioError to the code of a failed operation (0: it did not fail) on
// the file described; a call that a break broke off (kInterrupted) ends the
// run as the break does.
void noteFileFailure(ErrorCode code, const FailedFile& what);

// The name as the system takes it: NUL-terminated.
struct SystemName {
  explicit SystemName(const BoundedString& name);
  char bytes[BoundedString::capacity + 1];
};

// What learns of the bytes flushed to the standard output (set by the
// console): where that is the console's own screen, they move its cursor.
using StandardOutputHook = void (*)(const unsigned char* bytes, size_t count);
void setStandardOutputHook(StandardOutputHook hook);

// What reads the standard input when it is the console's own keyboard (set
// by the console; nullptr when it is not): a file opened for reading under
// the empty name then reads the console's typed lines through it.
using StandardInputHook = StreamDevice* (*)();
void setStandardInputHook(StandardInputHook hook);

// Sets the text layer back to the state at the start of a run (for runs
// driven in-process).
void resetTextLayer();

}  // namespace kavrid
