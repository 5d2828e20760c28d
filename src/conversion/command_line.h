// The command line: the program takes no arguments, but answers --help and
// --version as the tools of this system do.
#pragma once

namespace kavrid {

// The exit status of a wrong argument: a usage error.
inline constexpr int kUsageError = 64;

// Handles the arguments before anything else happens: --help and --version
// write their text to the standard output and give 0; any other argument
// gives one line of usage on the standard error and kUsageError. Gives -1
// when there are no arguments and the run goes on. Touches neither the
// terminal nor any file.
int handleArguments(int argc, const char* const* argv);

}  // namespace kavrid
