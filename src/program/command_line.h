// The command line: the operator's options, read the same way by every
// edition (GNU style: "--first=100" or "--first 100", in any order, each at
// most once, "--" ends the options), and --help and --version.
#pragma once

#include <string_view>

#include "conversion/run.h"

namespace kavrid {

// The exit status of a wrong argument: a usage error.
inline constexpr int kUsageError = 64;

// Handles the arguments before anything else happens: --help and --version
// write their text to the standard output and give 0; a wrong argument gives
// one line on the standard error and kUsageError. Gives -1 when the run goes
// on with the options read into options. Touches neither the console nor any
// file.
int handleArguments(int argc, const char* const* argv, Options& options);

}  // namespace kavrid
