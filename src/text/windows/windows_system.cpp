// The Windows side of the text layer: files, the standard streams and the
// process, through the Win32 API.
//
// Divisions of this file, in order; new code goes into the one it belongs to:
//   1. The call table: every Win32 function this unit uses, called only
//      through windows::calls so that tests can make any call fail.
//   2. Error numbers: the one table that maps Windows error numbers onto the
//      program's codes. Windows numbers its errors as DOS did, so most pass
//      through as they come.
//   3. Files: open, create, read, read at a place, write, cut, describe,
//      lock, close, erase; the reads that may wait without end, and how a
//      break leaves them.
//      Every open lets other processes read and write the file meanwhile.
//   4. The standard streams and the process: stop line output, the words
//      on the standard error, the arguments' bytes, and exit.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/bounded_string.h"
#include "text/break.h"
#include "text/process.h"
#include "text/system.h"
#include "text/windows/windows_calls.h"

namespace kavrid {

// ---- 1. The call table ---------------------------------------------------

namespace windows {

const Calls systemCalls = {
    ::CreateFileA,
    ::ReadFile,
    ::WriteFile,
    ::SetFilePointerEx,
    ::SetEndOfFile,
    ::GetFileType,
    ::GetFileSizeEx,
    ::GetFileInformationByHandle,
    ::LockFileEx,
    ::Sleep,
    ::CloseHandle,
    ::DeleteFileA,
    ::CreateFileW,
    ::DeleteFileW,
    ::GetCommandLineW,
    ::CommandLineToArgvW,
    ::GetStdHandle,
    ::GetLastError,
    ::ExitProcess,
    ::OpenThread,
    ::CancelSynchronousIo,
    ::SetFileInformationByHandle,
    ::GetConsoleMode,
    ::SetConsoleMode,
    ::GetConsoleCP,
    ::GetConsoleOutputCP,
    ::SetConsoleCP,
    ::SetConsoleOutputCP,
    ::PeekConsoleInputA,
    ::ReadConsoleInputA,
    ::WriteConsoleInputA,
    ::FlushConsoleInputBuffer,
    ::GetConsoleScreenBufferInfo,
    ::GetNumberOfConsoleInputEvents,
    ::ReadConsoleOutputA,
    ::ReadConsoleOutputAttribute,
    ::WriteConsoleOutputA,
    ::ScrollConsoleScreenBufferA,
    ::SetConsoleCursorPosition,
    ::WriteConsoleA,
    ::SetConsoleCtrlHandler,
    ::CreateThread,
    ::WaitForSingleObject,
};
Calls calls = systemCalls;

// ---- 2. Error numbers ----------------------------------------------------

// Not named by every set of Windows headers.
constexpr DWORD kDiskQuotaExceeded = 1295;
constexpr DWORD kElevationRequired = 740;

ErrorCode errorCode(DWORD error) {
  // The device faults, ERROR_WRITE_PROTECT to ERROR_GEN_FAILURE, are the DOS
  // critical-error numbers 0 to 12 raised by 19; they become the device
  // faults, kWriteProtected to kGeneralFailure.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<ErrorCode>(kWriteProtected + (error - ERROR_WRITE_PROTECT));
  }
  switch (error) {
    // A pipe whose reader has gone (a read treats the broken pipe as the
    // end of the data before it comes here): a write fault, as elsewhere.
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return kWriteFault;
    // The DOS numbers that the stop's words know pass through as they come.
    case ERROR_INVALID_FUNCTION:     // 1
    case ERROR_FILE_NOT_FOUND:       // 2
    case ERROR_PATH_NOT_FOUND:       // 3
    case ERROR_TOO_MANY_OPEN_FILES:  // 4
    case ERROR_ACCESS_DENIED:        // 5
    case ERROR_INVALID_HANDLE:       // 6
    case ERROR_INVALID_ACCESS:       // 12
    case ERROR_INVALID_DRIVE:        // 15
    case ERROR_SHARING_VIOLATION:    // 32
    case ERROR_LOCK_VIOLATION:       // 33
      return static_cast<ErrorCode>(error);
    // Every other number goes to the nearest of them.
    case ERROR_NOT_SUPPORTED:
      return kInvalidFunction;
    // An open whose access the file refuses: the console's screen (CON)
    // refuses reading, and Windows says "invalid parameter".
    case ERROR_INVALID_PARAMETER:
      return kInvalidAccessCode;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case kDiskQuotaExceeded:
    case ERROR_FILE_TOO_LARGE:
      return kDiskWriteError;
    // Names that Windows refuses outright: a path that cannot be found.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME:
      return kPathNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_DELETE_PENDING:
    case ERROR_PRIVILEGE_NOT_HELD:
    case kElevationRequired:
    case ERROR_CANT_ACCESS_FILE:
      return kAccessDenied;
    // A device or a network name that has gone away.
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
    case ERROR_DEVICE_NOT_CONNECTED:
      return kDriveNotReady;
    default:
      break;
  }
  // Every other one: general failure. Passed through, Windows' own numbers
  // would have no words, might not fit the stop line's three digits, or
  // would read as the program's own codes.
  return kGeneralFailure;
}

}  // namespace windows

