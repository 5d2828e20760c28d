// The table of Win32 functions through which the Windows side makes every
// system call: the files, the process and the console. A test replaces an entry to make a call
// fail; nothing in the program calls these functions by their own names.
#pragma once

#include <windows.h>
// After windows.h, on which it builds: CommandLineToArgvW.
#include <shellapi.h>

#include "text/error_codes.h"

namespace kavrid::windows {

// The code page of the console and of the program's own texts.
inline constexpr UINT kCodePage = 866;

struct Calls {
  HANDLE(WINAPI* createFileA)
  (LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE templateFile);
  BOOL(WINAPI* readFile)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED);
  BOOL(WINAPI* writeFile)
  (HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED);
  BOOL(WINAPI* setFilePointerEx)
  (HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method);
  BOOL(WINAPI* setEndOfFile)(HANDLE file);
  DWORD(WINAPI* getFileType)(HANDLE file);
  BOOL(WINAPI* getFileSizeEx)(HANDLE file, PLARGE_INTEGER size);
  BOOL(WINAPI* getFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
  BOOL(WINAPI* lockFileEx)
  (HANDLE file, DWORD flags, DWORD reserved, DWORD countLow, DWORD countHigh,
   LPOVERLAPPED overlapped);
  void(WINAPI* sleep)(DWORD milliseconds);
  BOOL(WINAPI* closeHandle)(HANDLE handle);
  BOOL(WINAPI* deleteFileA)(LPCSTR name);
  // The names that options give are opened by their UTF-16 text.
  HANDLE(WINAPI* createFileW)
  (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE templateFile);
  BOOL(WINAPI* deleteFileW)(LPCWSTR name);
  // The command line as the system holds it, and its split into arguments.
  LPWSTR(WINAPI* getCommandLineW)();
  LPWSTR*(WINAPI* commandLineToArgvW)(LPCWSTR line, int* count);
  HANDLE(WINAPI* getStdHandle)(DWORD which);
  DWORD(WINAPI* getLastError)();
  void(WINAPI* exitProcess)(UINT status);
  HANDLE(WINAPI* openThread)(DWORD access, BOOL inherit, DWORD threadId);
  BOOL(WINAPI* cancelSynchronousIo)(HANDLE thread);
  BOOL(WINAPI* setFileInformationByHandle)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS type, LPVOID information, DWORD size);
  BOOL(WINAPI* getConsoleMode)(HANDLE console, LPDWORD mode);
  BOOL(WINAPI* setConsoleMode)(HANDLE console, DWORD mode);
  // The console (windows_console.cpp).
  UINT(WINAPI* getConsoleCP)();
  UINT(WINAPI* getConsoleOutputCP)();
  BOOL(WINAPI* setConsoleCP)(UINT page);
  BOOL(WINAPI* setConsoleOutputCP)(UINT page);
  BOOL(WINAPI* peekConsoleInputA)(HANDLE input, PINPUT_RECORD records, DWORD count, LPDWORD got);
  BOOL(WINAPI* readConsoleInputA)(HANDLE input, PINPUT_RECORD records, DWORD count, LPDWORD got);
  BOOL(WINAPI* writeConsoleInputA)
  (HANDLE input, const INPUT_RECORD* records, DWORD count, LPDWORD written);
  BOOL(WINAPI* flushConsoleInputBuffer)(HANDLE input);
  BOOL(WINAPI* getConsoleScreenBufferInfo)(HANDLE output, PCONSOLE_SCREEN_BUFFER_INFO info);
  BOOL(WINAPI* getNumberOfConsoleInputEvents)(HANDLE input, LPDWORD events);
  BOOL(WINAPI* readConsoleOutputA)
  (HANDLE output, PCHAR_INFO cells, COORD size, COORD from, PSMALL_RECT area);
  BOOL(WINAPI* readConsoleOutputAttribute)
  (HANDLE output, LPWORD attributes, DWORD count, COORD from, LPDWORD got);
  BOOL(WINAPI* writeConsoleOutputA)
  (HANDLE output, const CHAR_INFO* cells, COORD size, COORD from, PSMALL_RECT area);
  BOOL(WINAPI* scrollConsoleScreenBufferA)
  (HANDLE output, const SMALL_RECT* moved, const SMALL_RECT* clip, COORD to, const CHAR_INFO* fill);
  BOOL(WINAPI* setConsoleCursorPosition)(HANDLE output, COORD place);
  BOOL(WINAPI* writeConsoleA)
  (HANDLE output, const VOID* bytes, DWORD count, LPDWORD written, LPVOID reserved);
  BOOL(WINAPI* setConsoleCtrlHandler)(PHANDLER_ROUTINE handler, BOOL add);
  HANDLE(WINAPI* createThread)
  (LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE start, LPVOID parameter,
   DWORD flags, LPDWORD id);
  DWORD(WINAPI* waitForSingleObject)(HANDLE object, DWORD milliseconds);
};

// The table in use; starts as the system's own functions.
extern Calls calls;
// The system's own functions, for putting an entry back.
extern const Calls systemCalls;

// The program's error code for a Windows error number.
ErrorCode errorCode(DWORD error);

// Forgets the file that createFile made, whose handle a test has closed
// behind the program's back (for runs driven in-process).
void forgetCreatedFile();

// For the console's control handler, which runs on a thread of its own,
// after it has set breakPending: while a call that may wait without end (a
// read of a pipe or of the console) is being made, cancels it, tried again
// every 10 ms until a cancel reaches it or the call is left (a cancel that
// comes before the call has begun to wait finds nothing to cancel); that
// call then gives kInterrupted (windows_system.cpp). Returns at once when no
// such call is being made.
void breakOffWait();

// Whether the console is being read as a file of lines (SQUISH.CFG read from
// the console): a Ctrl-C then acts as the break, as it does on a terminal.
bool readingConsoleLines();

}  // namespace kavrid::windows
