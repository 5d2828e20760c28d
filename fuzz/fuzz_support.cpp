/*
 * Serves files from memory by replacing the open, read, close and fstat entries of the posix call
 * table with functions over two maps, one of names and one of handles. FileInput turns a fuzzer's
 * input into such a file and a read size, and modelLines works out the lines to expect from the
 * same bytes. The maps and the table belong to the whole process, so only one MemoryFiles can be
 * in use at a time.
 */
#include "fuzz_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "text/posix/posix_calls.h"

namespace kavrid::fuzz {

void require(bool cond, const char* what) {
  if (cond) return;
  std::fprintf(stderr, "kavrid fuzz: %s\n", what);
  std::abort();
}

namespace {

constexpr int kFirstHandle = 1000;

struct OpenFile {
  // Points at the value in files, which std::map keeps in place while other names are added.
  const std::string* bytes;
  size_t position;
};

std::map<std::string, std::string> files;
std::map<int, OpenFile> open;
size_t readChunk = SIZE_MAX;
int nextHandle = kFirstHandle;

int memoryOpen(const char* path, int, mode_t) {
  auto it = files.find(path);
  if (it == files.end()) {
    errno = ENOENT;
    return -1;
  }
  open[nextHandle] = {&it->second, 0};
  return nextHandle++;
}

ssize_t memoryRead(int fd, void* buffer, size_t count) {
  auto it = open.find(fd);
  if (it == open.end()) {
    errno = EBADF;
    return -1;
  }
  OpenFile& f = it->second;
  // The least of the three wins: 10 asked for, a chunk of 4 and 3 left give 3. With nothing left n
  // is 0, which a reader takes as the end of the file.
  size_t n = std::min({count, readChunk, f.bytes->size() - f.position});
  std::memcpy(buffer, f.bytes->data() + f.position, n);
  f.position += n;
  return static_cast<ssize_t>(n);
}

int memoryClose(int fd) {
  if (open.erase(fd) == 0) {
    errno = EBADF;
    return -1;
  }
  return 0;
}

int memoryFstat(int fd, struct stat* info) {
  auto it = open.find(fd);
  if (it == open.end()) {
    errno = EBADF;
    return -1;
  }
  *info = {};
  info->st_mode = S_IFREG | 0644;
  info->st_size = static_cast<off_t>(it->second.bytes->size());
  return 0;
}

}  // namespace

MemoryFiles::MemoryFiles() {
  files.clear();
  open.clear();
  nextHandle = kFirstHandle;
  readChunk = SIZE_MAX;
  posix::calls.open = memoryOpen;
  posix::calls.read = memoryRead;
  posix::calls.close = memoryClose;
  posix::calls.fstat = memoryFstat;
}

MemoryFiles::~MemoryFiles() {
  posix::calls = posix::systemCalls;
  files.clear();
  open.clear();
}

void MemoryFiles::set(std::string_view name, std::string_view bytes) {
  files[std::string(name)] = std::string(bytes);
}

void MemoryFiles::setChunk(size_t bytes) {
  // A chunk of 0 would make every read look like the end of the file.
  readChunk = bytes == 0 ? 1 : bytes;
}

FileInput::FileInput(const uint8_t* data, size_t size, std::string_view name)
    : name_(name), bytes_(reinterpret_cast<const char*>(data) + 1, size - 1) {
  files_.setChunk(static_cast<size_t>(data[0]) + 1);
  files_.set(name_, bytes_);
  resetTextLayer();
}

void FileInput::openForReading(TextFile& f) const {
  bindName(f, name_);
  kavrid::openForReading(f);
}

std::vector<std::string> modelLines(std::string_view bytes) {
  // Without a byte 26 find gives npos, and substr then keeps everything.
  std::string_view data = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < data.size()) {
    size_t lineEnd = data.find_first_of("\r\n", at);
    size_t end = lineEnd == std::string_view::npos ? data.size() : lineEnd;
    // A line of 300 bytes keeps 255; at moves on to the line end, so the other 45 are dropped and
    // do not become a line.
    lines.emplace_back(data.substr(at, std::min<size_t>(end - at, 255)));
    at = end;
    if (at < data.size()) {
      // CR LF is one line end; a lone CR and a lone LF are one each.
      bool cr = data[at++] == '\r';
      if (cr && at < data.size() && data[at] == '\n') ++at;
    }
  }
  return lines;
}

}  // namespace kavrid::fuzz
