#include "text/posix/terminal_keys.h"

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
                       const CharacterSet& charset)
    : keys_(std::move(keys)),
      erase_(erase == 0 ? 127 : erase),
      charset_(charset) {}  // 0: no erase key

KeyDecoder::Decoded KeyDecoder::decode(std::string_view in, bool quiet) const {
  Decoded d;
  if (in.empty()) return d;
  unsigned char first = static_cast<unsigned char>(in[0]);

  if (first == static_cast<unsigned char>(kEsc)) {
    const KeyString* best = nullptr;
    bool longerPossible = false;
    for (const KeyString& k : keys_) {
      if (in.substr(0, k.bytes.size()) == k.bytes) {
        if (best == nullptr || k.bytes.size() > best->bytes.size()) best = &k;
      } else if (k.bytes.size() > in.size() && k.bytes.compare(0, in.size(), in) == 0) {
        longerPossible = true;
      }
    }
    if (longerPossible && !quiet) return d;
    if (best != nullptr) {
      d.outcome = Outcome::Key;
      d.key = best->key;
      d.length = best->bytes.size();
      return d;
    }
    int length = sequenceLength(in);
    if (length == 0 && !quiet) return d;
    if (length != 0 && length != -1) {
      d.outcome = Outcome::Ignored;  // a key this program has no use for
      d.length = static_cast<size_t>(length);
      return d;
    }
    if (in.size() > 1 && (length == -1 || in == "\x1bO")) return decodeAlt(in, quiet);
    if (length == 0 && in.size() > 1) {
      d.outcome = Outcome::Ignored;  // a sequence cut short
      d.length = in.size();
      return d;
    }
    if (in.size() == 1 && !quiet) return d;
    d.outcome = Outcome::Key;  // Esc alone
    d.key = Key{27, 0};
    d.length = 1;
    return d;
  }

  d.outcome = Outcome::Key;
  d.length = 1;
  if (first == erase_ || first == 127 || first == 8) {
    d.key = Key{8, 0};
  } else if (first == 0) {
    d.key = Key{0, 3};  // Ctrl-@, as the PC's Ctrl-2
  } else if (first < 32) {
    d.key = Key{first, 0};
  } else {
    CharacterSet::Typed t = charset_.fromTerminal(in);
    switch (t.outcome) {
      case CharacterSet::Outcome::Character:
        d.key = Key{t.byte, 0};
        d.length = t.length;
        break;
      case CharacterSet::Outcome::Incomplete:
        if (!quiet) return Decoded{};
        d.outcome = Outcome::Ignored;
        d.length = in.size();
        break;
      case CharacterSet::Outcome::NoCp866:
      case CharacterSet::Outcome::Invalid:
        d.outcome = Outcome::Ignored;
        d.length = t.length;
        break;
    }
    // A character that stands for a control byte in code page 866 would act
    // as that control key; only printable bytes count.
    if (d.outcome == Outcome::Key && d.key.character < 32) {
      d.outcome = Outcome::Ignored;
    }
  }
  return d;
}

}  // namespace kavrid

namespace kavrid {

// Esc and a printable key within the Esc wait: the terminal's way of sending
// Alt and that key. It gives 0 and the PC's Alt scan code, or is passed over
// whole when the PC has no Alt code for the key (an Alt and a character
// beyond ASCII included). Esc before a control byte is the Esc key.
KeyDecoder::Decoded KeyDecoder::decodeAlt(std::string_view in, bool quiet) const {
  Decoded d;
  unsigned char second = static_cast<unsigned char>(in[1]);
  if (second < 32 || second == 127) {
    d.outcome = Outcome::Key;
    d.key = Key{27, 0};
    d.length = 1;
    return d;
  }
  if (second < 127) {
    unsigned char scanCode = altScanCode(second);
    d.outcome = scanCode != 0 ? Outcome::Key : Outcome::Ignored;
    d.key = Key{0, scanCode};
    d.length = 2;
    return d;
  }
  CharacterSet::Typed t = charset_.fromTerminal(in.substr(1));
  if (t.outcome == CharacterSet::Outcome::Incomplete && !quiet) return d;
  d.outcome = Outcome::Ignored;
  d.length = t.outcome == CharacterSet::Outcome::Incomplete ? in.size() : 1 + t.length;
  return d;
}

}  // namespace kavrid
