// How an answer of interrupt 21h becomes the program's error code. Kept
// apart from the units that call DOS so that the tests of this machine can
// check it.
#pragma once

#include <cstdint>

#include "text/error_codes.h"

namespace kavrid::dos {

// What the run's interrupt handlers noticed during one call of DOS.
struct CallEvents {
  // The critical-error number plus 1 that DOS handed to interrupt 24h; 0
  // when there was none.
  uint8_t criticalError = 0;
  // Whether DOS called interrupt 23h: a Ctrl-C seen inside the call.
  bool interrupted = false;
};

// The program's code for a call of interrupt 21h: 0 for success, DOS's own
// error number in AX as it stands, the device fault kWriteProtected plus the
// critical-error number when one was met (whatever DOS answered after the
// handler had it fail), and kInterrupted after a Ctrl-C.
constexpr ErrorCode callResult(bool carry, uint16_t ax, CallEvents events) {
  if (events.interrupted) return kInterrupted;
  if (events.criticalError != 0)
    return static_cast<ErrorCode>(kWriteProtected + (events.criticalError - 1));
  return carry ? ax : kSuccess;
}

}  // namespace kavrid::dos
