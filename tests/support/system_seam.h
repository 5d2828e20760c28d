// What in-process runs take over from the system, one implementation per
// system (posix_seam.cpp, windows_seam.cpp), each through its system's call
// table.
#pragma once

#include <functional>
#include <string>

namespace kavrid::testing {

// What the process exit throws while the process is taken over.
struct ProcessExit {
  int status;
};

// From now on the process exit throws ProcessExit, and what goes to the
// standard output is appended to *standardOutput instead, and what goes to
// the standard error to *standardError.
void takeOverProcess(std::string* standardOutput, std::string* standardError);
// Gives the exit and the standard output back, and closes the files that
// were opened since takeOverProcess and are still open (a run leaves the
// settings file and SQUISH.CFG for the process end to close).
void giveBackProcess();

// Makes every erase of a file fail with "access denied", or puts the erase
// back.
void makeEraseFail(bool fail);

// Runs `what` once, at the start of the next wait for a lock that another
// open of the file holds (before the system's blocking lock call, or before
// the first pause between the tries of one): what another run does while
// this one waits, such as appending and letting its lock go.
void atTheNextLockWait(std::function<void()> what);

// The number of this process, for names of temporary directories.
int processId();

}  // namespace kavrid::testing
