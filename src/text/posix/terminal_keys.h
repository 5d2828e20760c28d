// Keys from a terminal, as the PC keyboard gives them.
//
// The decoder takes the bytes that the terminal sends and makes PC keys of
// them: the key strings of the terminal's description (function keys,
// arrows, Home, End, PgUp, PgDn, Ins, Del) give 0 and the key's scan code;
// Esc and a printable key in one piece (one read of the terminal) is Alt and
// that key, which gives 0 and the PC's Alt scan code (Alt-Q 10h, Alt-A 1Eh,
// Alt-Z 2Ch, Alt-1 78h and the keys beside them), or nothing when the PC has
// none; a person's Esc and next key come in two pieces and are Esc and that
// key, and an Esc typed ahead (before the program took the terminal) is
// always Esc; Shift-Tab gives 0 and 15; the keypad in its application mode
// (ESC O and a letter, the same in every terminal of the VT100 line) gives
// what the PC's keypad gives with NumLock on: Enter 13, the digits, + - * /
// and . as characters;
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

// What waits from the terminal, for the decoder: the bytes, and how they
// came. A read of the terminal gives one piece: what the terminal sent at
// once (a key's sequence, Alt and a key, a paste). A person's Esc and the
// next key come in two.
struct KeyInput {
  std::string_view bytes;   // the first key at the start
  size_t piece = 0;         // of these, the bytes that came in one piece with the first
  size_t nextPiece = 0;     // the length of the piece after that one, 0 when none came yet
  bool typedAhead = false;  // the first byte was typed before the program took the terminal
  bool quiet = false;       // the terminal has sent nothing more for the Esc wait
};

class KeyDecoder {
 public:
  // erase: the terminal's erase character (its termios VERASE).
  // keypadApplication: the program has put the keypad in its application
  // mode (keypad transmit); a sequence that is a keypad key's there and also
  // a key string of the description (vt100's kf5 to kf10 are ESC O t u v l w
  // x, the keypad's 4 5 6 , 7 8) is then the keypad key.
  KeyDecoder(std::vector<KeyString> keys, unsigned char erase, const CharacterSet& charset,
             bool keypadApplication = false);

  enum class Outcome { Key, Ignored, NeedMore };
  struct Decoded {
    Outcome outcome = Outcome::NeedMore;
    Key key;
    size_t length = 0;  // bytes taken from the input (Key and Ignored)
  };
  // Decodes the first key of the input (NeedMore is never given for a
  // non-empty input that is quiet).
  Decoded decode(const KeyInput& input) const;
  // The same for input that came in one piece, not typed ahead.
  Decoded decode(std::string_view bytes, bool quiet) const;

 private:
  // The bytes that an Esc may start a key with, and what is known of them.
  struct EscapeSpan {
    std::string_view bytes;
    bool final = false;          // nothing more can join them
    bool crossesPieces = false;  // an Esc that ended its piece, and the next piece
  };
  static EscapeSpan escapeSpan(const KeyInput& in);
  Decoded escape(const KeyInput& in) const;
  const KeyString* keyString(const EscapeSpan& s, bool& longerPossible) const;
  static Decoded keypadKey(const EscapeSpan& s);
  Decoded otherSequence(const EscapeSpan& s) const;
  Decoded altKey(const EscapeSpan& s) const;
  Decoded plainKey(const KeyInput& in) const;

  std::vector<KeyString> keys_;
  unsigned char erase_;
  const CharacterSet& charset_;
  bool keypadApplication_;
};

}  // namespace kavrid
