#include "program/program.h"

#include "conversion/run.h"
#include "program/command_line.h"
#include "text/process.h"
#include "text/system_console.h"

namespace kavrid {

int runProgram(int argc, const char* const* argv) {
  Options given;
  // Before anything is written: the help or the version to a pipe whose
  // reader is gone is a failed write (160), as a block there is.
  startProcess(argc, argv);
  if (int status = handleArguments(argc, argv, given); status >= 0) return status;
  if (!given.config.empty()) noteArgumentName(given.config);
  if (!given.reportFile.empty()) noteArgumentName(given.reportFile);
  useOptions(given);
  if (given.answersGiven) return runWithoutConsole(runConversion);
  return runOnSystemConsole(runConversion);
}

}  // namespace kavrid
