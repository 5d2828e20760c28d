// A call table that counts every system call of the POSIX side by kind and
// can make the N-th call of one kind fail with a chosen errno, or make one
// write take fewer bytes than it was given.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kavrid::testing {

enum class CallKind { Open, Read, Write, Pread, Ftruncate, Fstat, Close, Unlink };
inline constexpr int kCallKinds = 8;
const char* callKindName(CallKind kind);

struct SystemCall {
  CallKind kind;
  int ordinal;         // 1 for the first call of its kind
  std::string target;  // the file's name (last part of its path)
};

struct Fault {
  CallKind kind = CallKind::Open;
  int ordinal = 1;          // the N-th call of its kind
  int errnoValue = 0;       // the call fails with this errno ...
  bool shortWrite = false;  // ... or, for a write, takes half the bytes
};

// While one is installed, every call goes through it. Installing replaces
// the entries of posix::calls for the eight kinds; the destructor puts the
// system's own functions back.
class FaultTable {
 public:
  explicit FaultTable(std::vector<Fault> faults = {});
  ~FaultTable();
  FaultTable(const FaultTable&) = delete;
  FaultTable& operator=(const FaultTable&) = delete;

  // The calls made so far, in order (the failed one included).
  const std::vector<SystemCall>& calls() const { return calls_; }
  // How many of the faults were met.
  int faultsHit() const { return hits_; }

  // Runs after every call that succeeded (for snapshots of files).
  std::function<void(const SystemCall&)> afterCall;

  // For the wrappers.
  static FaultTable* active;
  // Records a call; gives the fault it meets, or nullptr when it goes on.
  const Fault* next(CallKind kind, int fd, const char* path);
  void done() {
    if (afterCall) afterCall(calls_.back());
  }

 private:
  std::vector<Fault> faults_;
  int counts_[kCallKinds] = {};
  std::vector<SystemCall> calls_;
  int hits_ = 0;
};

}  // namespace kavrid::testing
