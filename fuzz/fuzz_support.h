// What the fuzz targets share: a check that aborts with a message, files held
// in memory behind the call table, and a plain model of the line rules that
// the text layer's results are compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavrid::fuzz {

// Aborts (so that libFuzzer keeps the input) when cond is false.
void require(bool cond, const char* what);

// Files held in memory, opened by name through posix::calls. A read gives
// at most the chunk's bytes (setChunk), so that the text layer meets every block boundary.
// Only reading is served; the constructor installs the entries and the
// destructor puts the system's own back.
class MemoryFiles {
 public:
  MemoryFiles();
  ~MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  void set(std::string_view name, std::string_view bytes);
  void setChunk(size_t bytes);
};

// The lines of a file by the line rules, modelled on whole strings: the data
// ends at the first byte 26; a line ends at CR (and one LF right behind it
// is passed over); a line keeps its first 255 bytes.
std::vector<std::string> modelLines(std::string_view bytes);

}  // namespace kavrid::fuzz
