/*
 * Answers the arguments from fixed texts: a known option alone goes to the standard output with
 * status 0, and everything else falls through to one usage line on the standard error.
 */
#include "conversion/command_line.h"

#include <string_view>

#include "text/system.h"
#include "version.h"

namespace kavrid {

namespace {

constexpr std::string_view kHelp =
    "Usage: kavrid\n"
    "Appends one MsgArea block for every EchoArea line of SQUISH.CFG to MSGAREA.CTL,\n"
    "after two questions on the terminal: the access level of the new areas and\n"
    "the number of the first one. The names of both files and the origin text are\n"
    "read from kavrid.cfg in the current directory. See kavrid(1).\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";
constexpr std::string_view kVersion = "kavrid " KAVRID_VERSION "\n";
constexpr std::string_view kUsageLine = "usage: kavrid [--help | --version]\n";

void out(std::string_view text) {
  sys::writeStandardOutput(text.data(), text.size());
}

void err(std::string_view text) {
  sys::writeStandardError(text.data(), text.size());
}

}  // namespace

int handleArguments(int argc, const char* const* argv) {
  // Covers an argc of 0 as well, so argv[1] is read only when it exists.
  if (argc <= 1) return -1;
  std::string_view first = argv[1];
  if (argc == 2 && first == "--help") {
    out(kHelp);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    out(kVersion);
    return 0;
  }
  // The pieces join into one line, such as: kavrid: unknown argument "-x"; usage: kavrid [--help |
  // --version]. With two arguments the first is not looked at, so "--help --version" gives "too
  // many arguments".
  err("kavrid: ");
  if (argc == 2) {
    err("unknown argument \"");
    err(first);
    err("\"; ");
  } else {
    err("too many arguments; ");
  }
  err(kUsageLine);
  return kUsageError;
}

}  // namespace kavrid
