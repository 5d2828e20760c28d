// The room of the run's stores on DOS: the largest block of DOS's free
// memory, taken with int 21h 48h when a store first needs it (a run without
// --new-only and --report asks DOS for none), and kept to the process's
// end, when DOS gives it back with the rest of the program's memory. The
// executable's header asks for exactly the program's own memory, so that
// the rest stays free for this block.
//
// The block begins at a paragraph; the byte at an offset lies in the
// segment of the block's start plus the offset's paragraphs, at the
// offset's last four bits, so that an access of up to 64 KB less 16 bytes
// never crosses its segment's end, wherever in the block it lies.
#include "text/dos/dos_calls.h"
#include "text/store_memory.h"

namespace kavrid {
namespace {

bool taken = false;
uint16_t blockSegment = 0;
uint32_t blockSize = 0;

uint32_t takeBlock() {
  if (taken) return blockSize;
  taken = true;
  // No DOS has 1 MB free: the first call gives the largest block's size.
  uint16_t segment = 0, largest = 0;
  int code = dos::calls.allocate(0xFFFF, segment, largest);
  if (code == kNotEnoughMemory && largest > 0)
    code = dos::calls.allocate(largest, segment, largest);
  if (code != 0) return 0;
  blockSegment = segment;
  blockSize = uint32_t{largest} * 16;
  return blockSize;
}

uint16_t segmentOf(uint32_t at) {
  return static_cast<uint16_t>(blockSegment + (at >> 4));
}

void readBlock(uint32_t at, void* out, size_t count) {
  const uint16_t segment = segmentOf(at);
  const auto offset = static_cast<uint16_t>(at & 15);
  auto* bytes = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i)
    bytes[i] = dos::peek<uint8_t>(segment, static_cast<uint16_t>(offset + i));
}

void writeBlock(uint32_t at, const void* in, size_t count) {
  const uint16_t segment = segmentOf(at);
  const auto offset = static_cast<uint16_t>(at & 15);
  const auto* bytes = static_cast<const uint8_t*>(in);
  for (size_t i = 0; i < count; ++i)
    dos::poke<uint8_t>(segment, static_cast<uint16_t>(offset + i), bytes[i]);
}

}  // namespace

namespace dos {
void forgetStoreBlock() {
  taken = false;
  blockSegment = 0;
  blockSize = 0;
}
}  // namespace dos

const StoreMemory systemStoreMemory = {takeBlock, readBlock, writeBlock};
StoreMemory storeMemory = systemStoreMemory;

}  // namespace kavrid
