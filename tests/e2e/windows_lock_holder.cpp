// Another program that holds a lock on a file, for the tests under Wine: it
// opens the file named by its first argument for reading and writing, as a
// BBS would, takes an exclusive LockFileEx lock on the range that its second
// argument names, writes "held" and a line end to its standard output, and
// keeps the file open and locked until it is ended.
//   past-end   from the file's end to the last offset there is (every byte
//              that could be appended, and any lock far beyond the data)
//   tail       the one byte behind the file's end
#include <windows.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE file = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return 4;
  ULARGE_INTEGER from, length;
  from.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
  const std::string_view range = argv[2];
  if (range == "past-end") {
    length.QuadPart = ~0ULL - from.QuadPart;
  } else if (range == "tail") {
    length.QuadPart = 1;
  } else {
    return 2;
  }
  OVERLAPPED at{};
  at.Offset = from.LowPart;
  at.OffsetHigh = from.HighPart;
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, length.LowPart,
                  length.HighPart, &at))
    return 5;
  std::fputs("held\n", stdout);
  std::fflush(stdout);
  Sleep(INFINITE);
  return 0;
}
