// The terminal side of the console: keys decoded from terminfo key strings,
// the PC colours on terminal colours, the screen model painted onto an
// emulated terminal, and the terminal device on a pseudo-terminal with
// failing system calls.
#include "text/posix/posix_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "text/console.h"
#include "text/posix/posix_console_calls.h"
#include "text/posix/terminal_charset.h"
#include "text/posix/terminal_keys.h"
#include "text/posix/terminal_screen.h"
#include "text/posix/terminfo.h"
#include "text/system_console.h"

namespace kavrid {
namespace {

// Loads a terminal type's description (for a terminal on /dev/null: only the
// description matters here).
void loadTerminfo(const char* type) {
  int fd = ::open("/dev/null", O_RDWR);
  ASSERT_TRUE(terminfo::load(type, fd)) << type;
  ::close(fd);
}

char32_t firstCodePoint(const std::string& utf8) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  if (b(0) < 0x80) return b(0);
  if (b(0) < 0xE0) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (b(0) < 0xF0) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// ---- Keys ----------------------------------------------------------------

struct KeyCase {
  std::string bytes;
  bool quiet;
  KeyDecoder::Outcome outcome;
  unsigned char character;
  unsigned char scanCode;
  size_t length;
};
using O = KeyDecoder::Outcome;

class KeysFromXterm : public ::testing::TestWithParam<KeyCase> {};
TEST_P(KeysFromXterm, DecodeAsThePcKeyboardGivesThem) {
  loadTerminfo("xterm");
  CharacterSet charset("UTF-8");
  KeyDecoder decoder(terminfoKeyStrings(), 127, charset);
  const KeyCase& c = GetParam();
  KeyDecoder::Decoded d = decoder.decode(c.bytes, c.quiet);
  EXPECT_EQ(d.outcome, c.outcome);
  if (c.outcome == O::Key) {
    EXPECT_EQ(d.key.character, c.character);
    EXPECT_EQ(d.key.scanCode, c.scanCode);
  }
  if (c.outcome != O::NeedMore) {
    EXPECT_EQ(d.length, c.length);
  }
}
INSTANTIATE_TEST_SUITE_P(
    Table, KeysFromXterm,
    ::testing::Values(
        // Function keys, as the xterm description gives them.
        KeyCase{"\x1bOP", false, O::Key, 0, 59, 3}, KeyCase{"\x1bOQ", false, O::Key, 0, 60, 3},
        KeyCase{"\x1bOR", false, O::Key, 0, 61, 3}, KeyCase{"\x1bOS", false, O::Key, 0, 62, 3},
        KeyCase{"\x1b[15~", false, O::Key, 0, 63, 5}, KeyCase{"\x1b[17~", false, O::Key, 0, 64, 5},
        KeyCase{"\x1b[18~", false, O::Key, 0, 65, 5}, KeyCase{"\x1b[19~", false, O::Key, 0, 66, 5},
        KeyCase{"\x1b[20~", false, O::Key, 0, 67, 5}, KeyCase{"\x1b[21~", false, O::Key, 0, 68, 5},
        KeyCase{"\x1b[23~", false, O::Key, 0, 133, 5},
        KeyCase{"\x1b[24~", false, O::Key, 0, 134, 5},
        // The cursor block.
        KeyCase{"\x1bOA", false, O::Key, 0, 72, 3}, KeyCase{"\x1bOB", false, O::Key, 0, 80, 3},
        KeyCase{"\x1bOD", false, O::Key, 0, 75, 3}, KeyCase{"\x1bOC", false, O::Key, 0, 77, 3},
        KeyCase{"\x1bOH", false, O::Key, 0, 71, 3}, KeyCase{"\x1bOF", false, O::Key, 0, 79, 3},
        KeyCase{"\x1bOM", false, O::Key, 13, 0, 3}, KeyCase{"\x1b[Z", false, O::Key, 0, 15, 3},
        KeyCase{"\x1b[5~", false, O::Key, 0, 73, 4}, KeyCase{"\x1b[6~", false, O::Key, 0, 81, 4},
        KeyCase{"\x1b[2~", false, O::Key, 0, 82, 4}, KeyCase{"\x1b[3~", false, O::Key, 0, 83, 4},
        // A key's sequence followed by more typing takes only its own bytes.
        KeyCase{"\x1bOPab", false, O::Key, 0, 59, 3},
        // Control bytes, Enter and the erase key.
        KeyCase{"\r", false, O::Key, 13, 0, 1}, KeyCase{"\x7f", false, O::Key, 8, 0, 1},
        KeyCase{"\x08", false, O::Key, 8, 0, 1}, KeyCase{"\x01", false, O::Key, 1, 0, 1},
        KeyCase{"\x13", false, O::Key, 19, 0, 1}, KeyCase{"\x1a", false, O::Key, 26, 0, 1},
        KeyCase{"\x1c", false, O::Key, 28, 0, 1},
        // Printable characters: their code page 866 byte, or passed over.
        KeyCase{"a", false, O::Key, 'a', 0, 1}, KeyCase{"~x", false, O::Key, '~', 0, 1},
        KeyCase{"Ж", false, O::Key, 0x86, 0, 2}, KeyCase{"яz", false, O::Key, 0xEF, 0, 2},
        KeyCase{"░", false, O::Key, 0xB0, 0, 3}, KeyCase{"€", false, O::Ignored, 0, 0, 3},
        KeyCase{"☺", false, O::Ignored, 0, 0, 3},  // would be the control byte 1
        KeyCase{"\xd0", false, O::NeedMore, 0, 0, 0}, KeyCase{"\xd0", true, O::Ignored, 0, 0, 1},
        KeyCase{"\xff", false, O::Ignored, 0, 0, 1},
        // Esc: alone only once the terminal is quiet; before a control key
        // it is Esc; unknown sequences are passed over whole.
        KeyCase{"\x1b", false, O::NeedMore, 0, 0, 0}, KeyCase{"\x1b", true, O::Key, 27, 0, 1},
        KeyCase{"\x1bO", false, O::NeedMore, 0, 0, 0},
        KeyCase{"\x1b[1", false, O::NeedMore, 0, 0, 0},
        KeyCase{"\x1b[1", true, O::Ignored, 0, 0, 3}, KeyCase{"\x1b\x1b", false, O::Key, 27, 0, 1},
        KeyCase{"\x1b\x7f", false, O::Key, 27, 0, 1}, KeyCase{"\x1b\r", false, O::Key, 27, 0, 1},
        // Esc and a printable key is Alt and that key: 0 and the PC's Alt
        // scan code, in either letter case; passed over where the PC has none.
        KeyCase{"\x1bx", false, O::Key, 0, 0x2D, 2}, KeyCase{"\x1bXy", false, O::Key, 0, 0x2D, 2},
        KeyCase{"\x1bq", false, O::Key, 0, 0x10, 2}, KeyCase{"\x1bP", false, O::Key, 0, 0x19, 2},
        KeyCase{"\x1b"
                "a",
                false, O::Key, 0, 0x1E, 2},
        KeyCase{"\x1bl", false, O::Key, 0, 0x26, 2}, KeyCase{"\x1bz", false, O::Key, 0, 0x2C, 2},
        KeyCase{"\x1bm", false, O::Key, 0, 0x32, 2},
        KeyCase{"\x1b"
                "1",
                false, O::Key, 0, 0x78, 2},
        KeyCase{"\x1b"
                "9",
                false, O::Key, 0, 0x80, 2},
        KeyCase{"\x1b"
                "0",
                false, O::Key, 0, 0x81, 2},
        KeyCase{"\x1b-", false, O::Key, 0, 0x82, 2}, KeyCase{"\x1b=", false, O::Key, 0, 0x83, 2},
        KeyCase{"\x1bO", true, O::Key, 0, 0x18, 2},  // Alt-O, once nothing follows
        KeyCase{"\x1b!", false, O::Ignored, 0, 0, 2}, KeyCase{"\x1b ", false, O::Ignored, 0, 0, 2},
        KeyCase{"\x1b[", true, O::Ignored, 0, 0, 2}, KeyCase{"\x1bйx", false, O::Ignored, 0, 0, 3},
        KeyCase{"\x1b\xd0", false, O::NeedMore, 0, 0, 0},
        KeyCase{"\x1b[1;5A", false, O::Ignored, 0, 0, 6},
        // The keypad in application mode: what the PC's keypad gives.
        KeyCase{"\x1bOx", false, O::Key, '8', 0, 3}, KeyCase{"\x1bOk", false, O::Key, '+', 0, 3},
        KeyCase{"\x1bOz", false, O::Ignored, 0, 0, 3}));

// How the bytes came tells Alt from a typed Esc: Esc and a key in one piece
// is Alt and the key; an Esc that ended its piece is Esc, unless the next
// piece goes on as a key's sequence; an Esc typed ahead is always Esc.
struct PieceCase {
  const char* name;
  KeyInput input;
  KeyDecoder::Outcome outcome;
  Key key;
  size_t length;
};
void PrintTo(const PieceCase& c, std::ostream* out) {
  *out << c.name;
}
class KeysInPieces : public ::testing::TestWithParam<PieceCase> {};
TEST_P(KeysInPieces, TellAltFromEsc) {
  loadTerminfo("xterm");
  CharacterSet charset("UTF-8");
  KeyDecoder decoder(terminfoKeyStrings(), 127, charset);
  const PieceCase& c = GetParam();
  KeyDecoder::Decoded d = decoder.decode(c.input);
  EXPECT_EQ(d.outcome, c.outcome);
  EXPECT_EQ(d.key.character, c.key.character);
  EXPECT_EQ(d.key.scanCode, c.key.scanCode);
  EXPECT_EQ(d.length, c.length);
}
INSTANTIATE_TEST_SUITE_P(
    Table, KeysInPieces,
    ::testing::Values(
        PieceCase{"AltXInOnePiece", {.bytes = "\x1bx", .piece = 2}, O::Key, {0, 0x2D}, 2},
        PieceCase{"EscThenXInTwoPieces",
                  {.bytes = "\x1bx", .piece = 1, .nextPiece = 1},
                  O::Key,
                  {27, 0},
                  1},
        PieceCase{"EscAloneWaits", {.bytes = "\x1b", .piece = 1}, O::NeedMore, {0, 0}, 0},
        PieceCase{"ASequenceCutAfterItsEsc",
                  {.bytes = "\x1bOA", .piece = 1, .nextPiece = 2},
                  O::Key,
                  {0, 72},
                  3},
        PieceCase{"EscThenOTypedAlone",
                  {.bytes = "\x1bOt", .piece = 1, .nextPiece = 1},
                  O::Key,
                  {27, 0},
                  1},
        PieceCase{"EscThenOAndTheWaitEnded",
                  {.bytes = "\x1bO", .piece = 1, .nextPiece = 1, .quiet = true},
                  O::Key,
                  {27, 0},
                  1},
        PieceCase{"EscTypedAhead",
                  {.bytes = "\x1bReader", .piece = 8, .typedAhead = true},
                  O::Key,
                  {27, 0},
                  1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Keys, TheTerminalsOwnEraseCharacterGivesBackspace) {
  loadTerminfo("xterm");
  CharacterSet charset("UTF-8");
  KeyDecoder decoder(terminfoKeyStrings(), 0x17, charset);  // erase set to Ctrl-W
  EXPECT_EQ(decoder.decode("\x17", false).key.character, 8);
  EXPECT_EQ(decoder.decode("\x7f", false).key.character, 8);
}

TEST(Keys, ASingleByteCharacterSetMapsToo) {
  CharacterSet koi8("KOI8-R");
  CharacterSet::Typed t = koi8.fromTerminal("\xea");  // KOI8-R "Й"
  EXPECT_EQ(t.outcome, CharacterSet::Outcome::Character);
  EXPECT_EQ(t.byte, 0x89);
  EXPECT_EQ(koi8.glyph(0x89), "\xea");
}

// The character sets served by hand and through a converter: a glyph shown
// and a character typed, each way.
struct CharsetCase {
  const char* codeset;
  unsigned char byte;  // a code page 866 byte
  const char* bytes;   // the same character in the terminal's set
};
void PrintTo(const CharsetCase& c, std::ostream* os) {
  *os << c.codeset << " " << static_cast<int>(c.byte);
}
class CharacterSets : public ::testing::TestWithParam<CharsetCase> {};
TEST_P(CharacterSets, ShowAndTakeTheSameCharacter) {
  const CharsetCase& c = GetParam();
  CharacterSet charset(c.codeset);
  ASSERT_TRUE(charset.usable());
  EXPECT_EQ(charset.glyph(c.byte), c.bytes);
  CharacterSet::Typed t = charset.fromTerminal(c.bytes);
  EXPECT_EQ(t.outcome, CharacterSet::Outcome::Character);
  EXPECT_EQ(t.byte, c.byte);
  EXPECT_EQ(t.length, std::string_view(c.bytes).size());
}
INSTANTIATE_TEST_SUITE_P(
    Table, CharacterSets,
    ::testing::Values(CharsetCase{"UTF-8", 0x86, "Ж"}, CharsetCase{"utf8", 0xFF, "\u00A0"},
                      CharsetCase{"UTF-8", 0xF0, "Ё"}, CharsetCase{"ANSI_X3.4-1968", 'z', "z"},
                      CharsetCase{"KOI8-R", 0x89, "\xea"}, CharsetCase{"koi8r", 0xA6, "\xd6"},
                      CharsetCase{"ISO-8859-5", 0x80, "\xb0"}, CharsetCase{"CP866", 0xB0, "\xb0"}));

TEST(CharacterSet, Utf8ByHandRefusesWhatIsNoCharacter) {
  CharacterSet utf8("UTF-8");
  EXPECT_EQ(utf8.fromTerminal("\xc0\x80").outcome, CharacterSet::Outcome::Invalid);  // overlong
  EXPECT_EQ(utf8.fromTerminal("\xed\xa0\x80").outcome, CharacterSet::Outcome::Invalid);
  EXPECT_EQ(utf8.fromTerminal("\xe2\x82").outcome, CharacterSet::Outcome::Incomplete);
  EXPECT_EQ(utf8.fromTerminal("\xe2(").outcome, CharacterSet::Outcome::Invalid);
  EXPECT_EQ(utf8.fromTerminal("\U0001F600").outcome, CharacterSet::Outcome::NoCp866);
  EXPECT_EQ(utf8.fromTerminal("\U0001F600").length, 4u);
}

TEST(CharacterSet, ASetWithoutConverterIsNotUsable) {
  EXPECT_FALSE(CharacterSet("NO-SUCH-SET").usable());
  EXPECT_TRUE(CharacterSet("").usable());  // no name: ASCII
}

struct LocaleNameCase {
  const char* locale;
  const char* codeset;
};
void PrintTo(const LocaleNameCase& c, std::ostream* os) {
  *os << c.locale;
}
class LocaleNames : public ::testing::TestWithParam<LocaleNameCase> {};
TEST_P(LocaleNames, GiveTheCharacterSetAfterTheDot) {
  EXPECT_EQ(codesetOfLocaleName(GetParam().locale), GetParam().codeset);
}
INSTANTIATE_TEST_SUITE_P(Table, LocaleNames,
                         ::testing::Values(LocaleNameCase{"ru_RU.UTF-8", "UTF-8"},
                                           LocaleNameCase{"ru_RU.utf8", "utf8"},
                                           LocaleNameCase{"ru_RU.KOI8-R", "KOI8-R"},
                                           LocaleNameCase{"ru_RU.CP866@cyrillic", "CP866"},
                                           LocaleNameCase{"uk_UA.ISO-8859-5", "ISO-8859-5"},
                                           LocaleNameCase{"ru_RU", "ANSI_X3.4-1968"},
                                           LocaleNameCase{"ru_RU.@euro", "ANSI_X3.4-1968"},
                                           LocaleNameCase{"C", "ANSI_X3.4-1968"}));

// The locale variables as the environment gives them, and back.
class LocaleEnvironment : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(name);
    std::setlocale(LC_CTYPE, "C");
  }
};
TEST_F(LocaleEnvironment, ALocaleNotInstalledGivesTheSetOfItsName) {
  ::setenv("LANG", "ru_XX.KOI8-R", 1);
  EXPECT_EQ(terminalCodeset(), "KOI8-R");
  ::setenv("LC_CTYPE", "ru_XX.UTF-8", 1);
  EXPECT_EQ(terminalCodeset(), "UTF-8");  // LC_CTYPE before LANG
  ::setenv("LC_ALL", "", 1);              // empty: as if unset
  EXPECT_EQ(terminalCodeset(), "UTF-8");
  ::setenv("LC_ALL", "ru_XX.CP866", 1);
  EXPECT_EQ(terminalCodeset(), "CP866");
  ::setenv("LC_ALL", "C.UTF-8", 1);  // installed: the locale's own
  EXPECT_EQ(terminalCodeset(), "UTF-8");
  ::setenv("LC_ALL", "ru_XX", 1);
  EXPECT_EQ(terminalCodeset(), "ANSI_X3.4-1968");
}

// ---- Glyphs ----------------------------------------------------------------

struct GlyphCase {
  unsigned char byte;
  const char* shown;
};
class Glyphs : public ::testing::TestWithParam<GlyphCase> {};
TEST_P(Glyphs, ShowThePcCharacterInUtf8) {
  CharacterSet charset("UTF-8");
  EXPECT_EQ(charset.glyph(GetParam().byte), GetParam().shown);
}
INSTANTIATE_TEST_SUITE_P(Table, Glyphs,
                         ::testing::Values(GlyphCase{0, " "}, GlyphCase{1, "☺"}, GlyphCase{2, "☻"},
                                           GlyphCase{7, "•"}, GlyphCase{10, "◙"},
                                           GlyphCase{13, "♪"}, GlyphCase{16, "►"},
                                           GlyphCase{26, "→"}, GlyphCase{27, "←"},
                                           GlyphCase{31, "▼"}, GlyphCase{'A', "A"},
                                           GlyphCase{127, "⌂"}, GlyphCase{0x80, "А"},
                                           GlyphCase{0xB0, "░"}, GlyphCase{0xC9, "╔"},
                                           GlyphCase{0xF9, "∙"}, GlyphCase{0xFE, "■"}));

TEST(GlyphsInAscii, WhatTheSetLacksIsAQuestionMark) {
  CharacterSet ascii("ANSI_X3.4-1968");
  EXPECT_EQ(ascii.glyph('Z'), "Z");
  EXPECT_EQ(ascii.glyph(0x80), "?");
  EXPECT_EQ(ascii.glyph(1), "?");
}

// ---- Colours ---------------------------------------------------------------

struct PenCase {
  unsigned char attribute;
  int colours;
  Pen pen;
};
class Colours : public ::testing::TestWithParam<PenCase> {};
TEST_P(Colours, MapPcAttributesOntoTheTerminal) {
  EXPECT_EQ(penFor(GetParam().attribute, GetParam().colours), GetParam().pen);
}
INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(
        // PC 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey.
        PenCase{0x01, 256, {4, -1, false, false}}, PenCase{0x02, 256, {2, -1, false, false}},
        PenCase{0x03, 256, {6, -1, false, false}}, PenCase{0x04, 256, {1, -1, false, false}},
        PenCase{0x05, 256, {5, -1, false, false}}, PenCase{0x06, 256, {3, -1, false, false}},
        PenCase{0x07, 256, {7, -1, false, false}}, PenCase{0x00, 256, {0, -1, false, false}},
        // The bright half: the terminal's bright colours, or bold on 8.
        PenCase{0x0A, 256, {10, -1, false, false}}, PenCase{0x0B, 16, {14, -1, false, false}},
        PenCase{0x08, 16, {8, -1, false, false}}, PenCase{0x0F, 256, {15, -1, false, false}},
        PenCase{0x0A, 8, {2, -1, true, false}}, PenCase{0x0E, 8, {3, -1, true, false}},
        PenCase{0x09, 8, {4, -1, true, false}},
        // Backgrounds: 0 is the terminal's own; bit 7 blinks.
        PenCase{0x1F, 256, {15, 4, false, false}}, PenCase{0x47, 8, {7, 1, false, false}},
        PenCase{0x60, 16, {0, 3, false, false}}, PenCase{0x8E, 8, {3, -1, true, true}},
        PenCase{0xF0, 256, {0, 7, false, true}},
        // Without colours only bold and blink remain.
        PenCase{0x1A, -1, {-1, -1, true, false}}, PenCase{0x82, -1, {-1, -1, false, true}}));

// ---- The painter on an emulated terminal -----------------------------------

// Random screens painted one after the other onto libvterm: after every
// paint the emulator shows the model exactly.
class Painter : public ::testing::TestWithParam<const char*> {};
TEST_P(Painter, MakesTheTerminalShowTheModel) {
  loadTerminfo(GetParam());
  TerminalCapabilities caps = TerminalCapabilities::fromTerminfo();
  CharacterSet charset("UTF-8");
  ScreenPainter painter(caps, charset);
  constexpr int kColumns = 12, kRows = 5;
  VTerm* vt = vterm_new(kRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);

  ScreenModel m;
  m.columns = kColumns;
  m.rows = kRows;
  m.cells.assign(kColumns * kRows, Cell{' ', 0x07});
  std::mt19937 random(20240601);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const unsigned char attributes[] = {0x07, 0x0A, 0x0B, 0x02, 0x03, 0x1F, 0x8C, 0x70, 0x4E};
  size_t bytesForScrolls = 0, scrolls = 0;
  for (int step = 0; step < 400; ++step) {
    int what = pick(10);
    if (what < 6) {
      for (int n = pick(kColumns * 2) + 1; n > 0; --n) {
        m.at(pick(kColumns) + 1, pick(kRows) + 1) =
            Cell{static_cast<unsigned char>(pick(256)), attributes[pick(9)]};
      }
    } else if (what < 8) {
      int count = what == 7 ? kRows + 1 : pick(3) + 1;  // sometimes the whole screen
      unsigned char fill = attributes[pick(9)];
      for (int i = 0; i < count; ++i) {
        std::copy(m.cells.begin() + kColumns, m.cells.end(), m.cells.begin());
        std::fill(m.cells.end() - kColumns, m.cells.end(), Cell{' ', fill});
        ++m.scrolled;
      }
    } else if (what == 8) {
      std::fill(m.cells.begin(), m.cells.end(), Cell{' ', 0x07});
    }
    m.cursorColumn = pick(kColumns) + 1;
    m.cursorRow = pick(kRows) + 1;
    std::string out;
    painter.paint(m, out);
    vterm_input_write(vt, out.data(), out.size());
    if (what == 6) {
      bytesForScrolls += out.size();
      ++scrolls;
    }

    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(vs, VTermPos{r - 1, c - 1}, &cell);
        const Cell& want = m.at(c, r);
        char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        Pen pen = penFor(want.attribute, caps.colours);
        int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : cell.bg.indexed.idx;
        SCOPED_TRACE(::testing::Message()
                     << GetParam() << " step " << step << " row " << r << " column " << c);
        ASSERT_EQ(shown, firstCodePoint(charset.glyph(want.character)));
        ASSERT_EQ(bg, pen.background);
        if (want.character == ' ' || want.character == 0) continue;  // a blank shows no pen
        int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : cell.fg.indexed.idx;
        ASSERT_EQ(fg, pen.foreground);
        ASSERT_EQ(cell.attrs.bold != 0, pen.bold);
        ASSERT_EQ(cell.attrs.blink != 0, pen.blink);
      }
    }
    VTermPos cursor{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    ASSERT_EQ(cursor.row + 1, m.cursorRow) << "step " << step;
    ASSERT_EQ(cursor.col + 1, m.cursorColumn) << "step " << step;
  }
  // A scroll of a row or three costs far less than drawing the screen anew.
  ASSERT_GT(scrolls, 0u);
  EXPECT_LT(bytesForScrolls / scrolls, static_cast<size_t>(kColumns * kRows));
  vterm_free(vt);
}
INSTANTIATE_TEST_SUITE_P(Terminals, Painter,
                         ::testing::Values("xterm-256color", "xterm", "linux", "screen"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = p.param;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// On a window of more rows than the model (a window larger than the 255 rows
// the console uses), the terminal's scroll at the model's bottom row would
// only move the cursor down: the scrolled rows are drawn anew.
TEST(PainterOutput, OnATallerWindowScrolledRowsAreDrawnAnew) {
  loadTerminfo("xterm-256color");
  TerminalCapabilities caps = TerminalCapabilities::fromTerminfo();
  CharacterSet charset("UTF-8");
  ScreenPainter painter(caps, charset);
  constexpr int kColumns = 6, kRows = 3, kWindowRows = 5;
  painter.setWindowRows(kWindowRows);
  VTerm* vt = vterm_new(kWindowRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  ScreenModel m;
  m.columns = kColumns;
  m.rows = kRows;
  m.cells.assign(kColumns * kRows, Cell{' ', 0x07});
  for (int r = 1; r <= kRows; ++r) m.at(1, r) = Cell{static_cast<unsigned char>('a' + r - 1), 0x07};
  std::string out;
  painter.paint(m, out);
  std::copy(m.cells.begin() + kColumns, m.cells.end(), m.cells.begin());
  std::fill(m.cells.end() - kColumns, m.cells.end(), Cell{' ', 0x07});
  m.at(1, kRows) = Cell{'d', 0x07};
  ++m.scrolled;
  painter.paint(m, out);
  vterm_input_write(vt, out.data(), out.size());
  std::string shown;
  for (int r = 1; r <= kWindowRows; ++r) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs, VTermPos{r - 1, 0}, &cell);
    shown += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
  }
  EXPECT_EQ(shown, "bcd  ");
  vterm_free(vt);
}

TEST(PainterOutput, UsesTheTerminalsScrollAndNoAlternateScreen) {
  loadTerminfo("xterm-256color");
  TerminalCapabilities caps = TerminalCapabilities::fromTerminfo();
  CharacterSet charset("UTF-8");
  ScreenPainter painter(caps, charset);
  ScreenModel m;
  m.columns = 10;
  m.rows = 3;
  m.cells.assign(30, Cell{' ', 0x07});
  std::string out;
  painter.paint(m, out);
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
  m.at(1, 3) = Cell{'x', 0x0A};
  painter.paint(m, out);
  // One row up: the old bottom row moves up by the terminal's own scroll.
  std::copy(m.cells.begin() + 10, m.cells.end(), m.cells.begin());
  std::fill(m.cells.end() - 10, m.cells.end(), Cell{' ', 0x0A});
  ++m.scrolled;
  out.clear();
  painter.paint(m, out);
  EXPECT_NE(out.find('\n'), std::string::npos) << "no scroll in the output";
  EXPECT_EQ(out.find('x'), std::string::npos) << "the scrolled row was drawn again";
}

// ---- The device on a pseudo-terminal, with failing system calls -------------

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 10;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    ::tcgetattr(slave_, &before_);
    breakPending = 0;
  }
  void TearDown() override {
    device_.reset();
    posix::terminalCalls = posix::systemTerminalCalls;
    breakPending = 0;
    ::close(slave_);
    ::close(master_);
  }
  void open() {
    std::string problem;
    device_ = openTerminalDevice(slave_, "xterm-256color", problem);
    ASSERT_NE(device_, nullptr) << problem;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string drain() {
    std::string out;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    while (::poll(&p, 1, 100) > 0) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  ScreenModel model() {
    ScreenModel m;
    m.columns = 40;
    m.rows = 10;
    m.cells.assign(400, Cell{'#', 0x0A});
    return m;
  }

  int master_ = -1, slave_ = -1;
  termios before_{};
  std::unique_ptr<TerminalDevice> device_;
};

TEST_F(Device, SetsRawModeAndGivesTheTerminalBack) {
  open();
  termios raw{};
  ::tcgetattr(slave_, &raw);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_NE(raw.c_lflag & NOFLSH, 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VINTR], before_.c_cc[VINTR]);
  int columns = 0, rows = 0;
  device_->screenSize(columns, rows);
  EXPECT_EQ(columns, 40);
  EXPECT_EQ(rows, 10);
  EXPECT_EQ(drain(), "\x1b[?1h\x1b=");  // keypad transmit
  // Signals that would end the process give the terminal back first.
  struct sigaction quit {};
  ::sigaction(SIGQUIT, nullptr, &quit);
  EXPECT_NE(quit.sa_handler, SIG_DFL);
  device_->finish();
  ::sigaction(SIGQUIT, nullptr, &quit);
  EXPECT_EQ(quit.sa_handler, SIG_DFL);  // and their handling is given back
  termios after{};
  ::tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
  EXPECT_EQ(0, std::memcmp(after.c_cc, before_.c_cc, sizeof after.c_cc));
  EXPECT_EQ(drain(), "\x1b(B\x1b[m\x1b[?1l\x1b>");
}

