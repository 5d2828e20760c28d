// What the text layer asks of the operating system.
//
// Every file, process and standard-stream service that the text layer and the
// console use goes through these few calls. Each system has one unit that
// implements them (posix_system.cpp, windows_system.cpp or dos_system.cpp);
// nothing above this line makes a system call. Every call that can fail gives
// the program's own error code (0 for success; 2, 3, 4, 5, 32, 101 and 150 to
// 162, mapped in the system unit), so the text layer never sees a system error
// number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/error_codes.h"

namespace kavrid::sys {

using Handle = intptr_t;
inline constexpr Handle kNoHandle = -1;

// What an open takes.
enum class Accept : uint8_t {
  AnyFile,
  // The run's own file, in a folder that others may be able to write to:
  // never reached through a symbolic link as the name's last part (5), and
  // opened without waiting, so that a FIFO in its place cannot hold the open;
  // an open for writing takes only a regular file (5). What is refused is
  // left untouched.
  OwnFile,
  // Any file, opened without waiting: a FIFO in its place cannot hold the
  // open (a look at what the name gives, not a read).
  NoWait,
};

// What tells one file from another: the same for every open and every name
// of one file (on POSIX its device and inode). Where the system cannot tell
// files apart it stays unknown, and unknown files are never the same.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool known = false;
};
inline bool sameFile(const FileId& a, const FileId& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

// Names are NUL-terminated byte strings, passed on as they are.
ErrorCode openForReading(const char* name, Handle& handle, Accept accept = Accept::AnyFile);
// Opens an existing file for reading what it holds, without waiting for it:
// a FIFO without a writer or a device never holds the open, and a terminal
// does not become the process's own. isFile tells whether it is a regular
// (disk) file; anything else (a device, a FIFO, a socket) is closed again at
// once, with 0 and no handle. A folder gives 5, as openForReading's does.
ErrorCode openFileForReading(const char* name, Handle& handle, bool& isFile);
// Creates a regular file, or opens an existing one without emptying it (the
// caller empties it with truncate once it knows that it may), as by
// Accept::OwnFile; an existing file with more than one name (a hard link)
// is refused as well (5): what else it is cannot be told. size is its
// length; id gets its FileId where the open tells it without a call of its
// own (else it stays unknown).
ErrorCode createFile(const char* name, Handle& handle, int64_t& size, FileId& id);
// Opens an existing file for writing behind its last byte; a missing one is
// not created. A disk file is opened for reading too, and size is its
// length. isDevice tells a character device or a FIFO; a FIFO is opened for
// writing only, and without a reader that fails with 152 (not ready). id, when
// given, gets the file's FileId where the open tells it without a call of its
// own (else it stays unknown).
ErrorCode openForAppend(const char* name, Handle& handle, bool& isDevice, int64_t& size,
                        Accept accept = Accept::AnyFile, FileId* id = nullptr);
// Words for the operator on why the last open failed, beyond its code, where
// the system side refused the file itself (on Windows: a half of the console
// that cannot serve the open, such as the keyboard opened for writing);
// nullptr otherwise. Every open forgets the words of the one before.
#if defined(_WIN32)
const char* openRefusal();
#else
inline const char* openRefusal() {
  return nullptr;
}
#endif
// The FileId of an open file; unknown where the system cannot tell.
ErrorCode identify(Handle handle, FileId& id);
// The FileId of the file that a name gives, symbolic links followed; unknown,
// with 0, when the name gives no file. With followLinks false, that of the
// name's own entry, which an erase by the name removes: a symbolic link is
// then itself (dangling or not).
ErrorCode identifyName(const char* name, FileId& id, bool followLinks = true);

// Whether the file open on handle under name is a mount point: on another
// mount than the folder that the name stands in (a file bind-mounted over
// the name). False where the system mounts no files over files.
ErrorCode isMountPoint(const char* name, Handle handle, bool& mounted);

// Takes an exclusive lock on the whole of an open disk file, held until the
// handle is closed. It binds other runs of the program only: other programs
// may read and write the file meanwhile. With LockWait::Wait the call waits
// while another run holds a lock on the file (a break breaks the wait off:
// kInterrupted); with LockWait::Fail it fails at once with 32 (sharing
// violation) instead. Where the system or the file system keeps no locks,
// the call gives 0 and holds nothing.
enum class LockWait : uint8_t { Wait, Fail };
ErrorCode lockFile(Handle handle, LockWait wait);
// Whether the system keeps locks at all. The DOS edition keeps none (DOS runs
// one program at a time), so no handle is held open for a lock alone.
#if defined(KAVRID_DOS)
inline constexpr bool kKeepsLocks = false;
#else
inline constexpr bool kKeepsLocks = true;
#endif
// Whether every run holds MSGAREA.CTL's lock, and one handle of it for its
// appends, across the whole scan (FileLock::Held), rather than opening and
// closing the file for each block. On Windows it does: under Wine, while
// another program holds a lock on a file, the server keeps the descriptor of
// every handle of that file that is closed until the lock goes, so a run of
// many blocks would use up the server's descriptors (and every other Wine
// program's with them).
#if defined(_WIN32)
inline constexpr bool kOneHandleForTheBlocks = true;
#else
inline constexpr bool kOneHandleForTheBlocks = false;
#endif
// Whether two handles are open on one file; false when that cannot be told.
// Asked only when a lock is held already (a system without locks never asks).
bool sameFile(Handle a, Handle b);

Handle standardInput();
Handle standardOutput();
// Handles that are never closed: the standard input, output and error.
bool isStandardHandle(Handle handle);

// Whether the handle is a device (a character device or a FIFO), and for a
// disk file its size. A folder gives 5, access denied: it cannot be read or
// written as a file.
ErrorCode describe(Handle handle, bool& isDevice, int64_t& size);

// Reads up to count bytes; got 0 means the end of the data.
ErrorCode read(Handle handle, void* buffer, size_t count, size_t& got);
// Writes count bytes; written tells how many the system took. A write to a
// disk file is never cut short by a break.
ErrorCode write(Handle handle, const void* buffer, size_t count, size_t& written);
// The same for a handle known to be a device (describe or openForAppend told
// so): a break breaks off a write that waits (a full pipe, a device that takes
// nothing) wherever it comes, kInterrupted. Never for a disk file.
ErrorCode writeDevice(Handle handle, const void* buffer, size_t count, size_t& written);
// Reads up to count bytes from an absolute position; the handle's own
// position does not move.
ErrorCode readAt(Handle handle, int64_t position, void* buffer, size_t count, size_t& got);
// Cuts the file to size bytes.
ErrorCode truncate(Handle handle, int64_t size);
ErrorCode close(Handle handle);
ErrorCode erase(const char* name);

// The stop line goes straight to the standard output, not through a file.
// Gives the code of a failed write (6 for a stream the process was started
// without, 101 for a full device, 160 for a pipe whose reader is gone), 0
// when every byte was taken.
ErrorCode writeStandardOutput(const char* bytes, size_t count);
// Bytes for the operator on the standard error, as they come; the code as
// above.
ErrorCode writeStandardError(const char* bytes, size_t count);
// From now on a write to a pipe whose reader is gone, or past a file-size
// limit, fails with its code instead of ending the process (on POSIX
// SIGPIPE and SIGXFSZ are ignored); a system without such signals does
// nothing.
void ignoreWriteSignals();
// The stop's cause in words, one line without its line end ("kavrid:
// SQUISH.CFG "x/SQUISH.CFG": path not found"), written after the stop line:
// on the standard error with the system's line end, or nowhere by an
// edition that keeps the stop line alone, unless the words are needed (they
// tell what the stop line cannot).
void explainStop(const char* line, size_t count, bool needed);
// A line that every edition writes after the stop line and its words, the
// one that keeps its stop line alone too (on the standard error, with the
// system's line end): what the stop leaves in a file that the operator must
// mend by hand.
void sayAfterStop(const char* line, size_t count);
// The program's arguments as the system holds them. On Windows they are read
// anew from the wide command line (GetCommandLineW, split by
// CommandLineToArgvW) and given as UTF-8, so that no character is changed
// on its way; argc and argv stay as they are when that cannot be done.
// Elsewhere argc and argv are the system's already.
#if defined(_WIN32)
void systemArguments(int& argc, const char* const*& argv);
#else
inline void systemArguments(int&, const char* const*&) {}
#endif
// The bytes in which the operator's texts (the report) show a code page
// 866 byte above 127 of the data: on POSIX the locale's character for it,
// as the screen shows it, and 0 when the locale's set lacks it or no
// converter for the set is at hand (the text then shows the byte escaped);
// on DOS and Windows, whose consoles show code page 866, the byte itself.
// out takes up to 8 bytes.
size_t cp866ForOperator(unsigned char byte, char* out);
// Holds off the signals that would end the process and can be held off
// (on POSIX: SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, the real-time
// signals, the faults' signals that another process sends, and the like;
// not the breaks, which the run checks for itself), until
// releaseEndingSignals: one that comes meanwhile takes effect then. A fault
// of the program's own still ends it at once. On DOS a Ctrl-C that DOS sees
// inside a call waits the same way (the call gives what DOS did) and is a
// pending break after the release. A system without such signals does
// nothing.
void holdEndingSignals();
void releaseEndingSignals();
// The local date and time, and its offset from UTC where the system tells
// it (minutes east of UTC).
struct LocalTime {
  int year = 0;
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool offsetKnown = false;
  int offsetMinutes = 0;
};
LocalTime localTime();
// Ends the process with the given status.
[[noreturn]] void exitProcess(int status);

}  // namespace kavrid::sys
