// The program's entry: the arguments read, then the run on the system's
// console, or without one when the answers were given.
#pragma once

namespace kavrid {

// Gives the exit status (a run that starts ends the process instead).
int runProgram(int argc, const char* const* argv);

}  // namespace kavrid
