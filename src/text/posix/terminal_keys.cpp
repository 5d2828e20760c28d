#include "text/posix/terminal_keys.h"

#include <algorithm>

#include "text/posix/terminfo.h"

namespace kavrid {

const KeyName kTerminfoKeys[24] = {
    {"kf1", {0, 59}},   {"kf2", {0, 60}},   {"kf3", {0, 61}},   {"kf4", {0, 62}},
    {"kf5", {0, 63}},   {"kf6", {0, 64}},   {"kf7", {0, 65}},   {"kf8", {0, 66}},
    {"kf9", {0, 67}},   {"kf10", {0, 68}},  {"kf11", {0, 133}}, {"kf12", {0, 134}},
    {"kcuu1", {0, 72}}, {"kcud1", {0, 80}}, {"kcub1", {0, 75}}, {"kcuf1", {0, 77}},
    {"khome", {0, 71}}, {"kend", {0, 79}},  {"kpp", {0, 73}},   {"knp", {0, 81}},
    {"kich1", {0, 82}}, {"kdch1", {0, 83}}, {"kcbt", {0, 15}},  // Shift-Tab
    {"kent", {13, 0}},  // the keypad's Enter, which keypad transmit makes a sequence
};

std::vector<KeyString> terminfoKeyStrings() {
  std::vector<KeyString> keys;
  for (const KeyName& k : kTerminfoKeys) {
    const char* bytes = terminfo::string(k.capability);
    // Only escape sequences name extended keys; a key string of one plain
    // byte would hide that byte.
    if (bytes != nullptr && bytes[0] == '\x1b' && bytes[1] != '\0')
      keys.push_back(KeyString{bytes, k.key});
  }
  return keys;
}

namespace {

constexpr char kEsc = '\x1b';

// The length of an escape sequence of the ECMA-48 forms (ESC [ parameters
// final, ESC O final), 0 when it is not complete yet, -1 when the input does
// not start with one.
int sequenceLength(std::string_view in) {
  if (in.size() < 2 || in[0] != kEsc) return in.size() < 2 ? 0 : -1;
  if (in[1] == 'O') {
    if (in.size() < 3) return 0;
    return in[2] >= 0x40 && in[2] <= 0x7E ? 3 : -1;
  }
  if (in[1] != '[') return -1;
  for (size_t i = 2; i < in.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c >= 0x40 && c <= 0x7E) return static_cast<int>(i + 1);
    if (c < 0x20 || c > 0x3F) return -1;
  }
  return 0;
}

// The PC's scan code of Alt and a key, by the key's character (either
// letter case); 0 for a key that has no Alt code on the PC.
unsigned char altScanCode(unsigned char c) {
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm", "1234567890-="};
  constexpr unsigned char kFirst[] = {0x10, 0x1E, 0x2C, 0x78};
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
  for (size_t row = 0; row < std::size(kRows); ++row) {
    size_t at = kRows[row].find(static_cast<char>(c));
    if (at != std::string_view::npos) return static_cast<unsigned char>(kFirst[row] + at);
  }
  return 0;
}

}  // namespace

KeyDecoder::KeyDecoder(std::vector<KeyString> keys, unsigned char erase,
                       const CharacterSet& charset, bool keypadApplication)
    : keys_(std::move(keys)),
      erase_(erase == 0 ? 127 : erase),  // 0: no erase key
      charset_(charset),
      keypadApplication_(keypadApplication) {}

namespace {

using Decoded = KeyDecoder::Decoded;
using Outcome = KeyDecoder::Outcome;

Decoded key(Key k, size_t length) {
  return Decoded{Outcome::Key, k, length};
}
Decoded ignored(size_t length) {
  return Decoded{Outcome::Ignored, Key{}, length};
}
Decoded needMore() {
  return Decoded{};
}
Decoded escKey() {
  return key(Key{27, 0}, 1);
}

// The keypad's keys in application mode, ESC O and these final bytes, and
// the characters that the PC's keypad gives for them (NumLock on).
constexpr std::string_view kKeypadFinals = "Mjklmnopqrstuvwxy";
constexpr std::string_view kKeypadCharacters = "\r*+,-./0123456789";

}  // namespace

Decoded KeyDecoder::decode(std::string_view bytes, bool quiet) const {
  return decode(KeyInput{.bytes = bytes, .piece = bytes.size(), .quiet = quiet});
}

Decoded KeyDecoder::decode(const KeyInput& in) const {
  if (in.bytes.empty()) return needMore();
  if (in.bytes[0] != kEsc) return plainKey(in);
  // Typed ahead, the keys came through the line discipline in whatever
  // pieces it held them: there an Esc is the Esc key.
  if (in.typedAhead) return escKey();
  return escape(in);
}

// The bytes that may make one key with an Esc: the rest of its piece. An
// Esc that ended its piece is joined only by a next piece that goes on as a
// sequence does (with [ or O): a terminal that cut a key's sequence after
// its Esc. Any other next piece is a key of its own after the Esc key.
KeyDecoder::EscapeSpan KeyDecoder::escapeSpan(const KeyInput& in) {
  size_t piece = std::max<size_t>(in.piece, 1);
  if (piece > 1 || in.bytes.size() == 1) {
    return EscapeSpan{.bytes = in.bytes.substr(0, piece),
                      .final = in.quiet || piece < in.bytes.size()};
  }
  char next = in.bytes[1];
  if (next != '[' && next != 'O') return EscapeSpan{.bytes = in.bytes.substr(0, 1), .final = true};
  size_t length = 1 + std::min(in.nextPiece, in.bytes.size() - 1);
  return EscapeSpan{.bytes = in.bytes.substr(0, length),
                    .final = in.quiet || length < in.bytes.size(),
                    .crossesPieces = true};
}