TEST_F(Device, EscAloneIsTheEscKeyAfterTheWait) {
  open();
  type("\x1b");
  Key key;
  ASSERT_TRUE(device_->waitKey(key));
  EXPECT_EQ(key.character, 27);
  type("\x1b[21~x");
  ASSERT_TRUE(device_->waitKey(key));
  EXPECT_EQ(key.character, 0);
  EXPECT_EQ(key.scanCode, 68);
  ASSERT_TRUE(device_->waitKey(key));
  EXPECT_EQ(key.character, 'x');
}

// Of the bytes read, only as many as waited in the input queue when raw mode
// was entered are typed ahead: their LF is Enter, a later LF is Ctrl-J.
TEST_F(Device, OnlyTheLfTypedAheadIsEnter) {
  posix::terminalCalls.inputWaiting = [](int, int* count) {
    *count = 2;
    return 0;
  };
  open();
  type("a\nb\n");
  const unsigned char expected[] = {'a', 13, 'b', 10};
  for (unsigned char e : expected) {
    Key key;
    ASSERT_TRUE(device_->waitKey(key));
    EXPECT_EQ(key.character, e);
  }
}

TEST_F(Device, ABreakDuringTheKeyWaitBreaksItOff) {
  open();
  posix::terminalCalls.poll = [](pollfd*, nfds_t, int) -> int {
    breakPending = 1;  // the signal came while waiting
    errno = EINTR;
    return -1;
  };
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
  EXPECT_FALSE(device_->gone());
}

