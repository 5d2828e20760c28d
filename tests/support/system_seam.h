// What in-process runs take over from the system, one implementation per
// system (posix_seam.cpp, windows_seam.cpp), each through its system's call
// table.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "text/system.h"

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

// The name of a device that takes every write and reads as empty.
const char* deviceName();

// The standard output's handle as the system gives it.
sys::Handle systemStandardOutput();
// Whether the handle is still open in the process.
bool isOpenHandle(sys::Handle handle);

// From now on the size of every write that the system is given for `handle`
// is appended to *sizes, the write made as before.
void recordWriteSizes(sys::Handle handle, std::vector<size_t>* sizes);
// From now on every write is a short one: it writes nothing and tells that
// it wrote half of the bytes it was given.
void makeWritesShort();
// Puts the write back as it was before recordWriteSizes or makeWritesShort.
void giveBackWrites();

}  // namespace kavrid::testing
