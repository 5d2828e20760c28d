// Keys from a terminal, as the PC keyboard gives them.
//
// The decoder takes the bytes that the terminal sends and makes PC keys of
// them: the key strings of the terminal's description (function keys,
// arrows, Home, End, PgUp, PgDn, Ins, Del) give 0 and the key's scan code;
// Esc and a printable key within the Esc wait is Alt and that key, which
// gives 0 and the PC's Alt scan code (Alt-Q 10h, Alt-A 1Eh, Alt-Z 2Ch,
// Alt-1 78h and the keys beside them), or nothing when the PC has none;
// Shift-Tab gives 0 and 15 and the keypad's Enter gives 13, as on the PC;
// the erase key gives 8; control bytes give themselves (Enter 13, a Ctrl
// letter 1 to 26); a printable character gives its code page 866 byte, and
// one that has none is passed over. Esc alone gives 27, once the terminal has
// sent nothing more for a short while; other escape sequences that name no
// known key are passed over whole.
//
// The key strings come from the terminal's terminfo description, which the
// screen side loads anyway, rather than from a key library such as
// libtermkey: that would be a second library with a second reading of the
// terminal, and its richer keys (modifiers, mouse, Unicode key events) have
// nothing to stand for on the PC keyboard this console gives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/console.h"
#include "text/posix/terminal_charset.h"

namespace kavrid {

struct KeyString {
  std::string bytes;  // what the terminal sends
  Key key;            // the PC key: 0 and a scan code, or a character
};

// The terminfo names of the keys the decoder knows, and their scan codes.
struct KeyName {
  const char* capability;
  Key key;
};
extern const KeyName kTerminfoKeys[24];

// The key strings of the loaded terminal description.
std::vector<KeyString> terminfoKeyStrings();

class KeyDecoder {
 public:
  // erase: the terminal's erase character (its termios VERASE).
  KeyDecoder(std::vector<KeyString> keys, unsigned char erase, const CharacterSet& charset);

  enum class Outcome { Key, Ignored, NeedMore };
  struct Decoded {
    Outcome outcome = Outcome::NeedMore;
    Key key;
    size_t length = 0;  // bytes taken from the input (Key and Ignored)
  };
  // Decodes the first key of the input. quiet: the terminal has sent nothing
  // more for the short wait, so what stands is all there is (NeedMore is then
  // never given for a non-empty input).
  Decoded decode(std::string_view input, bool quiet) const;

 private:
  Decoded decodeAlt(std::string_view input, bool quiet) const;

  std::vector<KeyString> keys_;
  unsigned char erase_;
  const CharacterSet& charset_;
};

}  // namespace kavrid
