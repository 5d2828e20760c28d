// The zips of the DOS and Windows editions (make dos-package, make
// windows-package), as their tests look into them: the names they hold, in
// order, unpacked with the system's unzip, and the rules of their text files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace kavrid::e2e {

// A path in single quotes for the shell.
inline std::string shellQuoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The names of the zip's entries, in their order; empty when unzip fails.
inline std::vector<std::string> zipNames(const std::filesystem::path& zip,
                                         const std::filesystem::path& scratch) {
  std::filesystem::path list = scratch / "names.txt";
  if (std::system(("unzip -Z1 " + shellQuoted(zip) + " > " + shellQuoted(list)).c_str()) != 0)
    return {};
  std::vector<std::string> names;
  std::ifstream in(list);
  for (std::string line; std::getline(in, line);) names.push_back(line);
  return names;
}

// Unpacks the zip into the folder (made when missing); false when unzip fails.
inline bool unpack(const std::filesystem::path& zip, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  return std::system(("unzip -q -o " + shellQuoted(zip) + " -d " + shellQuoted(folder)).c_str()) ==
         0;
}

// Every line ends in CR LF: no lone CR, no lone LF, and the last line too.
inline bool linesEndInCrLf(std::string_view text) {
  if (text.empty() || !text.ends_with("\r\n")) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace kavrid::e2e
