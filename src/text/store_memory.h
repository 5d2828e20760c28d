// The memory of the run's stores (the tags that --new-only keeps and the
// report's lines): one room of bytes, reached by its offsets. The POSIX and
// Windows editions keep it in the program's data, of a fixed size; the DOS
// edition takes it from DOS's free memory (int 21h 48h) when a store first
// needs it, the largest block DOS has, and reaches it through far segments.
// Every access goes through the table storeMemory, so that a test can give
// the stores a room of its own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrid {

struct StoreMemory {
  // The room's size in bytes. The first call takes it (on DOS: asks DOS
  // for its largest block); every later call gives the same size.
  uint32_t (*take)();
  // Copies count bytes from the room at the offset, or into it; the bytes
  // lie inside the size that take gave.
  void (*read)(uint32_t at, void* out, size_t count);
  void (*write)(uint32_t at, const void* bytes, size_t count);
};

// The table in use; starts as the edition's own memory.
extern StoreMemory storeMemory;
extern const StoreMemory systemStoreMemory;

// How the room's size is told in the words of a stop for want of memory:
// the words before the number of bytes and those after it.
#if defined(KAVRID_DOS)
inline constexpr std::string_view kRoomBefore = "DOS had ";
inline constexpr std::string_view kRoomAfter = " bytes free";
#else
inline constexpr std::string_view kRoomBefore = "the store holds ";
inline constexpr std::string_view kRoomAfter = " bytes";
#endif

}  // namespace kavrid
