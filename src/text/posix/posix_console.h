// The console device on a POSIX terminal (see posix_console.cpp), for the
// program's entry and for tests that drive it on a pseudo-terminal.
#pragma once

#include <memory>
#include <string>

#include "text/console.h"

namespace kavrid {

class TerminalDevice : public ConsoleDevice {
 public:
  // Whether the terminal has been found gone (end of input, a failed read or
  // write); output is then dropped and every key wait gives false.
  virtual bool gone() const = 0;
};

// Takes over the terminal on fd (which stays the caller's): loads its
// terminfo description (type nullptr: the one the environment names), sets
// raw mode and keypad transmit and installs the signal handling. codeset is
// the terminal's character set (nullptr: the locale's). Gives nullptr and
// the reason, in one line, when the terminal cannot hold the dialogue; the
// terminal is then left untouched.
std::unique_ptr<TerminalDevice> openTerminalDevice(int fd, const char* type, std::string& problem,
                                                   const char* codeset = nullptr);

}  // namespace kavrid