// Esc: a key string of the terminal's description, a keypad key, another
// sequence (passed over), Alt and a key, or the Esc key itself. Each step
// either decides or hands on to the next.
Decoded KeyDecoder::escape(const KeyInput& in) const {
  EscapeSpan s = escapeSpan(in);
  if (s.bytes.size() == 1) return s.final ? escKey() : needMore();
  bool longerPossible = false;
  const KeyString* known = keyString(s, longerPossible);
  if (longerPossible && !s.final) return needMore();
  if (known != nullptr) {
    // In application mode the keypad's sequences are its keys, also where
    // the description gives one of them to a function key as well.
    if (keypadApplication_ && known->bytes.size() == 3) {
      if (Decoded d = keypadKey(s); d.length == 3) return d;
    }
    return key(known->key, known->bytes.size());
  }
  if (Decoded d = keypadKey(s); d.length != 0) return d;
  if (Decoded d = otherSequence(s); d.outcome == Outcome::NeedMore || d.length != 0) return d;
  // What followed an Esc that ended its piece is no key's sequence: it was
  // typed after the Esc key.
  if (s.crossesPieces) return escKey();
  return altKey(s);
}

// The longest key string that the bytes start with; longerPossible tells
// whether the bytes are the start of a longer one.
const KeyString* KeyDecoder::keyString(const EscapeSpan& s, bool& longerPossible) const {
  const KeyString* best = nullptr;
  for (const KeyString& k : keys_) {
    if (s.bytes.substr(0, k.bytes.size()) == k.bytes) {
      if (best == nullptr || k.bytes.size() > best->bytes.size()) best = &k;
    } else if (k.bytes.size() > s.bytes.size() &&
               k.bytes.compare(0, s.bytes.size(), s.bytes) == 0) {
      longerPossible = true;
    }
  }
  return best;
}

// ESC O and a keypad key's final byte (length 0: none). Terminals without a
// key string for them (kent is missing from several descriptions) send them
// all the same once keypad transmit is on.
Decoded KeyDecoder::keypadKey(const EscapeSpan& s) {
  if (s.bytes.size() < 3 || s.bytes[1] != 'O') return ignored(0);
  size_t at = kKeypadFinals.find(s.bytes[2]);
  if (at == std::string_view::npos) return ignored(0);
  return key(Key{static_cast<unsigned char>(kKeypadCharacters[at]), 0}, 3);
}

// A sequence of the ECMA-48 forms that names no key this program knows:
// passed over whole, or, when it can grow no more, as far as it came.
// Length 0: the bytes are no such sequence. ESC O with nothing behind it is
// no sequence but Alt-O.
Decoded KeyDecoder::otherSequence(const EscapeSpan& s) const {
  int length = sequenceLength(s.bytes);
  if (length > 0) return ignored(static_cast<size_t>(length));
  if (length < 0) return ignored(0);
  if (!s.final) return needMore();
  if (s.crossesPieces || s.bytes == "\x1bO") return ignored(0);
  return ignored(s.bytes.size());  // a sequence cut short
}

// Esc and a printable key in one piece: the terminal's way of sending Alt
// and that key. It gives 0 and the PC's Alt scan code, or is passed over
// whole when the PC has no Alt code for the key (an Alt and a character
// beyond ASCII included). Esc before a control byte is the Esc key.
Decoded KeyDecoder::altKey(const EscapeSpan& s) const {
  unsigned char second = static_cast<unsigned char>(s.bytes[1]);
  if (second < 32 || second == 127) return escKey();
  if (second < 127) {
    unsigned char scanCode = altScanCode(second);
    return scanCode != 0 ? key(Key{0, scanCode}, 2) : ignored(2);
  }
  CharacterSet::Typed t = charset_.fromTerminal(s.bytes.substr(1));
  if (t.outcome != CharacterSet::Outcome::Incomplete) return ignored(1 + t.length);
  return s.final ? ignored(s.bytes.size()) : needMore();
}

// A byte that is no Esc: the erase key, a control key, or a character.
Decoded KeyDecoder::plainKey(const KeyInput& in) const {
  unsigned char first = static_cast<unsigned char>(in.bytes[0]);
  if (first == erase_ || first == 127 || first == 8) return key(Key{8, 0}, 1);
  if (first == 0) return key(Key{0, 3}, 1);  // Ctrl-@, as the PC's Ctrl-2
  if (first < 32) return key(Key{first, 0}, 1);
  CharacterSet::Typed t = charset_.fromTerminal(in.bytes);
  switch (t.outcome) {
    case CharacterSet::Outcome::Character:
      // A character that stands for a control byte in code page 866 would
      // act as that control key; only printable bytes count.
      return t.byte < 32 ? ignored(t.length) : key(Key{t.byte, 0}, t.length);
    case CharacterSet::Outcome::Incomplete:
      return in.quiet ? ignored(in.bytes.size()) : needMore();
    case CharacterSet::Outcome::NoCp866:
    case CharacterSet::Outcome::Invalid:
      break;
  }
  return ignored(t.length);
}

}  // namespace kavrid
