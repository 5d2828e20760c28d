// One set of wrappers around the file entries of posix::calls: they count
// every call by kind, ask an optional hook whether the call fails, and pass
// the others on to the entry that was in place before. The call counter and
// the fault table are views on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace kavrid::testing {

enum class CallKind { Open, Read, Write, Pread, Ftruncate, Fstat, Close, Unlink, Flock, Fcntl };
inline constexpr int kCallKinds = 10;
const char* callKindName(CallKind kind);

struct CallCounts {
  uint64_t open = 0;
  uint64_t read = 0;
  uint64_t pread = 0;
  uint64_t write = 0;
  uint64_t ftruncate = 0;
  uint64_t fstat = 0;
  uint64_t close = 0;
  uint64_t unlink = 0;
  uint64_t flock = 0;
  uint64_t fcntl = 0;
  size_t largestWrite = 0;  // the most bytes handed to one write

  uint64_t& of(CallKind kind);
  // Every call but the exit.
  uint64_t total() const {
    return open + read + pread + write + ftruncate + fstat + close + unlink + flock + fcntl;
  }
  // The calls alone, without largestWrite.
  bool sameCalls(const CallCounts& other) const;
};
std::ostream& operator<<(std::ostream& out, const CallCounts& c);

struct Fault {
  CallKind kind = CallKind::Open;
  int ordinal = 1;          // the N-th call of its kind
  int errnoValue = 0;       // the call fails with this errno ...
  bool shortWrite = false;  // ... or, for a write, takes half the bytes
};

// Asked about every wrapped call.
class CallHook {
 public:
  virtual ~CallHook() = default;
  // Before the call is passed on (ordinal 1 for the first call of its kind;
  // the file's path, or -1 and its descriptor). A fault given back is the
  // call's result in its stead: it fails with the errno (a close releases
  // the descriptor all the same, as on Linux), or a write takes half.
  virtual const Fault* before(CallKind kind, uint64_t ordinal, int fd, const char* path) = 0;
  // After a call that succeeded.
  virtual void succeeded(CallKind kind) = 0;
};

// While it lives, the ten file entries of posix::calls (all but the exit)
// are the wrappers; the destructor puts back the entries that were in place
// before. One at a time.
class WrappedCalls {
 public:
  explicit WrappedCalls(CallHook* hook = nullptr);
  ~WrappedCalls();
  WrappedCalls(const WrappedCalls&) = delete;
  WrappedCalls& operator=(const WrappedCalls&) = delete;

  const CallCounts& counts() const;
  void resetCounts();
};

}  // namespace kavrid::testing
