/*
 * Stands between the program and Windows by swapping entries of the call table windows::calls for
 * functions that capture, record, refuse or shorten a call. Taking over the process copies the
 * whole table to saved, and its wrappers pass on through that copy; the write recorder passes on
 * to whatever entry stood there before it, so the two can be stacked. Stacked, they come off in
 * reverse order, writes first, or giveBackWrites would put capturingWrite back into the table.
 */
#include <windows.h>

#include <functional>
#include <set>

#include "support/system_seam.h"
#include "text/windows/windows_calls.h"

namespace kavrid::testing {

namespace {

std::string* captured = nullptr;
std::string* capturedError = nullptr;
windows::Calls saved;
// The files opened while the process is taken over and not closed yet.
std::set<HANDLE> opened;

[[noreturn]] void WINAPI throwingExit(UINT status) {
  throw ProcessExit{static_cast<int>(status)};
}

BOOL WINAPI capturingWrite(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                           LPOVERLAPPED overlapped) {
  // The standard handle is asked for at each write, not once at the take-over, so a handle changed
  // in between is still recognized. With no string to append to, the write goes on to the saved
  // entry.
  if (captured != nullptr && file == GetStdHandle(STD_OUTPUT_HANDLE)) {
    captured->append(static_cast<const char*>(buffer), count);
    *written = count;
    return TRUE;
  }
  if (capturedError != nullptr && file == GetStdHandle(STD_ERROR_HANDLE)) {
    capturedError->append(static_cast<const char*>(buffer), count);
    *written = count;
    return TRUE;
  }
  return saved.writeFile(file, buffer, count, written, overlapped);
}

HANDLE WINAPI recordingCreate(LPCSTR name, DWORD access, DWORD share,
                              LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                              HANDLE templateFile) {
  HANDLE h = saved.createFileA(name, access, share, security, disposition, flags, templateFile);
  if (h != INVALID_HANDLE_VALUE) opened.insert(h);
  return h;
}

BOOL WINAPI recordingClose(HANDLE handle) {
  // Forgotten before the close, because Windows may give the same value to a later open.
  opened.erase(handle);
  return saved.closeHandle(handle);
}

BOOL WINAPI failingDelete(LPCSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

std::function<void()> atLockWait;
decltype(windows::Calls::sleep) sleepBefore = nullptr;

// The wait for a lock pauses between its tries.
void WINAPI sleepAfterTheWaitsStart(DWORD milliseconds) {
  // The former sleep is put back before what runs, so that a pause inside it, or the next pause of
  // the same wait, does not start it again.
  windows::calls.sleep = sleepBefore;
  std::function<void()> what = std::move(atLockWait);
  atLockWait = nullptr;
  if (what) what();
  windows::calls.sleep(milliseconds);
}

// The write in place before recordWriteSizes or makeWritesShort, while one
// of them is.
decltype(windows::Calls::writeFile) writeBefore = nullptr;
HANDLE recordedHandle = nullptr;
std::vector<size_t>* recordedSizes = nullptr;

BOOL WINAPI recordingWrite(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                           LPOVERLAPPED overlapped) {
  if (file == recordedHandle) recordedSizes->push_back(count);
  return writeBefore(file, buffer, count, written, overlapped);
}

BOOL WINAPI shortWrite(HANDLE, LPCVOID, DWORD count, LPDWORD written, LPOVERLAPPED) {
  *written = count / 2;
  return TRUE;
}

void takeOverWrite(decltype(windows::Calls::writeFile) write) {
  // Only the first take-over remembers the entry; a second one would otherwise store a wrapper,
  // and recordingWrite could end up calling itself.
  if (writeBefore == nullptr) writeBefore = windows::calls.writeFile;
  windows::calls.writeFile = write;
}

}  // namespace

void takeOverProcess(std::string* standardOutput, std::string* standardError) {
  captured = standardOutput;
  capturedError = standardError;
  saved = windows::calls;
  opened.clear();
  windows::calls.exitProcess = throwingExit;
  windows::calls.writeFile = capturingWrite;
  windows::calls.createFileA = recordingCreate;
  windows::calls.closeHandle = recordingClose;
}

void giveBackProcess() {
  // Only the entries set here are put back, so that a test's own
  // replacements stay in place until the test puts them back.
  windows::calls.exitProcess = saved.exitProcess;
  windows::calls.writeFile = saved.writeFile;
  windows::calls.createFileA = saved.createFileA;
  windows::calls.closeHandle = saved.closeHandle;
  captured = nullptr;
  capturedError = nullptr;
  for (HANDLE h : opened) CloseHandle(h);
  opened.clear();
  windows::forgetCreatedFile();
}

void makeEraseFail(bool fail) {
  // Put back from the system's own table and not from saved, which is filled only by
  // takeOverProcess.
  windows::calls.deleteFileA = fail ? failingDelete : windows::systemCalls.deleteFileA;
}

void atTheNextLockWait(std::function<void()> what) {
  atLockWait = std::move(what);
  // A second call before any wait keeps the sleep remembered first; otherwise sleepBefore would be
  // the hook itself, which would then call itself without end.
  if (windows::calls.sleep != sleepAfterTheWaitsStart) sleepBefore = windows::calls.sleep;
  windows::calls.sleep = sleepAfterTheWaitsStart;
}

int processId() {
  return static_cast<int>(GetCurrentProcessId());
}

const char* deviceName() {
  return "NUL";
}

sys::Handle systemStandardOutput() {
  return reinterpret_cast<sys::Handle>(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool isOpenHandle(sys::Handle handle) {
  DWORD flags = 0;
  return GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) != 0;
}

void recordWriteSizes(sys::Handle handle, std::vector<size_t>* sizes) {
  recordedHandle = reinterpret_cast<HANDLE>(handle);
  recordedSizes = sizes;
  takeOverWrite(recordingWrite);
}

void makeWritesShort() {
  takeOverWrite(shortWrite);
}

void giveBackWrites() {
  if (writeBefore != nullptr) windows::calls.writeFile = writeBefore;
  writeBefore = nullptr;
  recordedHandle = nullptr;
  recordedSizes = nullptr;
}

}  // namespace kavrid::testing
