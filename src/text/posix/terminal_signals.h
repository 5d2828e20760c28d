// The signals that would end the process while it holds the terminal, and
// the two that a failed write would raise.
//
// The break signals (SIGINT, SIGTERM, SIGHUP) are the terminal device's own
// (posix_console.cpp); this unit handles the rest.
#pragma once

#include <termios.h>

#include <string_view>

namespace kavrid::posix {

// Ignores SIGPIPE and SIGXFSZ for the rest of the process: a write to a pipe
// whose reader is gone then fails with EPIPE, and one at the file-size limit
// with EFBIG, and the run stops with their codes instead of being killed
// with the terminal raw.
void ignoreWriteSignals();

// From now on every signal whose default action ends the process (SIGQUIT,
// SIGSEGV, SIGABRT, SIGUSR1, SIGALRM, the real-time signals and the others)
// first gives the terminal on fd back, then ends the process by that same
// signal, so that its status stays honest: the reset bytes are written and
// the modes are set back, both prepared here beforehand, with nothing in the
// handler but async-signal-safe calls. Signals ignored at the start stay
// ignored. Meant for the terminal's raw mode, which calls it on entering.
void armSignalRestore(int fd, const termios& modes, std::string_view resetBytes);
// Puts the signal handling back as it was before armSignalRestore (and
// armJobControl).
void disarmSignalRestore();

// Holds off, and lets through again, the ending signals that come from
// outside the process (SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGXCPU, the real-time signals, ...), the faults' signals among
// them (SIGSEGV, SIGBUS, SIGABRT, ... sent by another process), not the
// breaks. A signal held off takes effect as soon as it is let through. A
// fault of the program's own is not held off: the kernel delivers it at once
// by its default action.
void holdEndingSignals();
void releaseEndingSignals();

// Job control, while the terminal is armed as above: a stop (SIGTSTP,
// SIGTTIN, SIGTTOU) first gives the terminal back as an ending signal does,
// then stops the process. SIGCONT (after those, and after SIGSTOP, which
// cannot be caught) sets the raw modes again and writes resumeBytes (keypad
// transmit), when the process is in the terminal's foreground, then marks
// the screen to be painted anew and writes a byte to wakeFd (-1: none), so
// that a key wait wakes up for it. Signals ignored at the start stay ignored.
void armJobControl(const termios& raw, std::string_view resumeBytes, int wakeFd);
// Whether the process was resumed since the last call (and the terminal
// holds the raw modes again): the screen is then to be painted anew.
bool takeResumed();

}  // namespace kavrid::posix
