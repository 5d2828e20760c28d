/*
 * Puts the line end behind the laid-out text, for one write.
 */
#include "text/operator_line.h"

#include "text/system.h"

namespace kavrid {

void OperatorLine::toStandardError() {
  std::string_view line = text();
  char* end = bytes_ + line.size();
  // Fits because of the reserve: with CR LF, text() gives at most 698 of 700 bytes.
  for (char c : kTextLineEnd) *end++ = c;
  sys::writeStandardError(bytes_, line.size() + kTextLineEnd.size());
  clear();
}

}  // namespace kavrid