TEST_F(Device, ATerminationSignalDuringTheWaitBreaksItOff) {
  open();
  // From another thread, so the signal may land on either: the wait wakes
  // through the pipe all the same.
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(::getpid(), SIGTERM);
  });
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
  sender.join();
  EXPECT_EQ(breakPending, 1);
  device_->finish();
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // the handling is given back
}

TEST_F(Device, AStalledTerminalGetsALastWhileOnceTheRunIsEnding) {
  open();
  posix::terminalCalls.write = [](int, const void*, size_t) -> ssize_t {
    errno = EAGAIN;
    return -1;
  };
  posix::terminalCalls.poll = [](pollfd*, nfds_t, int milliseconds) -> int {
    EXPECT_GE(milliseconds, 0);  // never an endless wait
    return 0;
  };
  breakPending = 1;
  ScreenModel m = model();
  device_->show(m);
  EXPECT_TRUE(device_->gone());
}

TEST_F(Device, ABreakBeforeTheWaitIsNotMissed) {
  open();
  breakPending = 1;
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
}

struct GoneCase {
  const char* name;
  ssize_t (*read)(int, void*, size_t);
};
class TerminalGone : public Device, public ::testing::WithParamInterface<GoneCase> {};
TEST_P(TerminalGone, EndsTheKeyWaitForGood) {
  open();
  posix::terminalCalls.read = GetParam().read;
  type("a");
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
  EXPECT_TRUE(device_->gone());
  EXPECT_FALSE(device_->waitKey(key));  // at once, without spinning on the terminal
}
INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalGone,
    ::testing::Values(GoneCase{"EndOfInput", [](int, void*, size_t) -> ssize_t { return 0; }},
                      GoneCase{"InputError",
                               [](int, void*, size_t) -> ssize_t {
                                 errno = EIO;
                                 return -1;
                               }}),
    [](const ::testing::TestParamInfo<GoneCase>& p) { return std::string(p.param.name); });

