// The rows of the short writes that every system's file side shares, checked
// by the native tests through each system's seam (system_file_test.cpp) and
// by DOSUNIT.EXE in real mode under DOS. A plain constant table: the DOS
// checker is freestanding.
#pragma once

#include "text/error_codes.h"

namespace kavrid::cases {

struct ShortWriteCase {
  const char* name;
  bool device;  // a device, else a disk file
  ErrorCode code;
};

inline constexpr ShortWriteCase kShortWrites[] = {
    // A disk file that takes less than it is given is full.
    {"AShortWriteToADiskFileIs101", false, 101},
    // A device may take less: no fault.
    {"AShortWriteToADeviceIsNotReported", true, 0},
};

}  // namespace kavrid::cases
