#include "conversion/settings.h"

#include "text/text_file.h"

namespace kavrid {

namespace {

// The settings file stays open until the process ends.
TextFile settingsFile;

// The value behind a key that stands at the very start of the line, or
// nothing when the key does not match.
bool valueBehind(const BoundedString& line, std::string_view key, BoundedString& value) {
  int16_t keyLength = static_cast<int16_t>(key.size());
  if (!equals(substring(line, 1, keyLength), BoundedString(key))) return false;
  value = substring(line, static_cast<int16_t>(keyLength + 1), 100);
  return true;
}

}  // namespace

Settings settingsFromLines(const BoundedString& line1, const BoundedString& line2,
                           const BoundedString& line3) {
  Settings s;
  // Without its key, line 1 gives its first 12 characters themselves as the
  // name of SQUISH.CFG, so that a bare short file name works.
  s.squishPath = substring(line1, 1, 12);
  if (equals(s.squishPath, BoundedString("SQUISH_PATH="))) s.squishPath = substring(line1, 13, 100);
  valueBehind(line2, "MSGAREA_CTL=", s.msgAreaPath);
  valueBehind(line3, "ORIGIN=", s.origin);
  return s;
}

Settings readSettings() {
  bindName(settingsFile, kSettingsFileName);
  openForReading(settingsFile);
  checkIo();
  BoundedString line1 = readLine(settingsFile);
  checkIo();
  BoundedString line2 = readLine(settingsFile);
  checkIo();
  BoundedString line3 = readLine(settingsFile);
  checkIo();
  return settingsFromLines(line1, line2, line3);
}

}  // namespace kavrid