TEST_F(Device, AFailedWriteDropsTheOutputWithoutHanging) {
  open();
  drain();
  static int writes;
  writes = 0;
  posix::terminalCalls.write = [](int, const void*, size_t) -> ssize_t {
    ++writes;
    errno = EIO;
    return -1;
  };
  ScreenModel m = model();
  device_->show(m);
  EXPECT_TRUE(device_->gone());
  device_->show(m);
  device_->bell();
  EXPECT_EQ(writes, 1);
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
}

TEST_F(Device, AStalledTerminalIsGivenUpOnABreak) {
  open();
  posix::terminalCalls.write = [](int, const void*, size_t) -> ssize_t {
    errno = EAGAIN;
    return -1;
  };
  posix::terminalCalls.poll = [](pollfd*, nfds_t, int) -> int {
    breakPending = 1;
    errno = EINTR;
    return -1;
  };
  ScreenModel m = model();
  device_->show(m);  // returns: the break gives the terminal up
  EXPECT_TRUE(device_->gone());
}

TEST_F(Device, ModesThatCannotBeSetAreReported) {
  posix::terminalCalls.tcsetattr = [](int, int, const termios*) -> int {
    errno = EIO;
    return -1;
  };
  std::string problem;
  EXPECT_EQ(openTerminalDevice(slave_, "xterm-256color", problem), nullptr);
  EXPECT_FALSE(problem.empty());
}

