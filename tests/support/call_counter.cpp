/*
 * Counts system calls by swapping entries of posix::calls for functions that bump a tally and then
 * forward to the table saved beforehand. The saved table and the tally are shared by the whole
 * file because the replacements are plain functions with no object to reach. Construction installs
 * them and destruction restores the saved table, so counts cover just the time between.
 */
#include "support/call_counter.h"

#include <cstdlib>

#include "text/posix_calls.h"

namespace kavrid::testing {

namespace {

posix::Calls passed;
CallCounts counted;
bool active = false;

int countedOpen(const char* path, int flags, mode_t mode) {
  ++counted.open;
  return passed.open(path, flags, mode);
}
ssize_t countedRead(int fd, void* buffer, size_t count) {
  ++counted.read;
  return passed.read(fd, buffer, count);
}
ssize_t countedPread(int fd, void* buffer, size_t count, off_t offset) {
  ++counted.pread;
  return passed.pread(fd, buffer, count, offset);
}
ssize_t countedWrite(int fd, const void* buffer, size_t count) {
  ++counted.write;
  // Tracks the size asked for, not the bytes taken: requests of 5, 128 and 40 leave 128.
  if (count > counted.largestWrite) counted.largestWrite = count;
  return passed.write(fd, buffer, count);
}
int countedFtruncate(int fd, off_t length) {
  ++counted.ftruncate;
  return passed.ftruncate(fd, length);
}
int countedFstat(int fd, struct stat* info) {
  ++counted.fstat;
  return passed.fstat(fd, info);
}
int countedClose(int fd) {
  ++counted.close;
  return passed.close(fd);
}
int countedUnlink(const char* path) {
  ++counted.unlink;
  return passed.unlink(path);
}

}  // namespace

// Leaves largestWrite out, so runs that differ just in write sizes still compare equal.
bool CallCounts::sameCalls(const CallCounts& o) const {
  return open == o.open && read == o.read && pread == o.pread && write == o.write &&
         ftruncate == o.ftruncate && fstat == o.fstat && close == o.close && unlink == o.unlink;
}

std::ostream& operator<<(std::ostream& out, const CallCounts& c) {
  return out << "open " << c.open << ", read " << c.read << ", pread " << c.pread << ", write "
             << c.write << ", ftruncate " << c.ftruncate << ", fstat " << c.fstat << ", close "
             << c.close << ", unlink " << c.unlink << " (total " << c.total() << ")";
}

CallCounter::CallCounter() {
  if (active) std::abort();  // one counter at a time
  active = true;
  // Must come before the replacements below; saved afterwards, countedOpen would forward to itself
  // without end.
  passed = posix::calls;
  counted = {};
  posix::calls.open = countedOpen;
  posix::calls.read = countedRead;
  posix::calls.pread = countedPread;
  posix::calls.write = countedWrite;
  posix::calls.ftruncate = countedFtruncate;
  posix::calls.fstat = countedFstat;
  posix::calls.close = countedClose;
  posix::calls.unlink = countedUnlink;
}

CallCounter::~CallCounter() {
  // The constructor leaves exit alone, so an exit entry set during the counter's life survives the
  // restore.
  posix::Calls exitInPlace = posix::calls;
  posix::calls = passed;
  posix::calls.exit = exitInPlace.exit;
  active = false;
}

const CallCounts& CallCounter::counts() const {
  return counted;
}

void CallCounter::reset() {
  counted = {};
}

}  // namespace kavrid::testing
