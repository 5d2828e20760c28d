// What each edition of the program chooses for its memory: the systems
// with room to spare read disk files far ahead, keep screens of up to 255
// by 255 cells and a fixed room for the run's stores; the DOS edition keeps
// its data and stack in one segment of 64 KB, reads a disk file in the
// 128-byte blocks of its transfer buffer and takes the room of its stores
// from DOS.
#pragma once

#include <cstddef>

namespace kavrid::edition {

#if defined(KAVRID_DOS)
inline constexpr size_t kReadAheadSize = 128;
// The largest text mode of the PC's display adapters, 132 by 60.
inline constexpr size_t kMaxScreenCells = 132 * 60;
// The tags that --new-only keeps and the report's lines are in memory taken
// from DOS at run time (store_memory.h), outside the data segment.
#else
inline constexpr size_t kReadAheadSize = 64 * 1024;
inline constexpr size_t kMaxScreenCells = 255 * 255;
// The room of the tags that --new-only keeps and of the report's lines,
// together (store_memory.h): some 540,000 tags of 20 bytes, or 160,000
// report lines of 100 bytes.
inline constexpr size_t kStoreRoomSize = 16 * 1024 * 1024;
#endif

}  // namespace kavrid::edition
