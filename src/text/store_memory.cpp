// The room of the run's stores on POSIX and Windows: a fixed region of the
// program's data, left untouched (and so taking no memory) until a store
// writes into it.
#include "text/store_memory.h"

#include <cstring>

namespace kavrid {
namespace {

// The room of the tags that --new-only keeps and of the report's lines,
// together: some 540,000 tags of 20 bytes, or 160,000 report lines of 100
// bytes.
constexpr size_t kStoreRoomSize = 16 * 1024 * 1024;
unsigned char room[kStoreRoomSize];

uint32_t takeRoom() {
  return static_cast<uint32_t>(sizeof room);
}

void readRoom(uint32_t at, void* out, size_t count) {
  std::memcpy(out, room + at, count);
}

void writeRoom(uint32_t at, const void* bytes, size_t count) {
  std::memcpy(room + at, bytes, count);
}

}  // namespace

const StoreMemory systemStoreMemory = {takeRoom, readRoom, writeRoom};
StoreMemory storeMemory = systemStoreMemory;

}  // namespace kavrid