TEST_F(Device, ATerminalThatCannotPlaceItsCursorIsRefused) {
  std::string problem;
  EXPECT_EQ(openTerminalDevice(slave_, "dumb", problem), nullptr);
  EXPECT_NE(problem.find("cursor"), std::string::npos) << problem;
  EXPECT_EQ(openTerminalDevice(slave_, "no-such-terminal-type", problem), nullptr);
  EXPECT_NE(problem.find("TERM"), std::string::npos) << problem;
}

TEST_F(Device, ACharacterSetWithoutConverterIsRefusedBeforeTheTerminalIsTouched) {
  std::string problem;
  EXPECT_EQ(openTerminalDevice(slave_, "xterm-256color", problem, "NO-SUCH-SET"), nullptr);
  EXPECT_NE(problem.find("NO-SUCH-SET"), std::string::npos) << problem;
  termios now{};
  ::tcgetattr(slave_, &now);
  EXPECT_EQ(now.c_lflag, before_.c_lflag);
  EXPECT_EQ(now.c_iflag, before_.c_iflag);
  EXPECT_EQ(drain(), "");
}

TEST_F(Device, ANonTerminalIsRefused) {
  int fd = ::open("/dev/null", O_RDWR);
  std::string problem;
  EXPECT_EQ(openTerminalDevice(fd, "xterm", problem), nullptr);
  EXPECT_FALSE(problem.empty());
  ::close(fd);
}

TEST(SystemConsole, WithoutATerminalSaysSoInOneLineAndGives1) {
  static std::string written;
  static int writtenTo;
  written.clear();
  writtenTo = -1;
  posix::terminalCalls.open = [](const char*, int) -> int {
    errno = ENXIO;  // no controlling terminal
    return -1;
  };
  posix::terminalCalls.write = [](int fd, const void* bytes, size_t count) -> ssize_t {
    writtenTo = fd;
    written.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
  };
  static bool ran;
  ran = false;
  int status = runOnSystemConsole([] { ran = true; });
  posix::terminalCalls = posix::systemTerminalCalls;
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(writtenTo, STDERR_FILENO);
  EXPECT_TRUE(written.starts_with("kavrid: ")) << written;
  EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
}

}  // namespace
}  // namespace kavrid
