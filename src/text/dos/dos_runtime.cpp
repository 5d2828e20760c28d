// What a freestanding C++ program needs besides its own code: the memory
// and string functions that the compiler calls, the C++ ABI's few entries
// that statics and virtual destructors refer to, and the 64-bit division
// helpers (the system's libgcc is 32-bit code and does not run in real
// mode). Nothing here allocates: the program has no heap.
#include <cstddef>
#include <cstdint>

#include "text/error_codes.h"
#include "text/stop.h"

extern "C" {

// The string instructions work on DS:SI and ES:DI; ES is DS throughout.
void* memcpy(void* to, const void* from, size_t count) {
  void* d = to;
  asm volatile("rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  if (to <= from || static_cast<const char*>(from) + count <= to) return memcpy(to, from, count);
  // Overlapping with the target above: copied from the end down.
  void* d = static_cast<char*>(to) + count - 1;
  const void* s = static_cast<const char*>(from) + count - 1;
  asm volatile("std\n\trep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* d = to;
  asm volatile("rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* s, int c, size_t count) {
  const auto* p = static_cast<const unsigned char*>(s);
  for (size_t i = 0; i < count; ++i) {
    if (p[i] == static_cast<unsigned char>(c)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// Statics with destructors register them; a program that ends through DOS
// never runs them.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}
void __cxa_pure_virtual() {
  for (;;) {
  }
}

// 64-bit division by shifting and subtracting.
uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
  uint64_t q = 0, r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = r << 1 | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = r;
  return q;
}
uint64_t __udivdi3(uint64_t n, uint64_t d) {
  return __udivmoddi4(n, d, nullptr);
}
uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r;
  __udivmoddi4(n, d, &r);
  return r;
}
int64_t __divdi3(int64_t n, int64_t d) {
  uint64_t un = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  uint64_t ud = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  uint64_t q = __udivmoddi4(un, ud, nullptr);
  return static_cast<int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}
int64_t __moddi3(int64_t n, int64_t d) {
  uint64_t un = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  uint64_t ud = d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
  uint64_t r;
  __udivmoddi4(un, ud, &r);
  return static_cast<int64_t>(n < 0 ? 0 - r : r);
}

}  // extern "C"

// The deleting destructors of classes with virtual destructors name these;
// nothing is ever deleted.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}

// The standard library's headers report a position outside a string view
// through this; the program never gives one, and should it, the run stops
// with the range error 201 at the code behind the call.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  auto behind = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  kavrid::stopRun(kavrid::kRangeError, {0x0000, static_cast<uint16_t>(behind)});
}
}  // namespace std
