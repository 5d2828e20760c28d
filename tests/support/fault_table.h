// A call table that counts every system call of the POSIX side by kind and
// can make the N-th call of one kind fail with a chosen errno, or make one
// write take fewer bytes than it was given.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/wrapped_calls.h"

namespace kavrid::testing {

struct SystemCall {
  CallKind kind;
  int ordinal;         // 1 for the first call of its kind
  std::string target;  // the file's name (last part of its path)
};

// While one is installed, every call goes through it. Installing replaces
// the entries of posix::calls for the ten kinds; the destructor puts back
// the entries that were in place before. One table (or call counter) at a
// time.
class FaultTable : private CallHook {
 public:
  explicit FaultTable(std::vector<Fault> faults = {});
  FaultTable(const FaultTable&) = delete;
  FaultTable& operator=(const FaultTable&) = delete;

  // The calls made so far, in order (the failed one included).
  const std::vector<SystemCall>& calls() const { return calls_; }
  // How many of the faults were met.
  int faultsHit() const { return hits_; }

  // Runs after every call that succeeded (for snapshots of files).
  std::function<void(const SystemCall&)> afterCall;

 private:
  // Records a call; gives the fault it meets, or nullptr when it goes on.
  const Fault* before(CallKind kind, uint64_t ordinal, int fd, const char* path) override;
  void succeeded(CallKind kind) override;

  std::vector<Fault> faults_;
  std::vector<SystemCall> calls_;
  int hits_ = 0;
  WrappedCalls wrapped_{this};  // last: it is put back before the rest goes
};

}  // namespace kavrid::testing
