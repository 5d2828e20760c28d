// Counts the heap use of the benchmark process: every operator new and
// delete goes through the counter (the program's own code allocates only
// through them).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavrid::bench {

struct HeapUse {
  uint64_t allocations = 0;  // operator new calls since the last mark
  size_t peakBytes = 0;      // the most bytes in use at once above the mark
};

// Starts counting anew from what is in use now.
void markHeap();
HeapUse heapSinceMark();

}  // namespace kavrid::bench
