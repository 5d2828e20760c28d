/*
 * Logs each system call reported to it with its kind, ordinal and file name, and picks the fault,
 * if one is listed, that the call meets.
 */
#include "support/fault_table.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string_view>
#include <utility>

namespace kavrid::testing {

namespace {

std::string lastPart(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string nameOf(int fd) {
  char link[64];
  char target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  // readlink adds no terminator, so the returned length bounds the name.
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n < 0) return "fd " + std::to_string(fd);
  return lastPart(std::string_view(target, static_cast<size_t>(n)));
}

}  // namespace

FaultTable::FaultTable(std::vector<Fault> faults) : faults_(std::move(faults)) {}

const Fault* FaultTable::before(CallKind kind, uint64_t count, int fd, const char* path) {
  int ordinal = static_cast<int>(count);
  // The name is taken before the call: a close releases the descriptor.
  calls_.push_back({kind, ordinal, path != nullptr ? lastPart(path) : nameOf(fd)});
  // The first match wins: with two faults for the same kind and ordinal, the second is never
  // returned or counted.
  for (const Fault& f : faults_) {
    if (f.kind == kind && f.ordinal == ordinal) {
      ++hits_;
      return &f;
    }
  }
  return nullptr;
}

void FaultTable::succeeded(CallKind) {
  // The last entry is the one before() pushed for this call.
  if (afterCall) afterCall(calls_.back());
}

}  // namespace kavrid::testing
