// Counts the system calls that the program makes through posix::calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kavrid::testing {

struct CallCounts {
  uint64_t open = 0;
  uint64_t read = 0;
  uint64_t pread = 0;
  uint64_t write = 0;
  uint64_t ftruncate = 0;
  uint64_t fstat = 0;
  uint64_t close = 0;
  uint64_t unlink = 0;
  size_t largestWrite = 0;  // the most bytes handed to one write

  // Every call but the exit.
  uint64_t total() const {
    return open + read + pread + write + ftruncate + fstat + close + unlink;
  }
  // The calls alone, without largestWrite.
  bool sameCalls(const CallCounts& other) const;
};
std::ostream& operator<<(std::ostream& out, const CallCounts& c);

// While it lives, every entry of posix::calls but the exit counts its calls
// and then passes them on to the entry that was in place before. One counter
// at a time.
class CallCounter {
 public:
  CallCounter();
  ~CallCounter();
  CallCounter(const CallCounter&) = delete;
  CallCounter& operator=(const CallCounter&) = delete;

  const CallCounts& counts() const;
  void reset();
};

}  // namespace kavrid::testing
