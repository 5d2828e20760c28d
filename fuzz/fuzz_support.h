// What the fuzz targets share: a check that aborts with a message, files held
// in memory behind the call table, the input of a target that reads one
// file, and a plain model of the line rules that the text layer's results
// are compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_file.h"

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

// The input of a target that reads one file: the first byte is the most
// bytes a read gives (1 to 256), the rest is the file, held in memory under
// its name while this lives. The text layer starts afresh.
class FileInput {
 public:
  // size is at least 1.
  FileInput(const uint8_t* data, size_t size, std::string_view name = "in");

  // The file's bytes.
  std::string_view bytes() const { return bytes_; }
  // Binds f to the file and opens it for reading.
  void openForReading(TextFile& f) const;

 private:
  MemoryFiles files_;
  std::string name_;
  std::string_view bytes_;
};

// The lines of a file by the line rules, modelled on whole strings: the data
// ends at the first byte 26; a line ends at CR (and one LF right behind it
// is passed over) or at a lone LF; a line keeps its first 255 bytes.
std::vector<std::string> modelLines(std::string_view bytes);

}  // namespace kavrid::fuzz
