// The break: the flag that the break key (or a signal that ends the run like
// it) sets at any moment, and the check that acts on it.
//
// The lowest unit of the text layer: the text files, the console and each
// system's side look at the flag; the console, which shows "^C" and ends the
// run, sets what the check does.
#pragma once

#include <csignal>

namespace kavrid {

// Set at any moment by the break key; read by every layer, and cleared only
// by what acts on the break.
extern volatile std::sig_atomic_t breakPending;

// What acts on a pending break (set by the console): "^C" is shown and the
// run ends with status 255.
using BreakHook = void (*)();
void setBreakHook(BreakHook hook);

// Acts on a pending break through the hook. Does nothing when no break is
// pending or no hook is set. Runs after every write statement to the console
// and in every key read, between the lines of the scan, and before every read
// of a file, so that a read without end (a file of zeros, a device) cannot
// outlast a break.
void breakCheck();

}  // namespace kavrid
