// What each edition of the program chooses for its memory: the systems
// with room to spare read disk files far ahead and keep screens of up to
// 255 by 255 cells; the DOS edition keeps its data and stack in one
// segment of 64 KB and reads a disk file in the 128-byte blocks of its
// transfer buffer.
#pragma once

#include <cstddef>

namespace kavrid::edition {

#if defined(KAVRID_DOS)
inline constexpr size_t kReadAheadSize = 128;
// The largest text mode of the PC's display adapters, 132 by 60.
inline constexpr size_t kMaxScreenCells = 132 * 60;
// The tags that --new-only keeps (about 700 of 12 bytes), and the report's
// lines (about 60; the report keeps the first five lines of a reason and
// counts the rest), each in a store of bytes of its own in the data
// segment.
inline constexpr size_t kTagStoreSize = 12 * 1024;
inline constexpr size_t kReportStoreSize = 4608;
// The report's check of MSGAREA.CTL for tags and numbers given twice looks
// them up among the tags kept (few on DOS).
inline constexpr size_t kCheckSlots = 0;
#else
inline constexpr size_t kReadAheadSize = 64 * 1024;
inline constexpr size_t kMaxScreenCells = 255 * 255;
inline constexpr size_t kTagStoreSize = 4 * 1024 * 1024;
inline constexpr size_t kReportStoreSize = 4 * 1024 * 1024;
// The report's check of MSGAREA.CTL for tags and numbers given twice keeps
// a fingerprint of each in a table of its own (12 bytes a slot, 6 MB), so
// that 100,000 areas take one look each: room for 3/4 of the slots.
inline constexpr size_t kCheckSlots = size_t{1} << 19;
#endif

}  // namespace kavrid::edition
