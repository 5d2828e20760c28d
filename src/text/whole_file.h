// A file read through to its last byte, for the words of its lines.
//
// The text files' rules hide whatever stands behind a byte 26; a file that
// other programs append to keeps growing behind such a mark, so this read
// takes every byte: a 26 ends nothing here and stands in its line as a
// blank does. Lines end as every read's do (CR LF, a lone CR, a lone LF),
// and a line is cut at 255 bytes, the rest passed over (still looked at for
// end marks). The file is read to the length it had at the open. Only a
// regular file is read: a device or a FIFO is never
// waited for, and holds nothing. A failure sets ioError as a TextFile's
// does; the caller checks it with checkIo.
#pragma once

#include <cstdint>
#include <string_view>

#include "text/bounded_string.h"
#include "text/system.h"

namespace kavrid {

struct WholeFile {
  WholeFile() = default;
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  const char* role = nullptr;  // what the file is to the program, for the stop's words
  std::string_view name;       // as given, to be kept by the caller while the file is open
  bool nameFits = true;
  sys::Handle handle = sys::kNoHandle;
  int32_t lines = 0;  // lines read so far
  int64_t bytes = 0;  // bytes taken so far: the file's length at its end
  // The file's length at the open: what another program appends while the
  // file is read is not read, so no writer keeps the read going.
  int64_t length = 0;
  int64_t fetched = 0;        // bytes read into the buffer so far
  int64_t firstMark = -1;     // where the first byte 26 stands; -1 while none
  int32_t firstMarkLine = 0;  // the line it stands in
  // The read-ahead, lent by the caller for as long as the file is open.
  unsigned char* buffer = nullptr;
  size_t capacity = 0;
  size_t position = 0;
  size_t count = 0;
};

// Opens the file of a name that is not empty (taken up to a NUL byte; one
// that does not fit fails with 3, as a TextFile's open does), to be read
// through the buffer given. False when the name gives no regular file
// (nothing to read then), and when the open fails (ioError set).
bool openWholeFile(WholeFile& f, std::string_view name, bool nameFits, const char* role,
                   unsigned char* buffer, size_t capacity);
// The next line, a 26 in it as a blank; false at the end of the data and
// when a read fails (ioError set).
bool readWholeLine(WholeFile& f, BoundedString& line);
// Closes an open file.
void closeWholeFile(WholeFile& f);

}  // namespace kavrid
