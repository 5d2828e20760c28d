// The Windows edition with a Ctrl-Break (KAVRID_BREAK_EVENT=break) or the
// closing of the console window (=close) that comes while a read waits, for
// the tests under Wine, where a terminal can send neither: the first read of
// a pipe or of the console starts a thread that, once the read has begun to
// wait, gives the console's control handler that event, as the system does
// on a thread of its own. With KAVRID_BREAK_PIPE set, the program first makes
// a named pipe of that name that is never written to, for SQUISH.CFG to
// name. Everything else is the program as it is built.
#include <windows.h>

#include <cstdlib>
#include <string_view>

#include "program/program.h"
#include "text/windows/windows_calls.h"
#include "text/windows/windows_console.h"

namespace {

using kavrid::windows::systemCalls;

DWORD breakEvent = CTRL_BREAK_EVENT;
volatile LONG raised = 0;

DWORD WINAPI giveTheEvent(LPVOID) {
  Sleep(200);  // long enough for the read to wait
  kavrid::windows::onControlEvent(breakEvent);
  return 0;
}

BOOL WINAPI readWithABreak(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got,
                           LPOVERLAPPED overlapped) {
  DWORD type = GetFileType(file);
  if ((type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) && InterlockedExchange(&raised, 1) == 0) {
    HANDLE thread = CreateThread(nullptr, 0, giveTheEvent, nullptr, 0, nullptr);
    if (thread != nullptr) CloseHandle(thread);
  }
  return systemCalls.readFile(file, buffer, count, got, overlapped);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* e = std::getenv("KAVRID_BREAK_EVENT");
      e != nullptr && std::string_view(e) == "close")
    breakEvent = CTRL_CLOSE_EVENT;
  if (const char* pipe = std::getenv("KAVRID_BREAK_PIPE")) {
    // The server's end stays open for the run and is never written to.
    if (CreateNamedPipeA(pipe, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                         nullptr) == INVALID_HANDLE_VALUE)
      return 3;
  }
  kavrid::windows::calls.readFile = readWithABreak;
  return kavrid::runProgram(argc, argv);
}
