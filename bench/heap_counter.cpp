/*
 * Replaces the global operator new and delete with versions that keep running totals around malloc
 * and free. Sizes are what malloc_usable_size reports, so release takes off what allocate added.
 * markHeap sets the baseline, and heapSinceMark reads the call count and the peak above that
 * baseline.
 */
#include "heap_counter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace kavrid::bench {

namespace {

// The benchmark is single-threaded; plain counters do.
uint64_t allocations = 0;
size_t inUse = 0;
size_t markInUse = 0;
size_t peak = 0;

void* allocate(size_t n) {
  // A request for 0 bytes still needs a non-null pointer of its own, so it asks for 1.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  ++allocations;
  inUse += malloc_usable_size(p);
  if (inUse > peak) peak = inUse;
  return p;
}

void release(void* p) {
  if (p == nullptr) return;
  inUse -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void markHeap() {
  allocations = 0;
  markInUse = inUse;
  // The peak starts at the present use and only rises until the next mark, so the unsigned
  // difference in heapSinceMark cannot wrap.
  peak = inUse;
}

HeapUse heapSinceMark() {
  return {allocations, peak - markInUse};
}

}  // namespace kavrid::bench

void* operator new(size_t n) {
  return kavrid::bench::allocate(n);
}
void* operator new[](size_t n) {
  return kavrid::bench::allocate(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return kavrid::bench::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return kavrid::bench::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  kavrid::bench::release(p);
}
void operator delete[](void* p) noexcept {
  kavrid::bench::release(p);
}
void operator delete(void* p, size_t) noexcept {
  kavrid::bench::release(p);
}
void operator delete[](void* p, size_t) noexcept {
  kavrid::bench::release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  kavrid::bench::release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  kavrid::bench::release(p);
}
