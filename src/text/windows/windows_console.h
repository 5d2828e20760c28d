// The console on the Windows console: the parts that tests look at.
#pragma once

#include <windows.h>

#include "text/console.h"

namespace kavrid::windows {

// The key that a console key event gives, as the PC keyboard would: its
// character byte, or 0 and the key's own scan code for a key without one
// and for a key pressed with Alt. Gives false for events that are no key
// press: a key let go (but for the character of an Alt-keypad number), a
// shift or lock key alone, and the break key, which arrives as a control
// event.
bool keyFromEvent(const KEY_EVENT_RECORD& event, Key& key);

// The console's control handler. Ctrl-Break and the closing of the console
// window set breakPending, wake a key wait and break off a read that waits
// (a pipe, the console as a file); a Ctrl-C that the console
// delivers as a signal is put back into the keyboard as the key 3, so that
// it stays an ordinary key.
BOOL WINAPI onControlEvent(DWORD event);

// Makes the run (conversion) on a thread of its own while the calling thread
// waits for it; when that thread ends without the run having ended the
// process, takes back the block it was appending and ends the run as a
// break, with 255. Never returns.
[[noreturn]] void runGuarded(void (*conversion)());

}  // namespace kavrid::windows
