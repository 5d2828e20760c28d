// The command line: the operator's options, read the same way by every
// edition (GNU style: "--first=100" or "--first 100", in any order, each at
// most once, "--" ends the options), and --help and --version.
#pragma once

#include <string_view>

#include "text/bounded_string.h"

namespace kavrid {

// The exit status of a wrong argument: a usage error.
inline constexpr int kUsageError = 64;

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

// Handles the arguments before anything else happens: --help and --version
// write their text to the standard output and give 0; a wrong argument gives
// one line on the standard error and kUsageError. Gives -1 when the run goes
// on with the options read into options. Touches neither the console nor any
// file.
int handleArguments(int argc, const char* const* argv, Options& options);

}  // namespace kavrid
