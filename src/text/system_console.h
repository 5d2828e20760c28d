// Starting the program on the system's own console.
#pragma once

namespace kavrid {

// Starts the console on the terminal the program was started in and runs
// the conversion on it. Without a terminal it writes one line to the
// standard error and gives the status 1.
int runOnSystemConsole(void (*conversion)());

}  // namespace kavrid
