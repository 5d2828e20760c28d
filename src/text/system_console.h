// Starting the program on the system's own console.
#pragma once

namespace kavrid {

// The exit status of a run that cannot start: no terminal (or console) to
// hold the dialogue on, or standard streams that cannot be held.
inline constexpr int kNotStarted = 1;

// Starts the console on the terminal the program was started in and runs
// the conversion on it. Without a terminal it writes one line to the
// standard error and gives kNotStarted.
int runOnSystemConsole(void (*conversion)());

// Runs the conversion with no console at all (the answers were given as
// options): no terminal is needed, nothing is shown and no key is waited
// for. A break (Ctrl-C, or a signal that ends a run like it) ends the run
// with the status kInterrupted between two lines, as in the dialogue.
int runWithoutConsole(void (*conversion)());

}  // namespace kavrid
