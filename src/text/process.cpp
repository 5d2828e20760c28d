/*
 * Passes the program's start and its raw output straight to the system layer, and builds a time
 * stamp from the system's clock piece by piece.
 */
#include "text/process.h"

#include "text/system.h"

namespace kavrid {

void startProcess(int& argc, const char* const*& argv) {
  sys::ignoreWriteSignals();
  sys::systemArguments(argc, argv);
}

ErrorCode writeToStandardOutput(std::string_view bytes) {
  return sys::writeStandardOutput(bytes.data(), bytes.size());
}

ErrorCode writeToStandardError(std::string_view bytes) {
  return sys::writeStandardError(bytes.data(), bytes.size());
}

void addLocalTime(OperatorLine& line) {
  sys::LocalTime t = sys::localTime();
  line.addNumber(t.year).add("-");
  line.addNumber(t.month, 2).add("-");
  line.addNumber(t.day, 2).add("T");
  line.addNumber(t.hour, 2).add(":");
  line.addNumber(t.minute, 2).add(":");
  line.addNumber(t.second, 2);
  if (t.offsetKnown) {
    // The sign goes out first and the offset is then made positive, because division and remainder
    // of a negative number would both be negative: -210 minutes gives "-03:30".
    int offset = t.offsetMinutes;
    line.add(offset < 0 ? "-" : "+");
    if (offset < 0) offset = -offset;
    line.addNumber(offset / 60, 2).add(":");
    line.addNumber(offset % 60, 2);
  }
}

}  // namespace kavrid