// ---- 3. Files --------------------------------------------------------------

namespace windows {
namespace {
// The thread that is making a call that may wait, while it makes one; the
// lock keeps the control handler's cancel inside that stretch, so that it
// never reaches a later call of the same thread (a disk write).
SRWLOCK waitLock = SRWLOCK_INIT;
HANDLE waitingThread = nullptr;

// The file that createFile made last, while its handle is open: the run's
// scratch file, held for the whole run by that handle's share mode.
struct Created {
  HANDLE handle = INVALID_HANDLE_VALUE;
  char name[BoundedString::capacity + 1] = {};
};
Created created;
}  // namespace

namespace {
volatile LONG consoleLines = 0;
}  // namespace

bool readingConsoleLines() {
  return consoleLines != 0;
}

void forgetCreatedFile() {
  created = Created{};
}

void breakOffWait() {
  for (;;) {
    AcquireSRWLockExclusive(&waitLock);
    HANDLE thread = waitingThread;
    bool cancelled = thread != nullptr && calls.cancelSynchronousIo(thread) != 0;
    ReleaseSRWLockExclusive(&waitLock);
    if (thread == nullptr || cancelled) return;
    calls.sleep(10);
  }
}
}  // namespace windows

namespace sys {
namespace {

// The calling thread, opened once so that the control handler can cancel
// its call; nullptr when it cannot be opened (its calls then wait as they
// would without a break).
HANDLE thisThread() {
  static HANDLE thread = windows::calls.openThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
  return thread;
}

// Makes a call that may wait without end (a read of a pipe whose writer
// writes nothing, or of the console) until it is done or a break breaks it
// off. A break that is pending already keeps the call from being made; one
// that comes while it is made has the control handler cancel it (windows::
// breakOffWait), and it fails then (ERROR_OPERATION_ABORTED). Either way, as
// for any failure while a break is pending, the call gives kInterrupted.
// Gives 0 when the call succeeded, -1 with error set when it failed.
template <typename Call>
int interruptible(Call call, DWORD& error) {
  HANDLE self = thisThread();
  AcquireSRWLockExclusive(&windows::waitLock);
  bool pending = breakPending != 0;
  if (!pending) windows::waitingThread = self;
  ReleaseSRWLockExclusive(&windows::waitLock);
  if (pending) return kInterrupted;
  bool done = call();
  error = done ? NO_ERROR : windows::calls.getLastError();
  AcquireSRWLockExclusive(&windows::waitLock);
  windows::waitingThread = nullptr;
  ReleaseSRWLockExclusive(&windows::waitLock);
  if (done) return 0;
  return breakPending != 0 ? kInterrupted : -1;
}

HANDLE native(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The file names that options gave (UTF-8 from systemArguments), with their
// UTF-16 text, by which they are opened.
struct ArgumentName {
  std::string bytes;
  std::wstring wide;
};
std::vector<ArgumentName>& argumentNames() {
  static std::vector<ArgumentName> names;
  return names;
}

// The UTF-16 text of a name that an option gave, or nullptr: every other
// name (the settings file's) is read in the ANSI code page. A name in
// ASCII reads the same either way.
const wchar_t* wideNameOf(const char* name) {
  for (const ArgumentName& n : argumentNames()) {
    if (n.bytes == name) return n.wide.c_str();
  }
  return nullptr;
}

HANDLE createNamed(const char* name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  if (const wchar_t* wide = wideNameOf(name))
    return windows::calls.createFileW(wide, access, share, nullptr, disposition, flags, nullptr);
  return windows::calls.createFileA(name, access, share, nullptr, disposition, flags, nullptr);
}

ErrorCode failure() {
  return windows::errorCode(windows::calls.getLastError());
}

// The run's own file is opened as what stands under its name: a symbolic
// link (a reparse point) as the link itself, which is then refused. Its
// handle may be erased by name while it is open (the handle that holds the
// scratch file for the run).
ErrorCode openWith(const char* name, DWORD access, DWORD disposition, Handle& handle,
                   Accept accept = Accept::AnyFile) {
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (accept == Accept::OwnFile) {
    share |= FILE_SHARE_DELETE;
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  HANDLE h = createNamed(name, access, share, disposition, flags);
  if (h == INVALID_HANDLE_VALUE) return failure();
  handle = reinterpret_cast<Handle>(h);
  return 0;
}

// Closes the handle of an open that fails after all; its code stands.
ErrorCode giveUp(Handle& handle, ErrorCode code) {
  windows::calls.closeHandle(reinterpret_cast<HANDLE>(handle));
  handle = kNoHandle;
  return code;
}

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileId id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  id.known = true;
  return id;
}

// The run's own file is a plain disk file: no device, directory or link,
// and one whose identity can be read, since that is what tells it from the
// run's other files: a file that cannot tell it is refused (5), as a device
// is. id gets its identity.
ErrorCode checkOwnFile(HANDLE h, int64_t& size, FileId& id) {
  DWORD type = windows::calls.getFileType(h);
  if (type == FILE_TYPE_UNKNOWN) {
    DWORD error = windows::calls.getLastError();
    if (error != NO_ERROR) return windows::errorCode(error);
  }
  if (type != FILE_TYPE_DISK) return kAccessDenied;
  BY_HANDLE_FILE_INFORMATION info;
  if (!windows::calls.getFileInformationByHandle(h, &info)) return kAccessDenied;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return kAccessDenied;
  size =
      static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  id = idOf(info);
  return 0;
}

bool isRealHandle(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

ErrorCode moveTo(HANDLE h, int64_t position, DWORD from = FILE_BEGIN, int64_t* now = nullptr) {
  LARGE_INTEGER to, at;
  to.QuadPart = position;
  if (!windows::calls.setFilePointerEx(h, to, &at, from)) return failure();
  if (now != nullptr) *now = at.QuadPart;
  return 0;
}

}  // namespace

namespace {
// Why the last open was refused, for openRefusal.
const char* refusal = nullptr;

// The console's two halves opened by their names (CONIN$, CONOUT$) answer
// both directions, but the keyboard cannot be written nor the screen read:
// each is refused in the direction it cannot serve, with words that name it.
// (CON is opened as the half that serves the open.)
ErrorCode refuseConsoleHalf(Handle& handle, bool reading) {
  HANDLE h = native(handle);
  if (windows::calls.getFileType(h) != FILE_TYPE_CHAR) return 0;
  if (reading) {
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!windows::calls.getConsoleScreenBufferInfo(h, &screen)) return 0;
    refusal = "the console's screen, which cannot be read";
  } else {
    DWORD events = 0;
    if (!windows::calls.getNumberOfConsoleInputEvents(h, &events)) return 0;
    refusal = "the console's keyboard, which cannot be written";
  }
  return giveUp(handle, kAccessDenied);
}
}  // namespace

const char* openRefusal() {
  return refusal;
}

ErrorCode openForReading(const char* name, Handle& handle, Accept accept) {
  refusal = nullptr;
  if (ErrorCode code = openWith(name, GENERIC_READ, OPEN_EXISTING, handle, accept); code != 0)
    return code;
  return refuseConsoleHalf(handle, true);
}
ErrorCode openFileForReading(const char* name, Handle& handle, bool& isFile) {
  isFile = false;
  // A folder is not opened without backup semantics: 5, access denied.
  if (ErrorCode code = openWith(name, GENERIC_READ, OPEN_EXISTING, handle); code != 0) return code;
  DWORD type = windows::calls.getFileType(native(handle));
  if (type == FILE_TYPE_UNKNOWN) {
    DWORD error = windows::calls.getLastError();
    if (error != NO_ERROR) return giveUp(handle, windows::errorCode(error));
  }
  if (type != FILE_TYPE_DISK) return giveUp(handle, 0);
  isFile = true;
  return 0;
}

// The created file is held for the run by its handle's share mode, not by a
// lock: the handle has delete access and lets no other handle have it. Every
// later open of the file by the run asks for no delete access and lets others
// have it, so it is let in; another run's createFile asks for delete access
// and is refused at once (a sharing violation, 32), as is an open of it by any
// name that does not let others delete it (MSGAREA.CTL named as the scratch
// file). A lock would do the same, but while a lock is held on a file Wine
// keeps a descriptor for every later open of it until the lock goes, and the
// run's many re-opens would use up the descriptors (docs/windows.md).
// Not emptied here (OPEN_ALWAYS, not CREATE_ALWAYS): what is found is first
// checked before it is emptied.
ErrorCode createFile(const char* name, Handle& handle, int64_t& size, FileId& id) {
  refusal = nullptr;
  HANDLE h =
      createNamed(name, GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return failure();
  handle = reinterpret_cast<Handle>(h);
  if (ErrorCode code = checkOwnFile(h, size, id); code != 0) return giveUp(handle, code);
  windows::created = windows::Created{};
  windows::created.handle = h;
  for (size_t i = 0; i < sizeof windows::created.name - 1 && name[i] != '\0'; ++i)
    windows::created.name[i] = name[i];
  return 0;
}
// A device that refuses reading (the console's screen, CON) is opened for
// writing only, as DOS opens a device: its blocks then show on the console.
// What is no device is not taken so: it keeps the code of its first open.
ErrorCode openDeviceForWriting(const char* name, Handle& handle, ErrorCode code) {
  HANDLE h = createNamed(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return code;
  if (windows::calls.getFileType(h) != FILE_TYPE_CHAR) {
    windows::calls.closeHandle(h);
    return code;
  }
  handle = reinterpret_cast<Handle>(h);
  return 0;
}

ErrorCode openForAppend(const char* name, Handle& handle, bool& isDevice, int64_t& size,
                        Accept accept, FileId* id) {
  refusal = nullptr;
  if (ErrorCode code = openWith(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, handle, accept);
      code != 0) {
    if (accept == Accept::OwnFile || windows::calls.getLastError() != ERROR_INVALID_PARAMETER)
      return code;
    if (code = openDeviceForWriting(name, handle, code); code != 0) return code;
  }
  HANDLE h = native(handle);
  if (accept == Accept::OwnFile) {
    FileId own;
    if (ErrorCode code = checkOwnFile(h, size, own); code != 0) return giveUp(handle, code);
    if (id != nullptr) *id = own;
  }
  if (ErrorCode code = describe(handle, isDevice, size); code != 0) return giveUp(handle, code);
  if (isDevice) {
    if (ErrorCode code = refuseConsoleHalf(handle, false); code != 0) return code;
  }
  // Writes go behind the last byte: a disk file's handle is placed at its
  // end now, and every cut leaves it at the new end.
  if (windows::calls.getFileType(h) != FILE_TYPE_DISK) return 0;
  if (ErrorCode code = moveTo(h, 0, FILE_END); code != 0) return giveUp(handle, code);
  return 0;
}

Handle standardInput() {
  return reinterpret_cast<Handle>(windows::calls.getStdHandle(STD_INPUT_HANDLE));
}
Handle standardOutput() {
  return reinterpret_cast<Handle>(windows::calls.getStdHandle(STD_OUTPUT_HANDLE));
}
bool isStandardHandle(Handle handle) {
  HANDLE h = native(handle);
  if (!isRealHandle(h)) return false;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (windows::calls.getStdHandle(which) == h) return true;
  }
  return false;
}

ErrorCode describe(Handle handle, bool& isDevice, int64_t& size) {
  DWORD type = windows::calls.getFileType(native(handle));
  if (type == FILE_TYPE_UNKNOWN) {
    DWORD error = windows::calls.getLastError();
    if (error != NO_ERROR) return windows::errorCode(error);
  }
  isDevice = type == FILE_TYPE_CHAR;
  size = 0;
  if (type == FILE_TYPE_DISK) {
    LARGE_INTEGER bytes;
    if (!windows::calls.getFileSizeEx(native(handle), &bytes)) return failure();
    size = bytes.QuadPart;
  }
  return 0;
}

namespace {
// One ReadFile. A read that may wait (of whatever the handle is) goes
// through the wait; a disk file's read at a place, as on POSIX, does not.
ErrorCode readOnce(Handle handle, void* buffer, size_t count, size_t& got, bool mayWait) {
  DWORD n = 0;
  DWORD ask = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
  DWORD error = NO_ERROR;
  auto call = [&] {
    return windows::calls.readFile(native(handle), buffer, ask, &n, nullptr) != 0;
  };
  int code = 0;
  if (mayWait) {
    code = interruptible(call, error);
  } else if (!call()) {
    error = windows::calls.getLastError();
    code = -1;
  }
  if (code == kInterrupted) return code;
  if (code != 0) {
    // A pipe whose writer has gone is at the end of its data.
    if (error != ERROR_BROKEN_PIPE) return windows::errorCode(error);
    n = 0;
  }
  got = n;
  return 0;
}
}  // namespace

// The console read as a file (SQUISH.CFG named CON, or the standard input on
// the console) is read as the console reads lines: echoed, edited, and a
// Ctrl-Z typed at a line's start ends the data; a Ctrl-C (or Ctrl-Break)
// meanwhile acts as the break (the control handler breaks the read off). The
// dialogue's own mode is put back after each read.
ErrorCode read(Handle handle, void* buffer, size_t count, size_t& got) {
  HANDLE h = native(handle);
  DWORD dialogue = 0;
  if (!windows::calls.getConsoleMode(h, &dialogue))
    return readOnce(handle, buffer, count, got, true);
  windows::calls.setConsoleMode(h, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
  InterlockedExchange(&windows::consoleLines, 1);
  ErrorCode code = readOnce(handle, buffer, count, got, true);
  InterlockedExchange(&windows::consoleLines, 0);
  windows::calls.setConsoleMode(h, dialogue);
  // A Ctrl-Z at a line's start ends the data: the console gives it as the
  // byte 26, or (some consoles) as a read of nothing. Either way the read
  // gives the one byte 26, which the text layer keeps as the end of the data,
  // so that no later look at the end waits for another line.
  auto* bytes = static_cast<unsigned char*>(buffer);
  if (code == 0 && count > 0 && (got == 0 || bytes[0] == 26)) {
    bytes[0] = 26;
    got = 1;
  }
  return code;
}

ErrorCode write(Handle handle, const void* buffer, size_t count, size_t& written) {
  DWORD n = 0;
  DWORD give = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
  if (!windows::calls.writeFile(native(handle), buffer, give, &n, nullptr)) return failure();
  written = n;
  return 0;
}

// A device's write is made as any other: a break does not break off a write
// that waits, only a read (docs/windows.md).
ErrorCode writeDevice(Handle handle, const void* buffer, size_t count, size_t& written) {
  return write(handle, buffer, count, written);
}

ErrorCode readAt(Handle handle, int64_t position, void* buffer, size_t count, size_t& got) {
  HANDLE h = native(handle);
  int64_t here = 0;
  if (ErrorCode code = moveTo(h, 0, FILE_CURRENT, &here); code != 0) return code;
  if (ErrorCode code = moveTo(h, position); code != 0) return code;
  ErrorCode code = readOnce(handle, buffer, count, got, false);
  // The handle's own place does not move.
  if (int back = moveTo(h, here); back != 0 && code == 0) code = back;
  return code;
}

ErrorCode truncate(Handle handle, int64_t size) {
  if (ErrorCode code = moveTo(native(handle), size); code != 0) return code;
  if (!windows::calls.setEndOfFile(native(handle))) return failure();
  return 0;
}

ErrorCode lockFile(Handle handle, LockWait wait) {
  // The created file is held by its share mode already (createFile).
  if (native(handle) == windows::created.handle) return 0;
  // A lock on the data would be binding (mandatory) for every handle: the
  // run's own other opens of the scratch file, and a BBS reading
  // MSGAREA.CTL meanwhile, would fail. So the lock is taken on one byte far
  // beyond any data, which only other runs of the program ask for: the form
  // of a lock on the whole file that binds those runs alone.
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  for (;;) {
    if (windows::calls.lockFileEx(
            native(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      // A handle writes at its own place, set behind the last byte when it
      // was opened: another run may have appended since, so it is placed
      // behind the last byte again.
      return moveTo(native(handle), 0, FILE_END);
    }
    DWORD error = windows::calls.getLastError();
    // A file system that keeps no locks: written unlocked.
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION) return 0;
    if (error != ERROR_LOCK_VIOLATION) return windows::errorCode(error);
    if (wait == LockWait::Fail) return kSharingViolation;
    // Another run holds it: the wait is made of short sleeps, so that a
    // break (set by the console's control handler) ends it.
    if (breakPending != 0) return kInterrupted;
    windows::calls.sleep(10);
  }
}

// A file whose identity cannot be read stays unknown, and so is none of the
// run's other files: Wine cannot read it for its handle of a Unix file (a
// standard stream redirected from or to one), which is no reason to stop.
// The run's own file reads its identity at its open (checkOwnFile), where
// not being able to is a refusal.
ErrorCode identify(Handle handle, FileId& id) {
  id = FileId{};
  HANDLE h = native(handle);
  // Only a disk file has a volume and an index.
  if (!isRealHandle(h) || windows::calls.getFileType(h) != FILE_TYPE_DISK) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  if (windows::calls.getFileInformationByHandle(h, &info)) id = idOf(info);
  return 0;
}

// Not told by name here: a name would have to be opened, and a device or a
// pipe's name answers an open.
ErrorCode identifyName(const char*, FileId& id, bool) {
  id = FileId{};
  return 0;
}

// A volume is mounted on a folder only, never on a file.
ErrorCode isMountPoint(const char*, Handle, bool& mounted) {
  mounted = false;
  return 0;
}

bool sameFile(Handle a, Handle b) {
  BY_HANDLE_FILE_INFORMATION first, second;
  if (!windows::calls.getFileInformationByHandle(native(a), &first) ||
      !windows::calls.getFileInformationByHandle(native(b), &second))
    return false;
  return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
         first.nFileIndexHigh == second.nFileIndexHigh &&
         first.nFileIndexLow == second.nFileIndexLow;
}

ErrorCode close(Handle handle) {
  if (native(handle) == windows::created.handle) windows::created = windows::Created{};
  if (!windows::calls.closeHandle(native(handle))) return failure();
  return 0;
}

// The created file is erased while its handle still holds it (no other run
// may take it over meanwhile): that handle lets no other have delete access,
// so the erase is asked of the handle itself, and the file goes when the
// handle is closed, right after.
ErrorCode erase(const char* name) {
  const wchar_t* wide = wideNameOf(name);
  if (wide != nullptr ? windows::calls.deleteFileW(wide) : windows::calls.deleteFileA(name))
    return 0;
  DWORD error = windows::calls.getLastError();
  if (error == ERROR_SHARING_VIOLATION && windows::created.handle != INVALID_HANDLE_VALUE &&
      std::string_view(name) == std::string_view(windows::created.name)) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (windows::calls.setFileInformationByHandle(windows::created.handle, FileDispositionInfo,
                                                  &disposition, sizeof disposition))
      return 0;
    error = windows::calls.getLastError();
  }
  return windows::errorCode(error);
}

// ---- 4. The standard streams and the process -------------------------------

namespace {
ErrorCode writeAll(DWORD which, const char* bytes, size_t count) {
  HANDLE out = windows::calls.getStdHandle(which);
  // A stream the process was started without.
  if (!isRealHandle(out)) return kInvalidHandle;
  while (count > 0) {
    DWORD n = 0;
    DWORD give = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    if (!windows::calls.writeFile(out, bytes, give, &n, nullptr)) return failure();
    if (n == 0) return kDiskWriteError;
    bytes += n;
    count -= n;
  }
  return 0;
}
}  // namespace

ErrorCode writeStandardOutput(const char* bytes, size_t count) {
  return writeAll(STD_OUTPUT_HANDLE, bytes, count);
}

ErrorCode writeStandardError(const char* bytes, size_t count) {
  return writeAll(STD_ERROR_HANDLE, bytes, count);
}

void ignoreWriteSignals() {}

void explainStop(const char* line, size_t count, bool) {
  writeAll(STD_ERROR_HANDLE, line, count);
  writeAll(STD_ERROR_HANDLE, "\r\n", 2);
}

void sayAfterStop(const char* line, size_t count) {
  explainStop(line, count, true);
}

LocalTime localTime() {
  LocalTime t;
  SYSTEMTIME local{};
  GetLocalTime(&local);
  t.year = local.wYear;
  t.month = local.wMonth;
  t.day = local.wDay;
  t.hour = local.wHour;
  t.minute = local.wMinute;
  t.second = local.wSecond;
  TIME_ZONE_INFORMATION zone{};
  DWORD which = GetTimeZoneInformation(&zone);
  if (which != TIME_ZONE_ID_INVALID) {
    // The bias is what is added to the local time to give UTC.
    LONG bias = zone.Bias;
    if (which == TIME_ZONE_ID_DAYLIGHT) bias += zone.DaylightBias;
    if (which == TIME_ZONE_ID_STANDARD) bias += zone.StandardBias;
    t.offsetKnown = true;
    t.offsetMinutes = static_cast<int>(-bias);
  }
  return t;
}

// The Windows console shows code page 866 as it stands.
size_t cp866ForOperator(unsigned char byte, char* out) {
  out[0] = static_cast<char>(byte);
  return 1;
}

void exitProcess(int status) {
  windows::calls.exitProcess(static_cast<UINT>(status));
  std::abort();  // an exit entry that returns is a broken test double
}

// The C runtime hands main the arguments converted to the ANSI code page with
// a best fit (Cyrillic under 1252 as question marks, "Café" under 1251 as
// "Cafe", full-width digits as digits): they are read anew from the command
// line as the system holds it, split by the system's own rules, and given as
// UTF-8, which changes no character.
void systemArguments(int& argc, const char* const*& argv) {
  static std::vector<std::string> texts;
  static std::vector<const char*> pointers;
  int count = 0;
  LPWSTR* wide = windows::calls.commandLineToArgvW(windows::calls.getCommandLineW(), &count);
  if (wide == nullptr) return;  // as the C runtime gave them
  texts.assign(static_cast<size_t>(count), std::string());
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    if (n > 1) {
      texts[i].resize(static_cast<size_t>(n));
      WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, texts[i].data(), n, nullptr, nullptr);
      texts[i].resize(static_cast<size_t>(n - 1));
    }
  }
  LocalFree(wide);
  pointers.clear();
  for (const std::string& t : texts) pointers.push_back(t.c_str());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

// No signal ends this process from outside but the break, which the run
// checks for itself.
void holdEndingSignals() {}
void releaseEndingSignals() {}

}  // namespace sys

// The arguments, as the program's front end takes them (process.h).
void noteArgumentName(std::string_view name) {
  sys::ArgumentName n{std::string(name), std::wstring()};
  const int length = static_cast<int>(name.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, name.data(), length, nullptr, 0);
  if (wide <= 0) return;
  n.wide.resize(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_UTF8, 0, name.data(), length, n.wide.data(), wide);
  sys::argumentNames().push_back(std::move(n));
}

bool argumentToCp866(std::string_view text, char* out, size_t capacity, size_t& length) {
  length = 0;
  if (text.empty()) return true;
  // The arguments are UTF-8 (systemArguments): straight to UTF-16, then to
  // code page 866 without a best fit.
  const int n = static_cast<int>(text.size());
  int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, nullptr, 0);
  if (wide <= 0) return false;
  std::vector<wchar_t> w(static_cast<size_t>(wide));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), n, w.data(), wide);
  BOOL lacking = FALSE;
  int bytes = WideCharToMultiByte(windows::kCodePage, WC_NO_BEST_FIT_CHARS, w.data(), wide, nullptr,
                                  0, nullptr, &lacking);
  if (bytes <= 0 || lacking || static_cast<size_t>(bytes) > capacity) return false;
  WideCharToMultiByte(windows::kCodePage, WC_NO_BEST_FIT_CHARS, w.data(), wide, out, bytes, nullptr,
                      &lacking);
  if (lacking) return false;
  // Every character must come back as it was: a code page that maps a
  // character it lacks to a near one is not taken at its word.
  std::vector<wchar_t> back(static_cast<size_t>(wide) + 1);
  if (MultiByteToWideChar(windows::kCodePage, 0, out, bytes, back.data(), wide + 1) != wide ||
      !std::equal(w.begin(), w.end(), back.begin()))
    return false;
  length = static_cast<size_t>(bytes);
  return true;
}

}  // namespace kavrid
