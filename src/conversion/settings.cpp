#include "conversion/settings.h"

#include "text/text_file.h"

namespace kavrid {
// This unit's number in the stop line's location ("at 0001:" and the line).
constexpr StopUnit kStopUnit{0x0001};
namespace {
// The settings file stays open until the process ends.
TextFile settingsFile;

// A file name keeps every byte of its line; the origin text is cut to 100.
constexpr int16_t kWholeLine = BoundedString::capacity;
constexpr int16_t kOriginLength = 100;

// The value behind a key that stands at the very start of the line, up to
// the given length, or nothing when the key does not match.
bool valueBehind(const BoundedString& line, std::string_view key, int16_t length,
                 BoundedString& value) {
  int16_t keyLength = static_cast<int16_t>(key.size());
  if (!equals(substring(line, 1, keyLength), BoundedString(key))) return false;
  value = substring(line, static_cast<int16_t>(keyLength + 1), length);
  return true;
}

}  // namespace

Settings settingsFromLines(const BoundedString& line1, const BoundedString& line2,
                           const BoundedString& line3) {
  Settings s;
  // Without its key, line 1 gives its first 12 characters themselves as the
  // name of SQUISH.CFG, so that a bare short file name works.
  s.squishPath = substring(line1, 1, 12);
  s.squishKeyMatched = equals(s.squishPath, BoundedString("SQUISH_PATH="));
  if (s.squishKeyMatched) s.squishPath = substring(line1, 13, kWholeLine);
  s.msgAreaKeyMatched = valueBehind(line2, "MSGAREA_CTL=", kWholeLine, s.msgAreaPath);
  s.originKeyMatched = valueBehind(line3, "ORIGIN=", kOriginLength, s.origin);
  return s;
}

Settings readSettings(std::string_view fileName) {
  settingsFile.role = "the settings file";
  bindName(settingsFile, fileName);
  openForReading(settingsFile);
  checkIo(kStopUnit);
  bool cut1 = false, cut2 = false;
  BoundedString line1 = readLine(settingsFile, cut1);
  checkIo(kStopUnit);
  BoundedString line2 = readLine(settingsFile, cut2);
  checkIo(kStopUnit);
  BoundedString line3 = readLine(settingsFile);
  checkIo(kStopUnit);
  Settings s = settingsFromLines(line1, line2, line3);
  // A name from a line cut at 255 bytes lacks its end; a bare first line
  // gives its first 12 characters whatever its length.
  s.squishPathCut = cut1 && equals(substring(line1, 1, 12), BoundedString("SQUISH_PATH="));
  s.msgAreaPathCut = cut2 && !s.msgAreaPath.empty();
  return s;
}

const TextFile& theSettingsFile() {
  return settingsFile;
}

}  // namespace kavrid
