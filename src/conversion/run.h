// The run driver: the banner, the settings, the two questions, the scan of
// SQUISH.CFG and the ending, in one straight pass.
#pragma once

#include <cstdint>

#include "conversion/settings.h"
#include "program/command_line.h"
#include "text/bounded_string.h"
#include "text/cp866.h"
#include "version.h"

namespace kavrid {

struct RunState {
  Settings settings;
  BoundedString access;
  int16_t areaNumber = 0;  // the number of the most recent block
  int16_t linesRead = 0;
  BoundedString line;
};

inline constexpr std::string_view kScratchFileName = "temp.kvd";

// The screen texts, as code page 866 bytes.
inline constexpr auto kTitle = cp866(u8"·∙■Zelmorin■∙· Version " KAVRID_VERSION);
inline constexpr std::string_view kCredit = "rebuilt for today's systems by the kavrid crew";
inline constexpr auto kDownload = cp866(u8" Эту программу всегда можно скачать в интернете:");
inline constexpr std::string_view kWebAddress = "kavrid.example.org/files";
inline constexpr auto kAppending = cp866(u8"Дописываем к MSGAREA.CTL информацию из SQUISH.CFG...");
inline constexpr auto kAccessPrompt = cp866(u8"Минимальный уровень доступа для чтения эх: ");
inline constexpr auto kNumberPrompt = cp866(u8"С какого номера будем нумеровать эхи?: ");
inline constexpr std::string_view kClosingPrompt = "Press any key to continue";

// A line with a ";" anywhere, or whose first 8 characters are not
// "EchoArea", becomes empty; any other line is kept as it is.
BoundedString filterLine(const BoundedString& line);

// The scratch file's closing line: the character of the last line at the
// position linesRead + 1, or a blank when the line is shorter.
char closingCharacter(const BoundedString& line, int16_t linesRead);

// The options of the next run (none: the dialogue, as without options).
void useOptions(const Options& options);

// The whole run on a started console, or with no console at all when the
// answers were given as options; ends the process through endRun or the
// stop and does not return.
[[noreturn]] void runConversion();

}  // namespace kavrid
