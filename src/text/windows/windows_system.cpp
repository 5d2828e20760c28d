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
//      close, erase.
//      Every open lets other processes read and write the file meanwhile.
//   4. The standard streams and the process: stop line output, the words
//      on the standard error, and exit.
#include <cstdlib>
#include <initializer_list>

#include "text/system.h"
#include "text/windows/windows_calls.h"

namespace kavrid {

// ---- 1. The call table ---------------------------------------------------

namespace windows {

const Calls systemCalls = {
    ::CreateFileA,  ::ReadFile,     ::WriteFile,     ::SetFilePointerEx,
    ::SetEndOfFile, ::GetFileType,  ::GetFileSizeEx, ::CloseHandle,
    ::DeleteFileA,  ::GetStdHandle, ::GetLastError,  ::ExitProcess,
};
Calls calls = systemCalls;

// ---- 2. Error numbers ----------------------------------------------------

int errorCode(DWORD error) {
  // The device faults, ERROR_WRITE_PROTECT to ERROR_GEN_FAILURE, are the DOS
  // critical-error numbers 0 to 12 raised by 19; they become 150 to 162.
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return 150 + static_cast<int>(error - ERROR_WRITE_PROTECT);
  }
  switch (error) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return 101;
    // Names that Windows refuses outright: a path that cannot be found.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
    case ERROR_DIRECTORY:
      return 3;
    default:
      break;
  }
  // Below 100 the numbers are the DOS ones (2 file not found, 3 path not
  // found, 4 too many open files, 5 access denied, 32 sharing violation and
  // the rest) and pass through. Windows' own numbers above them would not fit
  // the stop line's three digits, or would read as the program's own codes.
  if (error > 0 && error < 100) return static_cast<int>(error);
  return 162;  // every other error: general failure
}

}  // namespace windows

// ---- 3. Files --------------------------------------------------------------

namespace sys {
namespace {

HANDLE native(Handle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

int failure() {
  return windows::errorCode(windows::calls.getLastError());
}

int openWith(const char* name, DWORD access, DWORD disposition, Handle& handle) {
  HANDLE h = windows::calls.createFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure();
  handle = reinterpret_cast<Handle>(h);
  return 0;
}

bool isRealHandle(HANDLE h) {
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

int moveTo(HANDLE h, int64_t position, DWORD from = FILE_BEGIN, int64_t* now = nullptr) {
  LARGE_INTEGER to, at;
  to.QuadPart = position;
  if (!windows::calls.setFilePointerEx(h, to, &at, from)) return failure();
  if (now != nullptr) *now = at.QuadPart;
  return 0;
}

}  // namespace

int openForReading(const char* name, Handle& handle) {
  return openWith(name, GENERIC_READ, OPEN_EXISTING, handle);
}
int createFile(const char* name, Handle& handle) {
  return openWith(name, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, handle);
}
int openForAppend(const char* name, Handle& handle) {
  if (int code = openWith(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, handle); code != 0)
    return code;
  // Writes go behind the last byte: a disk file's handle is placed at its
  // end now, and every cut leaves it at the new end.
  HANDLE h = native(handle);
  if (windows::calls.getFileType(h) != FILE_TYPE_DISK) return 0;
  if (int code = moveTo(h, 0, FILE_END); code != 0) {
    windows::calls.closeHandle(h);
    handle = kNoHandle;
    return code;
  }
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

int describe(Handle handle, bool& isDevice, int64_t& size) {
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

int read(Handle handle, void* buffer, size_t count, size_t& got) {
  DWORD n = 0;
  DWORD ask = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
  if (!windows::calls.readFile(native(handle), buffer, ask, &n, nullptr)) {
    DWORD error = windows::calls.getLastError();
    // A pipe whose writer has gone is at the end of its data.
    if (error != ERROR_BROKEN_PIPE) return windows::errorCode(error);
    n = 0;
  }
  got = n;
  return 0;
}

int write(Handle handle, const void* buffer, size_t count, size_t& written) {
  DWORD n = 0;
  DWORD give = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
  if (!windows::calls.writeFile(native(handle), buffer, give, &n, nullptr)) return failure();
  written = n;
  return 0;
}

int readAt(Handle handle, int64_t position, void* buffer, size_t count, size_t& got) {
  HANDLE h = native(handle);
  int64_t here = 0;
  if (int code = moveTo(h, 0, FILE_CURRENT, &here); code != 0) return code;
  if (int code = moveTo(h, position); code != 0) return code;
  int code = read(handle, buffer, count, got);
  // The handle's own place does not move.
  if (int back = moveTo(h, here); back != 0 && code == 0) code = back;
  return code;
}

int truncate(Handle handle, int64_t size) {
  if (int code = moveTo(native(handle), size); code != 0) return code;
  if (!windows::calls.setEndOfFile(native(handle))) return failure();
  return 0;
}

int close(Handle handle) {
  if (!windows::calls.closeHandle(native(handle))) return failure();
  return 0;
}

int erase(const char* name) {
  if (!windows::calls.deleteFileA(name)) return failure();
  return 0;
}

// ---- 4. The standard streams and the process -------------------------------

namespace {
void writeAll(DWORD which, const char* bytes, size_t count) {
  HANDLE out = windows::calls.getStdHandle(which);
  if (!isRealHandle(out)) return;
  while (count > 0) {
    DWORD n = 0;
    DWORD give = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
    if (!windows::calls.writeFile(out, bytes, give, &n, nullptr) || n == 0) return;
    bytes += n;
    count -= n;
  }
}
}  // namespace

void writeStandardOutput(const char* bytes, size_t count) {
  writeAll(STD_OUTPUT_HANDLE, bytes, count);
}

void writeStandardError(const char* bytes, size_t count) {
  writeAll(STD_ERROR_HANDLE, bytes, count);
}

void explainStop(const char* line, size_t count) {
  writeAll(STD_ERROR_HANDLE, line, count);
  writeAll(STD_ERROR_HANDLE, "\r\n", 2);
}

void exitProcess(int status) {
  windows::calls.exitProcess(static_cast<UINT>(status));
  std::abort();  // an exit entry that returns is a broken test double
}

}  // namespace sys
}  // namespace kavrid
