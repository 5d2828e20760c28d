// Lines for the operator on the standard error: the usage line and the
// report. Each is put together in a fixed buffer and written whole, with
// the system's line end; the bytes of names and lines are shown with their
// control bytes escaped, never raw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/error_codes.h"

namespace kavrid {

// The line end of the texts for the operator: CR LF on DOS and Windows.
#if defined(KAVRID_DOS) || defined(_WIN32)
inline constexpr std::string_view kTextLineEnd = "\r\n";
#else
inline constexpr std::string_view kTextLineEnd = "\n";
#endif

class OperatorLine {
 public:
  OperatorLine& add(std::string_view text);
  // Every byte below 32, and 127, as \xHH; the others as they are.
  OperatorLine& addEscaped(std::string_view bytes);
  OperatorLine& addNumber(int64_t value);
  std::string_view text() const { return {bytes_, length_}; }
  // Writes the line and its line end to the standard error, and empties it.
  // A failed write is noted (firstFailedWrite).
  void toStandardError();

  // The code of the first write of a line that failed since the last
  // forgetFailedWrites, 0 for none.
  static ErrorCode firstFailedWrite();
  static void forgetFailedWrites();

 private:
  static constexpr size_t kCapacity = 700;
  char bytes_[kCapacity];
  size_t length_ = 0;
};

}  // namespace kavrid
