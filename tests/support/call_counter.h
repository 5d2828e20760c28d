// Counts the system calls that the program makes through posix::calls.
#pragma once

#include "support/wrapped_calls.h"

namespace kavrid::testing {

// While it lives, every entry of posix::calls but the exit counts its calls
// and then passes them on to the entry that was in place before. One counter
// (or fault table) at a time.
class CallCounter {
 public:
  CallCounter() = default;
  CallCounter(const CallCounter&) = delete;
  CallCounter& operator=(const CallCounter&) = delete;

  const CallCounts& counts() const { return wrapped_.counts(); }
  void reset() { wrapped_.resetCounts(); }

 private:
  WrappedCalls wrapped_;
};

}  // namespace kavrid::testing
