// The bytes a terminal sends, made keys: over arbitrary bytes in a UTF-8, an
// ASCII and a KOI8-R terminal, every decoded key takes at least one byte and
// no more than there are, only a terminal that may still send more leaves
// bytes waiting, a character key is a printable code page 866 byte, and the
// glyph of every byte shown on that terminal is typed back as that byte.
//
// Input: one byte for the character set (its value mod 3) and whether the
// terminal is quiet after the bytes (bit 7), then the bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "text/posix/terminal_charset.h"
#include "text/posix/terminal_keys.h"
#include "text/posix/terminfo.h"

using namespace kavrid;
using fuzz::require;

namespace {

struct Terminal {
  explicit Terminal(const char* codeset)
      : charset(codeset), decoder(terminfoKeyStrings(), 127, charset) {}
  CharacterSet charset;
  KeyDecoder decoder;
};

const char* const kCodesets[] = {"UTF-8", "ANSI_X3.4-1968", "KOI8-R"};

Terminal& terminal(size_t which) {
  static std::unique_ptr<Terminal> terminals[3];
  if (!terminals[which]) {
    static bool loaded = [] {
      int fd = ::open("/dev/null", O_RDWR);
      bool ok = terminfo::load("xterm", fd);
      ::close(fd);
      return ok;
    }();
    require(loaded, "the xterm description loads");
    terminals[which] = std::make_unique<Terminal>(kCodesets[which]);
    // Every glyph shown is typed back as its own byte.
    const CharacterSet& cs = terminals[which]->charset;
    require(cs.usable(), "the character set is usable");
    for (int b = 32; b < 256; ++b) {
      if (b == 127 || cs.glyph(static_cast<unsigned char>(b)) == "?") continue;
      CharacterSet::Typed t = cs.fromTerminal(cs.glyph(static_cast<unsigned char>(b)));
      require(t.outcome == CharacterSet::Outcome::Character && t.byte == b &&
                  t.length == cs.glyph(static_cast<unsigned char>(b)).size(),
              "a glyph is typed back as its byte");
    }
  }
  return *terminals[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Terminal& t = terminal(data[0] % 3);
  bool quiet = (data[0] & 0x80) != 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (!in.empty()) {
    KeyDecoder::Decoded d = t.decoder.decode(in, quiet);
    if (d.outcome == KeyDecoder::Outcome::NeedMore) {
      require(!quiet, "a quiet terminal leaves nothing waiting");
      // What follows can only complete it: the rest is decoded once quiet.
      quiet = true;
      continue;
    }
    require(d.length >= 1 && d.length <= in.size(), "a key takes its own bytes");
    unsigned char first = static_cast<unsigned char>(in[0]);
    if (d.outcome == KeyDecoder::Outcome::Key && first >= 32 && first != 127)
      require(d.key.character >= 32, "a character key is printable");
    if (d.outcome == KeyDecoder::Outcome::Key && d.key.character == 0)
      require(d.key.scanCode != 0, "an extended key has its scan code");
    in.remove_prefix(d.length);
  }
  return 0;
}
