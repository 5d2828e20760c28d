#include "floor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "text/posix/posix_calls.h"

namespace kavrid::bench {

namespace {

using kavrid::posix::calls;
using kavrid::testing::GeneratedConfig;
using kavrid::testing::kSquishReadSize;

unsigned char readBuffer[kSquishReadSize];
unsigned char tail[128];
// What the writes hand on: the bytes do not matter, only how many.
unsigned char piece[128];

bool openFile(const char* name, int flags, int& fd) {
  fd = calls.open(name, flags | O_CLOEXEC, 0666);
  return fd >= 0;
}

// Hands n bytes on in pieces of 128 and a rest.
bool writePieces(int fd, uint64_t n) {
  while (n > 0) {
    size_t count = n < sizeof piece ? static_cast<size_t>(n) : sizeof piece;
    if (calls.write(fd, piece, count) != static_cast<ssize_t>(count)) return false;
    n -= count;
  }
  return true;
}

// Opens an existing file for appending: the device test, for a locked one
// the lock and the length under it, the read of the last 128 bytes and the
// cut at an end mark among them.
bool openForAppending(const char* name, int& fd, bool locked) {
  if (!openFile(name, O_RDWR | O_APPEND, fd)) return false;
  struct stat info;
  if (calls.fstat(fd, &info) != 0) return false;
  if (locked && (calls.flock(fd, LOCK_EX) != 0 || calls.fstat(fd, &info) != 0)) return false;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    off_t n = info.st_size < 128 ? info.st_size : 128;
    ssize_t got = calls.pread(fd, tail, static_cast<size_t>(n), info.st_size - n);
    if (got < 0) return false;
    if (void* mark = std::memchr(tail, 26, static_cast<size_t>(got))) {
      off_t cut = info.st_size - n + (static_cast<unsigned char*>(mark) - tail);
      if (calls.ftruncate(fd, cut) != 0) return false;
    }
  }
  return true;
}

}  // namespace

bool runFloor(const GeneratedConfig& config) {
  std::memset(piece, 'x', sizeof piece);
  int settings, squish, scratch, msgArea;
  // The settings file: opened, asked whether it is a folder, its three
  // lines read in one piece; SQUISH.CFG opened and asked the same.
  struct stat info;
  if (!openFile("kavrid.cfg", O_RDONLY, settings)) return false;
  if (calls.fstat(settings, &info) != 0) return false;
  if (calls.read(settings, readBuffer, sizeof readBuffer) <= 0) return false;
  if (!openFile("SQUISH.CFG", O_RDONLY, squish)) return false;
  if (calls.fstat(squish, &info) != 0) return false;
  // The scratch file: created (never through a link), checked to be a
  // regular file and locked for the run, kept open by the lock's handle;
  // then told apart from the settings file and SQUISH.CFG.
  int held;
  if (!openFile("temp.kvd", O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, held)) return false;
  if (calls.fstat(held, &info) != 0 || calls.flock(held, LOCK_EX | LOCK_NB) != 0) return false;
  if (calls.fstat(settings, &info) != 0 || calls.fstat(squish, &info) != 0) return false;
  scratch = held;

  uint64_t fetched = 0;   // bytes of SQUISH.CFG read so far
  uint64_t consumed = 0;  // bytes of the lines handled so far
  bool dataEnded = false;
  // The next byte is looked at: read the next piece when it is not there.
  auto peek = [&]() -> bool {
    if (dataEnded || fetched > consumed) return true;
    ssize_t got = calls.read(squish, readBuffer, sizeof readBuffer);
    if (got < 0) return false;
    fetched += static_cast<uint64_t>(got);
    dataEnded = got == 0;
    return true;
  };

  uint64_t pending = 0;  // written to the scratch file since it was opened
  size_t lines = config.lines.size();
  if (!peek()) return false;
  for (size_t i = 0; i < lines; ++i) {
    const auto& line = config.lines[i];
    consumed += line.bytes;
    if (!peek()) return false;  // a line end in the next piece, or the end test
    // The scratch file: re-opened for reading (closed first, handing on
    // what it held) and then for appending.
    if (!writePieces(scratch, pending) || (scratch != held && calls.close(scratch) != 0))
      return false;
    // The re-open for reading is checked to reach the held file.
    if (!openFile("temp.kvd", O_RDONLY | O_NOFOLLOW | O_NONBLOCK, scratch) ||
        calls.fstat(scratch, &info) != 0 || calls.close(scratch) != 0)
      return false;
    if (!openForAppending("temp.kvd", scratch, false)) return false;
    pending = line.scratchBytes + (i + 1 == lines ? 3 : 0);
    // MSGAREA.CTL: opened for appending, the block in pieces, closed.
    if (!openForAppending("MSGAREA.CTL", msgArea, true)) return false;
    if (!writePieces(msgArea, line.blockBytes) || calls.close(msgArea) != 0) return false;
  }
  // The end test at the top of the loop reads once more.
  if (lines > 0 && calls.read(squish, readBuffer, sizeof readBuffer) != 0) return false;
  if (!writePieces(scratch, pending) || (scratch != held && calls.close(scratch) != 0))
    return false;
  if (calls.unlink("temp.kvd") != 0 || calls.close(held) != 0) return false;
  // The settings file and SQUISH.CFG stay open until the process ends; an
  // in-process run closes them outside the count, as the run's harness does.
  ::close(settings);
  ::close(squish);
  return true;
}

}  // namespace kavrid::bench
