// The settings file over arbitrary bytes: readSettings takes the first three
// lines by the line rules (missing ones empty), and its values keep to their
// limits.
//
// Input: one byte for the most bytes a read gives (1 to 256), then the file.
#include <cstdint>
#include <string>

#include "conversion/settings.h"
#include "fuzz_support.h"
#include "text/text_file.h"

using namespace kavrid;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::FileInput input(data, size, kSettingsFileName);
  std::string_view bytes = input.bytes();

  Settings s = readSettings();
  fuzz::require(ioError == 0, "reading the settings set an error");
  auto lines = fuzz::modelLines(bytes);
  lines.resize(3);
  Settings expected =
      settingsFromLines(BoundedString(lines[0]), BoundedString(lines[1]), BoundedString(lines[2]));
  fuzz::require(s.squishPath == expected.squishPath, "squishPath is not from line 1");
  fuzz::require(s.msgAreaPath == expected.msgAreaPath, "msgAreaPath is not from line 2");
  fuzz::require(s.origin == expected.origin, "origin is not from line 3");
  fuzz::require(s.origin.length() <= 100, "origin is longer than 100");
  // A file name is the whole text behind its key at the very start of its
  // line; it is marked as cut only when it came from a line longer than 255.
  std::string_view line2 = lines[1];
  if (!s.msgAreaPath.empty()) {
    fuzz::require(line2.substr(0, 12) == "MSGAREA_CTL=" && line2.substr(12) == s.msgAreaPath.view(),
                  "msgAreaPath is not the text behind its key");
  }
  fuzz::require(!s.msgAreaPathCut || line2.size() == 255, "msgAreaPath is cut but its line is not");
  fuzz::require(!s.squishPathCut || lines[0].size() == 255,
                "squishPath is cut but its line is not");
  return 0;
}
