/*
 * Turns an asynchronously set flag into an ordinary hook call.
 */
#include "text/break.h"

namespace kavrid {

volatile std::sig_atomic_t breakPending = 0;

namespace {

BreakHook breakHook = nullptr;

}  // namespace

void setBreakHook(BreakHook hook) {
  breakHook = hook;
}

void breakCheck() {
  // Without a hook the flag stays set for a later check.
  if (breakPending != 0 && breakHook != nullptr) breakHook();
}

}  // namespace kavrid
