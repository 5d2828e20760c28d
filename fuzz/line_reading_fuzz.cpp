// Line reading with the end test over arbitrary bytes: the lines that
// readLine gives, with atEnd between them, are those of the line rules,
// however the system cuts the data into reads.
//
// Input: one byte for the most bytes a read gives (1 to 256), then the file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "text/text_file.h"

using namespace kavrid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FileInput input(data, size);
  std::string_view bytes = input.bytes();

  static TextFile f;
  input.openForReading(f);
  fuzz::require(ioError == 0, "open failed");
  std::vector<std::string> model = fuzz::modelLines(bytes);
  size_t n = 0;
  while (!atEnd(f)) {
    fuzz::require(n < model.size(), "more lines than the data holds");
    BoundedString line = readLine(f);
    fuzz::require(line.view() == model[n], "a line differs from the line rules");
    ++n;
  }
  fuzz::require(n == model.size(), "the end came before the last line");
  fuzz::require(readLine(f).empty(), "reading past the end gave a line");
  fuzz::require(ioError == 0, "reading set an error");
  close(f);
  return 0;
}
