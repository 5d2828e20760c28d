// The run driver: the banner, the settings, the two questions, the scan of
// SQUISH.CFG and the ending, in one straight pass.
#pragma once

#include <cstdint>
#include <string_view>

#include "conversion/settings.h"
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

// The operator's options of a run, as the command line gave them (none: the
// dialogue, as without options).
struct Options {
  // --access and --first: the two answers, given instead of typed; the run
  // has no dialogue.
  bool answersGiven = false;
  BoundedString access;         // as code page 866 bytes, as typed on the console
  std::string_view first;       // the number's text, read as the typed answer
  bool firstNext = false;       // --first=next: behind the highest number held
  bool newOnly = false;         // --new-only: no block for a tag already held
  bool dryRun = false;          // --dry-run: the bytes to the standard output
  bool report = false;          // --report: what the run did, on the standard error
  std::string_view reportFile;  // --report=FILE: appended to FILE instead
  bool verbose = false;         // --verbose: every line of the report's reasons
  bool tabs = false;            // --tabs: a tab between the items counts as a blank
  std::string_view config;      // --config: the settings file; empty: kavrid.cfg
  // The arguments as given, for the head of a report kept in a file.
  int argumentCount = 0;
  const char* const* arguments = nullptr;

  // Whether MSGAREA.CTL is read before the scan.
  bool readsControlFile() const { return firstNext || newOnly; }
};

// The options of the next run (none: the dialogue, as without options).
void useOptions(const Options& options);

// The whole run on a started console, or with no console at all when the
// answers were given as options; ends the process through endRun or the
// stop and does not return.
[[noreturn]] void runConversion();

}  // namespace kavrid
