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

namespace {
// Two digits, with a leading zero.
OperatorLine& twoDigits(OperatorLine& line, int value) {
  if (value < 10) line.add("0");
  return line.addNumber(value);
}
}  // namespace

void addLocalTime(OperatorLine& line) {
  sys::LocalTime t = sys::localTime();
  line.addNumber(t.year).add("-");
  twoDigits(line, t.month).add("-");
  twoDigits(line, t.day).add("T");
  twoDigits(line, t.hour).add(":");
  twoDigits(line, t.minute).add(":");
  twoDigits(line, t.second);
  if (t.offsetKnown) {
    int offset = t.offsetMinutes;
    line.add(offset < 0 ? "-" : "+");
    if (offset < 0) offset = -offset;
    twoDigits(line, offset / 60).add(":");
    twoDigits(line, offset % 60);
  }
}

}  // namespace kavrid
