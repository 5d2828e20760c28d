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

#include "support/table_rows.h"
#include "text/console.h"
#include "text/posix/posix_console_calls.h"
#include "text/posix/terminal_charset.h"
#include "text/posix/terminal_keys.h"
#include "text/posix/terminal_screen.h"
#include "text/posix/terminfo.h"
#include "text/system_console.h"
#include "text/utf8.h"

namespace kavrid {
namespace {

using testing::ByName;
using testing::printRow;

// Loads a terminal type's description (for a terminal on /dev/null: only the
// description matters here).
void loadTerminfo(const char* type) {
  // terminfoKeyStrings() and TerminalCapabilities::fromTerminfo() take no terminal as an argument;
  // they rely on the description loaded here, so a test calls this before either of them.
  int fd = ::open("/dev/null", O_RDWR);
  // An ASSERT needs a function that returns void and leaves only that function: after a failure
  // here the calling test still runs on.
  ASSERT_TRUE(terminfo::load(type, fd)) << type;
  ::close(fd);
}

// The outcome is not looked at, so the bytes must hold a whole character. The caller passes a
// glyph of the UTF-8 set, which does.
char32_t firstCodePoint(const std::string& bytes) {
  return utf8::decode(bytes).code;
}

// ---- Keys ----------------------------------------------------------------

using O = KeyDecoder::Outcome;
// The defaults let a row name only what matters to it. KeypadEight, for instance, leaves out the
// outcome and so expects a Key.
struct KeyCase {
  const char* name;
  std::string bytes;
  bool quiet = false;  // the terminal has sent nothing more
  O outcome = O::Key;
  // A key carries either a character or a scan code, as on the PC: F1 is character 0 with scan
  // code 59, the letter a is 'a' with scan code 0.
  unsigned char character = 0;
  unsigned char scanCode = 0;
  size_t length = 0;  // the bytes taken
};
void PrintTo(const KeyCase& c, std::ostream* os) {
  // Indexed by the numeric value of the outcome, so the order has to follow the enumerators of
  // KeyDecoder::Outcome.
  static const char* const kOutcomes[] = {"key", "ignored", "need more"};
  printRow(os, c.name)("bytes", c.bytes)("quiet", c.quiet)("outcome",
                                                           kOutcomes[static_cast<int>(c.outcome)])(
      "character", static_cast<int>(c.character))("scanCode", static_cast<int>(c.scanCode))(
      "length", c.length);
}

class KeysFromXterm : public ::testing::TestWithParam<KeyCase> {};
TEST_P(KeysFromXterm, DecodeAsThePcKeyboardGivesThem) {
  loadTerminfo("xterm");
  CharacterSet charset("UTF-8");
  // 127 is the terminal's erase character, the DEL byte, which the row EraseKeyIsBackspace expects
  // back as 8.
  KeyDecoder decoder(terminfoKeyStrings(), 127, charset);
  const KeyCase& c = GetParam();
  KeyDecoder::Decoded d = decoder.decode(c.bytes, c.quiet);
  EXPECT_EQ(d.outcome, c.outcome);
  // The key is compared only when there is one; an ignored sequence is judged by its length alone.
  if (c.outcome == O::Key) {
    EXPECT_EQ(d.key.character, c.character);
    EXPECT_EQ(d.key.scanCode, c.scanCode);
  }
  // With NeedMore nothing has been taken yet, so those rows give no length and none is checked.
  if (c.outcome != O::NeedMore) {
    EXPECT_EQ(d.length, c.length);
  }
}
// The length is what the caller drops from its input, so it must cover the whole sequence and
// nothing after it: "\x1bOPab" takes 3 of its 5 bytes and leaves "ab". Passed-over input follows
// the same rule: Ctrl-Up takes all 6 bytes, and Alt with a Cyrillic letter takes 1 + 2 = 3, or its
// tail would appear as typing. The quiet flag settles a beginning that could still grow: "\x1b"
// alone waits, and becomes the Esc key once nothing more comes.
INSTANTIATE_TEST_SUITE_P(
    Table, KeysFromXterm,
    ::testing::Values(
        // Function keys, as the xterm description gives them.
        KeyCase{.name = "F1", .bytes = "\x1bOP", .outcome = O::Key, .scanCode = 59, .length = 3},
        KeyCase{.name = "F2", .bytes = "\x1bOQ", .outcome = O::Key, .scanCode = 60, .length = 3},
        KeyCase{.name = "F3", .bytes = "\x1bOR", .outcome = O::Key, .scanCode = 61, .length = 3},
        KeyCase{.name = "F4", .bytes = "\x1bOS", .outcome = O::Key, .scanCode = 62, .length = 3},
        KeyCase{.name = "F5", .bytes = "\x1b[15~", .outcome = O::Key, .scanCode = 63, .length = 5},
        KeyCase{.name = "F6", .bytes = "\x1b[17~", .outcome = O::Key, .scanCode = 64, .length = 5},
        KeyCase{.name = "F7", .bytes = "\x1b[18~", .outcome = O::Key, .scanCode = 65, .length = 5},
        KeyCase{.name = "F8", .bytes = "\x1b[19~", .outcome = O::Key, .scanCode = 66, .length = 5},
        KeyCase{.name = "F9", .bytes = "\x1b[20~", .outcome = O::Key, .scanCode = 67, .length = 5},
        KeyCase{.name = "F10", .bytes = "\x1b[21~", .outcome = O::Key, .scanCode = 68, .length = 5},
        KeyCase{
            .name = "F11", .bytes = "\x1b[23~", .outcome = O::Key, .scanCode = 133, .length = 5},
        KeyCase{
            .name = "F12", .bytes = "\x1b[24~", .outcome = O::Key, .scanCode = 134, .length = 5},
        // The cursor block.
        KeyCase{.name = "Up", .bytes = "\x1bOA", .outcome = O::Key, .scanCode = 72, .length = 3},
        KeyCase{.name = "Down", .bytes = "\x1bOB", .outcome = O::Key, .scanCode = 80, .length = 3},
        KeyCase{.name = "Left", .bytes = "\x1bOD", .outcome = O::Key, .scanCode = 75, .length = 3},
        KeyCase{.name = "Right", .bytes = "\x1bOC", .outcome = O::Key, .scanCode = 77, .length = 3},
        KeyCase{.name = "Home", .bytes = "\x1bOH", .outcome = O::Key, .scanCode = 71, .length = 3},
        KeyCase{.name = "End", .bytes = "\x1bOF", .outcome = O::Key, .scanCode = 79, .length = 3},
        KeyCase{.name = "KeypadEnter",
                .bytes = "\x1bOM",
                .outcome = O::Key,
                .character = 13,
                .length = 3},
        KeyCase{
            .name = "ShiftTab", .bytes = "\x1b[Z", .outcome = O::Key, .scanCode = 15, .length = 3},
        KeyCase{
            .name = "PageUp", .bytes = "\x1b[5~", .outcome = O::Key, .scanCode = 73, .length = 4},
        KeyCase{
            .name = "PageDown", .bytes = "\x1b[6~", .outcome = O::Key, .scanCode = 81, .length = 4},
        KeyCase{
            .name = "Insert", .bytes = "\x1b[2~", .outcome = O::Key, .scanCode = 82, .length = 4},
        KeyCase{
            .name = "Delete", .bytes = "\x1b[3~", .outcome = O::Key, .scanCode = 83, .length = 4},
        // A key's sequence followed by more typing takes only its own bytes.
        KeyCase{.name = "F1FollowedByMoreTyping",
                .bytes = "\x1bOPab",
                .outcome = O::Key,
                .scanCode = 59,
                .length = 3},
        // Control bytes, Enter and the erase key.
        KeyCase{.name = "Enter", .bytes = "\r", .outcome = O::Key, .character = 13, .length = 1},
        KeyCase{.name = "EraseKeyIsBackspace",
                .bytes = "\x7f",
                .outcome = O::Key,
                .character = 8,
                .length = 1},
        KeyCase{.name = "CtrlHIsBackspace",
                .bytes = "\x08",
                .outcome = O::Key,
                .character = 8,
                .length = 1},
        KeyCase{.name = "CtrlA", .bytes = "\x01", .outcome = O::Key, .character = 1, .length = 1},
        KeyCase{.name = "CtrlS", .bytes = "\x13", .outcome = O::Key, .character = 19, .length = 1},
        KeyCase{.name = "CtrlZ", .bytes = "\x1a", .outcome = O::Key, .character = 26, .length = 1},
        KeyCase{.name = "CtrlBackslash",
                .bytes = "\x1c",
                .outcome = O::Key,
                .character = 28,
                .length = 1},
        // Printable characters: their code page 866 byte, or passed over.
        KeyCase{.name = "Letter", .bytes = "a", .outcome = O::Key, .character = 'a', .length = 1},
        KeyCase{.name = "TildeFollowedByMore",
                .bytes = "~x",
                .outcome = O::Key,
                .character = '~',
                .length = 1},
        KeyCase{
            .name = "CyrillicZhe", .bytes = "Ж", .outcome = O::Key, .character = 0x86, .length = 2},
        KeyCase{.name = "CyrillicYaFollowedByMore",
                .bytes = "яz",
                .outcome = O::Key,
                .character = 0xEF,
                .length = 2},
        KeyCase{
            .name = "LightShade", .bytes = "░", .outcome = O::Key, .character = 0xB0, .length = 3},
        KeyCase{.name = "EuroSignIsPassedOver", .bytes = "€", .outcome = O::Ignored, .length = 3},
        // would be the control byte 1
        KeyCase{.name = "SmileyIsPassedOver", .bytes = "☺", .outcome = O::Ignored, .length = 3},
        KeyCase{.name = "HalfACharacterWaits", .bytes = "\xd0", .outcome = O::NeedMore},
        KeyCase{.name = "HalfACharacterOnAQuietTerminalIsPassedOver",
                .bytes = "\xd0",
                .quiet = true,
                .outcome = O::Ignored,
                .length = 1},
        KeyCase{
            .name = "InvalidByteIsPassedOver", .bytes = "\xff", .outcome = O::Ignored, .length = 1},
        // Esc: alone only once the terminal is quiet; before a control key
        // it is Esc; unknown sequences are passed over whole.
        KeyCase{.name = "EscWaits", .bytes = "\x1b", .outcome = O::NeedMore},
        KeyCase{.name = "EscOnAQuietTerminal",
                .bytes = "\x1b",
                .quiet = true,
                .outcome = O::Key,
                .character = 27,
                .length = 1},
        KeyCase{.name = "EscOWaits", .bytes = "\x1bO", .outcome = O::NeedMore},
        KeyCase{.name = "UnfinishedSequenceWaits", .bytes = "\x1b[1", .outcome = O::NeedMore},
        KeyCase{.name = "UnfinishedSequenceOnAQuietTerminalIsPassedOver",
                .bytes = "\x1b[1",
                .quiet = true,
                .outcome = O::Ignored,
                .length = 3},
        KeyCase{.name = "EscBeforeEsc",
                .bytes = "\x1b\x1b",
                .outcome = O::Key,
                .character = 27,
                .length = 1},
        KeyCase{.name = "EscBeforeTheEraseKey",
                .bytes = "\x1b\x7f",
                .outcome = O::Key,
                .character = 27,
                .length = 1},
        KeyCase{.name = "EscBeforeEnter",
                .bytes = "\x1b\r",
                .outcome = O::Key,
                .character = 27,
                .length = 1},
        // Esc and a printable key is Alt and that key: 0 and the PC's Alt
        // scan code, in either letter case; passed over where the PC has none.
        KeyCase{.name = "AltX", .bytes = "\x1bx", .outcome = O::Key, .scanCode = 0x2D, .length = 2},
        KeyCase{.name = "AltShiftXFollowedByMore",
                .bytes = "\x1bXy",
                .outcome = O::Key,
                .scanCode = 0x2D,
                .length = 2},
        KeyCase{.name = "AltQ", .bytes = "\x1bq", .outcome = O::Key, .scanCode = 0x10, .length = 2},
        KeyCase{.name = "AltShiftP",
                .bytes = "\x1bP",
                .outcome = O::Key,
                .scanCode = 0x19,
                .length = 2},
        KeyCase{.name = "AltA",
                .bytes = "\x1b"
                         "a",
                .outcome = O::Key,
                .scanCode = 0x1E,
                .length = 2},
        KeyCase{.name = "AltL", .bytes = "\x1bl", .outcome = O::Key, .scanCode = 0x26, .length = 2},
        KeyCase{.name = "AltZ", .bytes = "\x1bz", .outcome = O::Key, .scanCode = 0x2C, .length = 2},
        KeyCase{.name = "AltM", .bytes = "\x1bm", .outcome = O::Key, .scanCode = 0x32, .length = 2},
        KeyCase{.name = "Alt1",
                .bytes = "\x1b"
                         "1",
                .outcome = O::Key,
                .scanCode = 0x78,
                .length = 2},
        KeyCase{.name = "Alt9",
                .bytes = "\x1b"
                         "9",
                .outcome = O::Key,
                .scanCode = 0x80,
                .length = 2},
        KeyCase{.name = "Alt0",
                .bytes = "\x1b"
                         "0",
                .outcome = O::Key,
                .scanCode = 0x81,
                .length = 2},
        KeyCase{
            .name = "AltMinus", .bytes = "\x1b-", .outcome = O::Key, .scanCode = 0x82, .length = 2},
        KeyCase{.name = "AltEquals",
                .bytes = "\x1b=",
                .outcome = O::Key,
                .scanCode = 0x83,
                .length = 2},
        KeyCase{.name = "AltShiftOOnAQuietTerminal",
                .bytes = "\x1bO",
                .quiet = true,
                .outcome = O::Key,
                .scanCode = 0x18,
                .length = 2},
        KeyCase{.name = "AltExclamationMarkIsPassedOver",
                .bytes = "\x1b!",
                .outcome = O::Ignored,
                .length = 2},
        KeyCase{
            .name = "AltSpaceIsPassedOver", .bytes = "\x1b ", .outcome = O::Ignored, .length = 2},
        KeyCase{.name = "EscBracketOnAQuietTerminalIsPassedOver",
                .bytes = "\x1b[",
                .quiet = true,
                .outcome = O::Ignored,
                .length = 2},
        KeyCase{.name = "AltCyrillicIsPassedOver",
                .bytes = "\x1bйx",
                .outcome = O::Ignored,
                .length = 3},
        KeyCase{.name = "AltHalfACharacterWaits", .bytes = "\x1b\xd0", .outcome = O::NeedMore},
        KeyCase{
            .name = "CtrlUpIsPassedOver", .bytes = "\x1b[1;5A", .outcome = O::Ignored, .length = 6},
        // The keypad in application mode: what the PC's keypad gives.
        KeyCase{.name = "KeypadEight", .bytes = "\x1bOx", .character = '8', .length = 3},
        KeyCase{.name = "KeypadPlus", .bytes = "\x1bOk", .character = '+', .length = 3},
        KeyCase{.name = "UnknownSs3SequenceIsPassedOver",
                .bytes = "\x1bOz",
                .outcome = O::Ignored,
                .length = 3}),
    ByName());

// How the bytes came tells Alt from a typed Esc: Esc and a key in one piece
// is Alt and the key; an Esc that ended its piece is Esc, unless the next
// piece goes on as a key's sequence; an Esc typed ahead is always Esc.
struct PieceCase {
  const char* name;
  // The row hands over the whole KeyInput, so besides the bytes it sets how they arrived: the size
  // of the first piece, that of the next, whether they were typed ahead and whether the terminal
  // is quiet.
  KeyInput input;
  O outcome = O::Key;
  // In the order character, scan code: {27, 0} is Esc, {0, 0x2D} is Alt-X.
  Key key;
  size_t length = 0;  // the bytes taken
};
void PrintTo(const PieceCase& c, std::ostream* os) {
  printRow(os, c.name)("bytes", std::string(c.input.bytes))("piece", c.input.piece)(
      "next piece", c.input.nextPiece)("typed ahead", c.input.typedAhead)("quiet", c.input.quiet);
}
class KeysInPieces : public ::testing::TestWithParam<PieceCase> {};
TEST_P(KeysInPieces, TellAltFromEsc) {
  loadTerminfo("xterm");
  CharacterSet charset("UTF-8");
  KeyDecoder decoder(terminfoKeyStrings(), 127, charset);
  const PieceCase& c = GetParam();
  KeyDecoder::Decoded d = decoder.decode(c.input);
  EXPECT_EQ(d.outcome, c.outcome);
  // Unlike in the table above, key and length are compared for each outcome, so EscAloneWaits also
  // demands an empty key and a length of 0.
  EXPECT_EQ(d.key.character, c.key.character);
  EXPECT_EQ(d.key.scanCode, c.key.scanCode);
  EXPECT_EQ(d.length, c.length);
}
// The bytes "\x1bx" occur twice. In one piece of 2 they are Alt-X and both are taken; as pieces of
// 1 and 1 they are Esc, which takes 1 byte and leaves the x for the next call. "\x1bOA" in pieces
// of 1 and 2 is still the Up key, because "OA" came together. An O that came alone does not
// continue the Esc, even before a further byte. EscTypedAhead keeps "Reader" whole, where the Alt
// rule would have swallowed its R.
INSTANTIATE_TEST_SUITE_P(
    Table, KeysInPieces,
    ::testing::Values(PieceCase{.name = "AltXInOnePiece",
                                .input = {.bytes = "\x1bx", .piece = 2},
                                .key = {0, 0x2D},
                                .length = 2},
                      PieceCase{.name = "EscThenXInTwoPieces",
                                .input = {.bytes = "\x1bx", .piece = 1, .nextPiece = 1},
                                .key = {27, 0},
                                .length = 1},
                      PieceCase{.name = "EscAloneWaits",
                                .input = {.bytes = "\x1b", .piece = 1},
                                .outcome = O::NeedMore,
                                .key = {0, 0}},
                      PieceCase{.name = "ASequenceCutAfterItsEsc",
                                .input = {.bytes = "\x1bOA", .piece = 1, .nextPiece = 2},
                                .key = {0, 72},
                                .length = 3},
                      PieceCase{.name = "EscThenOTypedAlone",
                                .input = {.bytes = "\x1bOt", .piece = 1, .nextPiece = 1},
                                .key = {27, 0},
                                .length = 1},
                      PieceCase{
                          .name = "EscThenOAndTheWaitEnded",
                          .input = {.bytes = "\x1bO", .piece = 1, .nextPiece = 1, .quiet = true},
                          .key = {27, 0},
                          .length = 1},
                      PieceCase{.name = "EscTypedAhead",
                                .input = {.bytes = "\x1bReader", .piece = 8, .typedAhead = true},
                                .key = {27, 0},
                                .length = 1}),
    ByName());

TEST(Keys, TheTerminalsOwnEraseCharacterGivesBackspace) {
  loadTerminfo("xterm");
  CharacterSet charset("UTF-8");
  KeyDecoder decoder(terminfoKeyStrings(), 0x17, charset);  // erase set to Ctrl-W
  // The erase character set on the terminal comes before the plain control byte: 0x17 would
  // otherwise be Ctrl-W, character 23.
  EXPECT_EQ(decoder.decode("\x17", false).key.character, 8);
  // DEL stays Backspace even when the terminal's erase character is another one.
  EXPECT_EQ(decoder.decode("\x7f", false).key.character, 8);
}

TEST(Keys, ASingleByteCharacterSetMapsToo) {
  CharacterSet koi8("KOI8-R");
  // Й is the tenth letter of the code page 866 capitals, which begin at 0x80 with А, hence 0x89;
  // KOI8-R orders its letters differently and has it at 0xEA.
  CharacterSet::Typed t = koi8.fromTerminal("\xea");  // KOI8-R "Й"
  EXPECT_EQ(t.outcome, CharacterSet::Outcome::Character);
  EXPECT_EQ(t.byte, 0x89);
  EXPECT_EQ(koi8.glyph(0x89), "\xea");
}

// The character sets served by hand and through a converter: a glyph shown
// and a character typed, each way.
struct CharsetCase {
  const char* name;
  const char* codeset;
  unsigned char byte;  // a code page 866 byte
  const char* bytes;   // the same character in the terminal's set
};
void PrintTo(const CharsetCase& c, std::ostream* os) {
  printRow(os, c.name)("codeset", c.codeset)("byte", static_cast<int>(c.byte))("bytes", c.bytes);
}
class CharacterSets : public ::testing::TestWithParam<CharsetCase> {};
TEST_P(CharacterSets, ShowAndTakeTheSameCharacter) {
  const CharsetCase& c = GetParam();
  CharacterSet charset(c.codeset);
  // An ASSERT, because without a usable converter the comparisons below would say nothing about
  // the mapping.
  ASSERT_TRUE(charset.usable());
  EXPECT_EQ(charset.glyph(c.byte), c.bytes);
  CharacterSet::Typed t = charset.fromTerminal(c.bytes);
  EXPECT_EQ(t.outcome, CharacterSet::Outcome::Character);
  EXPECT_EQ(t.byte, c.byte);
  // The length counts bytes of the terminal's set, not characters: 2 for Ж in UTF-8, 1 for the
  // same kind of letter in KOI8-R.
  EXPECT_EQ(t.length, std::string_view(c.bytes).size());
}
// The name of a set may be spelled in more than one way, hence the rows "utf8" and "koi8r" beside
// "UTF-8" and "KOI8-R". Byte 0xFF is the no-break space of code page 866, U+00A0 in Unicode. For
// CP866 itself the byte is the same on both sides, while in ISO-8859-5 that byte 0xB0 is the
// letter А, 0x80 in code page 866.
INSTANTIATE_TEST_SUITE_P(
    Table, CharacterSets,
    ::testing::Values(
        CharsetCase{.name = "Utf8Letter", .codeset = "UTF-8", .byte = 0x86, .bytes = "Ж"},
        CharsetCase{.name = "Utf8NoBreakSpaceUnderALowerCaseName",
                    .codeset = "utf8",
                    .byte = 0xFF,
                    .bytes = "\u00A0"},
        CharsetCase{.name = "Utf8CapitalYo", .codeset = "UTF-8", .byte = 0xF0, .bytes = "Ё"},
        CharsetCase{.name = "AsciiLetter", .codeset = "ANSI_X3.4-1968", .byte = 'z', .bytes = "z"},
        CharsetCase{
            .name = "Koi8rThroughAConverter", .codeset = "KOI8-R", .byte = 0x89, .bytes = "\xea"},
        CharsetCase{
            .name = "Koi8rUnderAnotherName", .codeset = "koi8r", .byte = 0xA6, .bytes = "\xd6"},
        CharsetCase{.name = "Iso8859Dash5", .codeset = "ISO-8859-5", .byte = 0x80, .bytes = "\xb0"},
        CharsetCase{
            .name = "Cp866ItselfAsItIs", .codeset = "CP866", .byte = 0xB0, .bytes = "\xb0"}),
    ByName());

TEST(CharacterSet, Utf8ByHandRefusesWhatIsNoCharacter) {
  CharacterSet utf8("UTF-8");
  EXPECT_EQ(utf8.fromTerminal("\xc0\x80").outcome, CharacterSet::Outcome::Invalid);  // overlong
  // These bytes would decode to U+D800, a surrogate, which is no character in UTF-8.
  EXPECT_EQ(utf8.fromTerminal("\xed\xa0\x80").outcome, CharacterSet::Outcome::Invalid);
  // The first two bytes of a three-byte character: a third may still arrive, so this must not be
  // refused yet.
  EXPECT_EQ(utf8.fromTerminal("\xe2\x82").outcome, CharacterSet::Outcome::Incomplete);
  // The second byte can continue nothing, so the answer is Invalid at once and not a wait for a
  // third byte.
  EXPECT_EQ(utf8.fromTerminal("\xe2(").outcome, CharacterSet::Outcome::Invalid);
  EXPECT_EQ(utf8.fromTerminal("\U0001F600").outcome, CharacterSet::Outcome::NoCp866);
  // The character is valid but has no place in code page 866. It still reports its 4 bytes, so
  // that the caller can step over it whole.
  EXPECT_EQ(utf8.fromTerminal("\U0001F600").length, 4u);
}

TEST(CharacterSet, ASetWithoutConverterIsNotUsable) {
  EXPECT_FALSE(CharacterSet("NO-SUCH-SET").usable());
  EXPECT_TRUE(CharacterSet("").usable());  // no name: ASCII
}

struct LocaleNameCase {
  const char* name;
  const char* locale;
  const char* codeset;
};
void PrintTo(const LocaleNameCase& c, std::ostream* os) {
  printRow(os, c.name)("locale", c.locale)("codeset", c.codeset);
}
class LocaleNames : public ::testing::TestWithParam<LocaleNameCase> {};
TEST_P(LocaleNames, GiveTheCharacterSetAfterTheDot) {
  EXPECT_EQ(codesetOfLocaleName(GetParam().locale), GetParam().codeset);
}
// The set is what stands between the dot and an @, so "ru_RU.CP866@cyrillic" gives "CP866". With
// no dot, or nothing between dot and @ as in "ru_RU.@euro", the answer is ANSI_X3.4-1968, the name
// glibc uses for ASCII. The spelling is passed on as it is: "utf8" stays "utf8".
INSTANTIATE_TEST_SUITE_P(
    Table, LocaleNames,
    ::testing::Values(LocaleNameCase{"Utf8", "ru_RU.UTF-8", "UTF-8"},
                      LocaleNameCase{"Utf8InLowerCase", "ru_RU.utf8", "utf8"},
                      LocaleNameCase{"Koi8r", "ru_RU.KOI8-R", "KOI8-R"},
                      LocaleNameCase{"ModifierAfterTheSet", "ru_RU.CP866@cyrillic", "CP866"},
                      LocaleNameCase{"Iso8859Dash5", "uk_UA.ISO-8859-5", "ISO-8859-5"},
                      LocaleNameCase{"NoDotIsAscii", "ru_RU", "ANSI_X3.4-1968"},
                      LocaleNameCase{"EmptySetIsAscii", "ru_RU.@euro", "ANSI_X3.4-1968"},
                      LocaleNameCase{"CLocaleIsAscii", "C", "ANSI_X3.4-1968"}),
    ByName());

// The locale variables as the environment gives them, and back.
class LocaleEnvironment : public ::testing::Test {
 protected:
  // Environment and locale belong to the whole process, so what this test sets has to go before
  // another test in the same run reads it.
  void TearDown() override {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) ::unsetenv(name);
    std::setlocale(LC_CTYPE, "C");
  }
};
// The steps build on each other: no variable is removed between them, so each new value has to win
// over, or give way to, those already set. ru_XX names no real locale, which forces the answer to
// come from the name.
TEST_F(LocaleEnvironment, ALocaleNotInstalledGivesTheSetOfItsName) {
  ::setenv("LANG", "ru_XX.KOI8-R", 1);
  EXPECT_EQ(terminalCodeset(), "KOI8-R");
  ::setenv("LC_CTYPE", "ru_XX.UTF-8", 1);
  EXPECT_EQ(terminalCodeset(), "UTF-8");  // LC_CTYPE before LANG
  ::setenv("LC_ALL", "", 1);              // empty: as if unset
  EXPECT_EQ(terminalCodeset(), "UTF-8");
  ::setenv("LC_ALL", "ru_XX.CP866", 1);
  // A filled LC_ALL comes before LC_CTYPE, which still names UTF-8 here.
  EXPECT_EQ(terminalCodeset(), "CP866");
  ::setenv("LC_ALL", "C.UTF-8", 1);  // installed: the locale's own
  EXPECT_EQ(terminalCodeset(), "UTF-8");
  ::setenv("LC_ALL", "ru_XX", 1);
  // The first variable that is filled decides even when it names no set: the answer is ASCII, not
  // the UTF-8 of LC_CTYPE or the KOI8-R of LANG.
  EXPECT_EQ(terminalCodeset(), "ANSI_X3.4-1968");
}

// ---- Glyphs ----------------------------------------------------------------

struct GlyphCase {
  const char* name;
  // The raw byte of a screen cell, where values below 32 are pictures and not controls.
  unsigned char byte;
  const char* shown;
};
void PrintTo(const GlyphCase& c, std::ostream* os) {
  printRow(os, c.name)("byte", static_cast<int>(c.byte))("shown", c.shown);
}
class Glyphs : public ::testing::TestWithParam<GlyphCase> {};
TEST_P(Glyphs, ShowThePcCharacterInUtf8) {
  CharacterSet charset("UTF-8");
  EXPECT_EQ(charset.glyph(GetParam().byte), GetParam().shown);
}
// Bytes 7, 10, 13 and 27 would ring, move the cursor or begin a sequence if they reached the
// terminal as they are; as glyphs they only fill their cell. Byte 0 becomes a blank, so a zeroed
// cell still covers what stood there before.
INSTANTIATE_TEST_SUITE_P(
    Table, Glyphs,
    ::testing::Values(
        GlyphCase{"NulIsABlank", 0, " "}, GlyphCase{"Byte1Smiley", 1, "☺"},
        GlyphCase{"Byte2BlackSmiley", 2, "☻"}, GlyphCase{"BellByteBullet", 7, "•"},
        GlyphCase{"LineFeedByteCircle", 10, "◙"}, GlyphCase{"CarriageReturnByteNote", 13, "♪"},
        GlyphCase{"Byte16Pointer", 16, "►"}, GlyphCase{"EndMarkByteArrowRight", 26, "→"},
        GlyphCase{"EscByteArrowLeft", 27, "←"}, GlyphCase{"Byte31TriangleDown", 31, "▼"},
        GlyphCase{"AsciiLetter", 'A', "A"}, GlyphCase{"Byte127House", 127, "⌂"},
        GlyphCase{"FirstCyrillicLetter", 0x80, "А"}, GlyphCase{"LightShade", 0xB0, "░"},
        GlyphCase{"DoubleFrameCorner", 0xC9, "╔"}, GlyphCase{"BulletOperator", 0xF9, "∙"},
        GlyphCase{"BlackSquare", 0xFE, "■"}),
    ByName());

TEST(GlyphsInAscii, WhatTheSetLacksIsAQuestionMark) {
  CharacterSet ascii("ANSI_X3.4-1968");
  EXPECT_EQ(ascii.glyph('Z'), "Z");
  EXPECT_EQ(ascii.glyph(0x80), "?");
  // Byte 1 does exist in ASCII, but as a control. Its picture, the smiley, does not, so it too
  // becomes a question mark and the control byte is not sent.
  EXPECT_EQ(ascii.glyph(1), "?");
}

// ---- Colours ---------------------------------------------------------------

struct PenCase {
  const char* name;
  // The PC's attribute byte: bits 0 to 2 are the foreground, bit 3 makes it bright, bits 4 to 6
  // are the background and bit 7 blinks.
  unsigned char attribute;
  int colours;  // of the terminal; -1: none
  // Fields a row leaves out keep the defaults of Pen and are compared as well, so a row without
  // .bold also demands that bold is off.
  Pen pen;
};
void PrintTo(const PenCase& c, std::ostream* os) {
  printRow(os, c.name)("attribute", static_cast<int>(c.attribute))("colours", c.colours)(
      "foreground", c.pen.foreground)("background", c.pen.background)("bold", c.pen.bold)(
      "blink", c.pen.blink);
}
class Colours : public ::testing::TestWithParam<PenCase> {};
TEST_P(Colours, MapPcAttributesOntoTheTerminal) {
  EXPECT_EQ(penFor(GetParam().attribute, GetParam().colours), GetParam().pen);
}
// The PC has blue in bit 0 and red in bit 2, the terminal the other way round, so 1 and 4 change
// places, as do 3 and 6, while 2 and 5 stay. LightCyanOn16: 0x0B is bright 3, 3 becomes 6, and 6 +
// 8 = 14. WhiteOnBlue: 0x1F has foreground 15 and background 1, which becomes 4.
// BlinkingYellowOnBlackOn8: 0x8E has bit 7 for blink and bright 6, which becomes 3 and bold.
INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    ::testing::Values(
        // PC 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 light grey.
        PenCase{"Blue", 0x01, 256, {.foreground = 4}},
        PenCase{"Green", 0x02, 256, {.foreground = 2}},
        PenCase{"Cyan", 0x03, 256, {.foreground = 6}}, PenCase{"Red", 0x04, 256, {.foreground = 1}},
        PenCase{"Magenta", 0x05, 256, {.foreground = 5}},
        PenCase{"Brown", 0x06, 256, {.foreground = 3}},
        PenCase{"LightGrey", 0x07, 256, {.foreground = 7}},
        PenCase{"Black", 0x00, 256, {.foreground = 0}},
        // The bright half: the terminal's bright colours, or bold on 8.
        PenCase{"LightGreenOn256", 0x0A, 256, {.foreground = 10}},
        PenCase{"LightCyanOn16", 0x0B, 16, {.foreground = 14}},
        PenCase{"DarkGreyOn16", 0x08, 16, {.foreground = 8}},
        PenCase{"WhiteOn256", 0x0F, 256, {.foreground = 15}},
        PenCase{"LightGreenIsBoldOn8", 0x0A, 8, {.foreground = 2, .bold = true}},
        PenCase{"YellowIsBoldOn8", 0x0E, 8, {.foreground = 3, .bold = true}},
        PenCase{"LightBlueIsBoldOn8", 0x09, 8, {.foreground = 4, .bold = true}},
        // Backgrounds: 0 is the terminal's own; bit 7 blinks.
        PenCase{"WhiteOnBlue", 0x1F, 256, {.foreground = 15, .background = 4}},
        PenCase{"LightGreyOnRed", 0x47, 8, {.foreground = 7, .background = 1}},
        PenCase{"BlackOnBrown", 0x60, 16, {.foreground = 0, .background = 3}},
        PenCase{
            "BlinkingYellowOnBlackOn8", 0x8E, 8, {.foreground = 3, .bold = true, .blink = true}},
        PenCase{"BlinkingBlackOnLightGrey",
                0xF0,
                256,
                {.foreground = 0, .background = 7, .blink = true}},
        // Without colours only bold and blink remain.
        PenCase{"WithoutColoursBrightIsBold", 0x1A, -1, {.bold = true}},
        PenCase{"WithoutColoursBlinkRemains", 0x82, -1, {.blink = true}}),
    ByName());

// ---- The painter on an emulated terminal -----------------------------------

// Random screens painted one after the other onto libvterm: after every
// paint the emulator shows the model exactly.
class Painter : public ::testing::TestWithParam<const char*> {};
TEST_P(Painter, MakesTheTerminalShowTheModel) {
  loadTerminfo(GetParam());
  // Read only after the description is loaded, since it takes the capabilities from there.
  TerminalCapabilities caps = TerminalCapabilities::fromTerminfo();
  CharacterSet charset("UTF-8");
  ScreenPainter painter(caps, charset);
  // A small screen makes edits, scrolls and cursor moves meet often in 400 steps, and lets each
  // cell be compared after each paint.
  constexpr int kColumns = 12, kRows = 5;
  VTerm* vt = vterm_new(kRows, kColumns);
  // The painter sends UTF-8 glyphs; without this the emulator would take their bytes one by one.
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);

  ScreenModel m;
  m.columns = kColumns;
  m.rows = kRows;
  // The cells lie row after row, so kColumns cells are one row; the scroll below relies on this.
  m.cells.assign(kColumns * kRows, Cell{' ', 0x07});
  // A fixed seed: the standard lays down the sequence of mt19937, so a failure at some step comes
  // back at the same step in the next run.
  std::mt19937 random(20240601);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Nine values, matched by pick(9) below; a longer list needs the larger number there too.
  const unsigned char attributes[] = {0x07, 0x0A, 0x0B, 0x02, 0x03, 0x1F, 0x8C, 0x70, 0x4E};
  size_t bytesForScrolls = 0, scrolls = 0;
  for (int step = 0; step < 400; ++step) {
    // Of ten values, 0 to 5 change single cells, 6 and 7 scroll, 8 clears the screen, and 9 leaves
    // the cells alone so that only the cursor moves.
    int what = pick(10);
    if (what < 6) {
      // Between 1 and 24 cells, drawn with repetition, so a cell may be written twice before it is
      // painted.
      for (int n = pick(kColumns * 2) + 1; n > 0; --n) {
        m.at(pick(kColumns) + 1, pick(kRows) + 1) =
            Cell{static_cast<unsigned char>(pick(256)), attributes[pick(9)]};
      }
    } else if (what < 8) {
      // For 7 the count is 6 on a screen of 5 rows, so nothing of the old picture remains and
      // there is no row left for the terminal to move. For 6 it is 1 to 3 rows.
      int count = what == 7 ? kRows + 1 : pick(3) + 1;  // sometimes the whole screen
      unsigned char fill = attributes[pick(9)];
      for (int i = 0; i < count; ++i) {
        // Moves the rows one up inside the same vector. std::copy allows this overlap because the
        // destination begins before the source.
        std::copy(m.cells.begin() + kColumns, m.cells.end(), m.cells.begin());
        // The freed bottom row takes a random attribute, so its blanks may carry a background
        // colour that the terminal must show as well.
        std::fill(m.cells.end() - kColumns, m.cells.end(), Cell{' ', fill});
        // The cells alone cannot tell a scroll from rows that were rewritten; this count tells the
        // painter by how many rows the picture moved since its last paint.
        ++m.scrolled;
      }
    } else if (what == 8) {
      std::fill(m.cells.begin(), m.cells.end(), Cell{' ', 0x07});
    }
    m.cursorColumn = pick(kColumns) + 1;
    m.cursorRow = pick(kRows) + 1;
    // A new string for each step, so its size is the cost of this paint alone.
    std::string out;
    painter.paint(m, out);
    vterm_input_write(vt, out.data(), out.size());
    // Only the short scrolls enter the average. A scroll by the whole height leaves no row to
    // reuse and would blur it.
    if (what == 6) {
      bytesForScrolls += out.size();
      ++scrolls;
    }

    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        VTermScreenCell cell{};
        // libvterm counts from 0 and takes the row first; the model counts from 1 and takes the
        // column first.
        vterm_screen_get_cell(vs, VTermPos{r - 1, c - 1}, &cell);
        const Cell& want = m.at(c, r);
        // libvterm reports an erased or unwritten cell as character 0, which looks the same as a
        // space.
        char32_t shown = cell.chars[0] == 0 ? U' ' : cell.chars[0];
        Pen pen = penFor(want.attribute, caps.colours);
        // The default background is told apart from palette entry 0 and becomes -1, the value a
        // pen has for the terminal's own background.
        int bg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? -1 : cell.bg.indexed.idx;
        SCOPED_TRACE(::testing::Message()
                     << GetParam() << " step " << step << " row " << r << " column " << c);
        ASSERT_EQ(shown, firstCodePoint(charset.glyph(want.character)));
        // Checked before blanks are skipped, because a blank still shows its background.
        ASSERT_EQ(bg, pen.background);
        if (want.character == ' ' || want.character == 0) continue;  // a blank shows no pen
        int fg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? -1 : cell.fg.indexed.idx;
        ASSERT_EQ(fg, pen.foreground);
        ASSERT_EQ(cell.attrs.bold != 0, pen.bold);
        ASSERT_EQ(cell.attrs.blink != 0, pen.blink);
      }
    }
    VTermPos cursor{};
    // The cursor belongs to the emulator's state layer, not to its screen layer, and has to be
    // fetched there.
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    ASSERT_EQ(cursor.row + 1, m.cursorRow) << "step " << step;
    ASSERT_EQ(cursor.col + 1, m.cursorColumn) << "step " << step;
  }
  // A scroll of a row or three costs far less than drawing the screen anew.
  ASSERT_GT(scrolls, 0u);
  // The bound is 12 * 5 = 60 bytes, one for each cell, on average. Drawing the whole screen would
  // pass it even without colours or cursor moves.
  EXPECT_LT(bytesForScrolls / scrolls, static_cast<size_t>(kColumns * kRows));
  vterm_free(vt);
}
// The descriptions differ in what the terminal can do, such as its count of colours, so the same
// random steps take the painter along different ways.
INSTANTIATE_TEST_SUITE_P(Terminals, Painter,
                         ::testing::Values("xterm-256color", "xterm", "linux", "screen"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string name = p.param;
                           // GoogleTest allows only letters, digits and underscores in the name of
                           // a parameterised test, so "xterm-256color" becomes "xterm_256color".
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
  // Tells the painter that two rows of the window lie below the model, so the model's bottom row
  // is not the one where a line feed scrolls.
  painter.setWindowRows(kWindowRows);
  // The emulator gets the rows of the window, 5, and not those of the model.
  VTerm* vt = vterm_new(kWindowRows, kColumns);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  ScreenModel m;
  m.columns = kColumns;
  m.rows = kRows;
  m.cells.assign(kColumns * kRows, Cell{' ', 0x07});
  // The first column reads a, b, c from top to bottom, which makes each row known by one letter.
  for (int r = 1; r <= kRows; ++r) m.at(1, r) = Cell{static_cast<unsigned char>('a' + r - 1), 0x07};
  std::string out;
  painter.paint(m, out);
  std::copy(m.cells.begin() + kColumns, m.cells.end(), m.cells.begin());
  std::fill(m.cells.end() - kColumns, m.cells.end(), Cell{' ', 0x07});
  // After the shift the model reads b, c, d and counts one scrolled row, as if a line had been
  // added at the bottom.
  m.at(1, kRows) = Cell{'d', 0x07};
  ++m.scrolled;
  painter.paint(m, out);
  // Both paints are in the one string and are fed in their order, so the emulator goes through the
  // first picture before the scroll.
  vterm_input_write(vt, out.data(), out.size());
  std::string shown;
  for (int r = 1; r <= kWindowRows; ++r) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(vs, VTermPos{r - 1, 0}, &cell);
    // The cast to char holds because only ASCII letters and blanks are on this screen.
    shown += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
  }
  // Rows 4 and 5 must stay blank. A line feed sent at row 3 would not scroll a window of 5 rows,
  // and the letters would stay at a, b.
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
  // The sequence switches xterm to its alternate screen. There, rows that scroll off the top would
  // not reach the terminal's history.
  EXPECT_EQ(out.find("\x1b[?1049h"), std::string::npos);
  // An x in the bottom row is the mark for the check below; this paint is the one that sends it.
  m.at(1, 3) = Cell{'x', 0x0A};
  painter.paint(m, out);
  // One row up: the old bottom row moves up by the terminal's own scroll.
  std::copy(m.cells.begin() + 10, m.cells.end(), m.cells.begin());
  std::fill(m.cells.end() - 10, m.cells.end(), Cell{' ', 0x0A});
  // Announces the shift. Without it the x in row 2 would look like a new character there.
  ++m.scrolled;
  // Emptied, so that the searches below see only the paint that follows the scroll.
  out.clear();
  painter.paint(m, out);
  // A line feed at the bottom row is what makes the terminal scroll by itself.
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
    // The size goes in when the pair is made, so the device finds 40 by 10 from its first question
    // on.
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    ::fcntl(slave_, F_SETFL, ::fcntl(slave_, F_GETFL) | O_NONBLOCK);
    ::tcgetattr(slave_, &before_);
    // A flag of the whole process, which the signal handling and some of the tests set; each test
    // has to start without a break.
    breakPending = 0;
  }
  void TearDown() override {
    // The device goes first, while slave_ is still open, because it may have modes to give back.
    // Only then are the system's own calls put back, so that no later test meets a replaced one,
    // and the descriptors closed.
    device_.reset();
    posix::terminalCalls = posix::systemTerminalCalls;
    breakPending = 0;
    ::close(slave_);
    ::close(master_);
  }
  // Tests that replace a call needed during opening do so before this; the others open first and
  // then replace, so that opening itself works normally.
  void open() {
    std::string problem;
    device_ = openTerminalDevice(slave_, "xterm-256color", problem);
    ASSERT_NE(device_, nullptr) << problem;
  }
  void type(std::string_view bytes) {
    // Bytes written to the master side arrive at the slave side as if typed on a keyboard.
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string drain() {
    std::string out;
    char buffer[4096];
    pollfd p{master_, POLLIN, 0};
    // Reads until 100 ms pass without output, so a call costs at least that long when the terminal
    // stays silent and open.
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
    // 40 * 10 cells, the size of the pseudo-terminal, none of them blank, so that showing the
    // model has to write something.
    m.cells.assign(400, Cell{'#', 0x0A});
    return m;
  }

  // The master is the test's end, keyboard and screen in one; the slave is the terminal the device
  // works on.
  int master_ = -1, slave_ = -1;
  // The modes before the device touched anything, against which the modes given back are compared.
  termios before_{};
  std::unique_ptr<TerminalDevice> device_;
};

TEST_F(Device, SetsRawModeAndGivesTheTerminalBack) {
  open();
  termios raw{};
  ::tcgetattr(slave_, &raw);
  // Without ICANON bytes arrive at once and not by lines, without ECHO the terminal does not print
  // them itself, and without IEXTEN it keeps no further control characters for itself.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | IEXTEN), 0u);
  // ISIG stays on, so the interrupt key still raises its signal; NOFLSH keeps what was typed
  // before it from being thrown away.
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_NE(raw.c_lflag & NOFLSH, 0u);
  // With IXON the terminal would keep Ctrl-S for itself, and with ICRNL Enter would arrive as LF
  // instead of CR.
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
  // With OPOST on, the terminal may turn the painter's LF into CR LF and move the cursor to the
  // first column.
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  // Of the signal keys only the interrupt keeps its character. Suspend and quit are switched off,
  // so Ctrl-Z and Ctrl-Backslash reach the decoder as the bytes 26 and 28.
  EXPECT_EQ(raw.c_cc[VSUSP], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VINTR], before_.c_cc[VINTR]);
  int columns = 0, rows = 0;
  device_->screenSize(columns, rows);
  EXPECT_EQ(columns, 40);
  EXPECT_EQ(rows, 10);
  // Drained here so that the check after finish() sees only what finish() itself sends.
  EXPECT_EQ(drain(), "\x1b[?1h\x1b=");  // keypad transmit
  // Signals that would end the process give the terminal back first.
  struct sigaction quit {};
  ::sigaction(SIGQUIT, nullptr, &quit);
  // SIGQUIT has a handler although its key is switched off, since the signal can also come from
  // another process.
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
  // The colours and the character set are reset first, then \x1b[?1l and \x1b> undo the two
  // sequences sent on opening.
  EXPECT_EQ(drain(), "\x1b(B\x1b[m\x1b[?1l\x1b>");
}

TEST_F(Device, EscAloneIsTheEscKeyAfterTheWait) {
  open();
  // A lone ESC may be the beginning of a sequence, so the device has to wait a while and then
  // decide for the Esc key.
  type("\x1b");
  Key key;
  ASSERT_TRUE(device_->waitKey(key));
  EXPECT_EQ(key.character, 27);
  // F10 and an x in one write: the first call takes the five bytes of the key, and the x must be
  // kept for the second call.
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
  // Replaced before open(), because the count of waiting bytes is asked for when raw mode is
  // entered.
  posix::terminalCalls.inputWaiting = [](int, int* count) {
    *count = 2;
    return 0;
  };
  open();
  type("a\nb\n");
  // With 2 bytes counted as typed ahead, the "a\n" gives 'a' and Enter (13), while the LF after b
  // lies beyond the count and stays 10.
  const unsigned char expected[] = {'a', 13, 'b', 10};
  for (unsigned char e : expected) {
    Key key;
    ASSERT_TRUE(device_->waitKey(key));
    EXPECT_EQ(key.character, e);
  }
}

TEST_F(Device, ABreakDuringTheKeyWaitBreaksItOff) {
  open();
  // The lambda captures nothing, which is what lets it stand in for a plain function pointer;
  // breakPending is a global it can reach all the same.
  posix::terminalCalls.poll = [](pollfd*, nfds_t, int) -> int {
    breakPending = 1;  // the signal came while waiting
    errno = EINTR;
    return -1;
  };
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
  // A break ends the wait but says nothing about the terminal, which still has to be usable for
  // the end of the run.
  EXPECT_FALSE(device_->gone());
}

TEST_F(Device, ATerminationSignalDuringTheWaitBreaksItOff) {
  open();
  // From another thread, so the signal may land on either: the wait wakes
  // through the pipe all the same.
  std::thread sender([] {
    // Gives the main thread time to be inside the wait when the signal comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(::getpid(), SIGTERM);
  });
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
  // Joined before the checks, so the thread has ended before anything can leave the test.
  sender.join();
  EXPECT_EQ(breakPending, 1);
  device_->finish();
  struct sigaction now {};
  ::sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // the handling is given back
}

TEST_F(Device, AStalledTerminalGetsALastWhileOnceTheRunIsEnding) {
  open();
  // EAGAIN means that the terminal takes nothing at the moment, which is a stall and not an error.
  posix::terminalCalls.write = [](int, const void*, size_t) -> ssize_t {
    errno = EAGAIN;
    return -1;
  };
  // Returning 0 is a timeout: the terminal did not become writable. A negative time would mean
  // waiting without end, which a run that is ending cannot afford.
  posix::terminalCalls.poll = [](pollfd*, nfds_t, int milliseconds) -> int {
    EXPECT_GE(milliseconds, 0);  // never an endless wait
    return 0;
  };
  // Set before show(), so the device knows from the first failed write that the run is ending.
  breakPending = 1;
  ScreenModel m = model();
  device_->show(m);
  EXPECT_TRUE(device_->gone());
}

TEST_F(Device, ABreakBeforeTheWaitIsNotMissed) {
  open();
  // The break is pending before the wait begins and no signal follows to interrupt it, so waitKey
  // has to look at the flag itself or it would hang here.
  breakPending = 1;
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
}

struct GoneCase {
  const char* name;
  // Takes the place of terminalCalls.read, hence the signature of the system's read.
  ssize_t (*read)(int, void*, size_t);
};
void PrintTo(const GoneCase& c, std::ostream* os) {
  *os << c.name;  // the read is the row's whole input
}
// Device gives the pseudo-terminal, WithParamInterface adds the parameter to a fixture that
// already derives from Test.
class TerminalGone : public Device, public ::testing::WithParamInterface<GoneCase> {};
TEST_P(TerminalGone, EndsTheKeyWaitForGood) {
  open();
  posix::terminalCalls.read = GetParam().read;
  // A waiting byte makes the descriptor readable, so the device gets past its wait and calls the
  // replaced read.
  type("a");
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
  EXPECT_TRUE(device_->gone());
  EXPECT_FALSE(device_->waitKey(key));  // at once, without spinning on the terminal
}
// A read of 0 bytes and a read that fails with EIO are the two ways a lost terminal shows itself,
// and both must end in the same state.
INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalGone,
    ::testing::Values(GoneCase{"EndOfInput", [](int, void*, size_t) -> ssize_t { return 0; }},
                      GoneCase{"InputError",
                               [](int, void*, size_t) -> ssize_t {
                                 errno = EIO;
                                 return -1;
                               }}),
    ByName());

// A terminal that hangs up sends its session a hangup signal, and may send
// it twice (to the session's leader and to its foreground group). Once the
// run ends through the gone terminal, the console's end must not give the
// hangup its default action back: a late one would end the process by the
// signal in place of the break's status.
TEST_F(Device, AGoneTerminalLeavesNoHangUpThatEndsTheProcessAfterTheConsole) {
  struct sigaction byDefault {};
  // Set by the test, because the process may have been started with SIGHUP ignored, and then the
  // last check would pass without the device doing anything.
  byDefault.sa_handler = SIG_DFL;
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGHUP, &byDefault, &before), 0);
  open();
  posix::terminalCalls.read = [](int, void*, size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  type("a");
  Key key;
  EXPECT_FALSE(device_->waitKey(key));
  ASSERT_TRUE(device_->gone());
  device_->finish();
  struct sigaction after {};
  ::sigaction(SIGHUP, nullptr, &after);
  ::sigaction(SIGHUP, &before, nullptr);
  // The check comes after the old action is back in place, so a failure leaves the process as it
  // was. The other tests expect SIG_DFL after finish(); only a terminal that is gone leaves
  // SIG_IGN.
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

TEST_F(Device, AFailedWriteDropsTheOutputWithoutHanging) {
  open();
  drain();
  // Static, because a lambda that captures nothing can still reach it; set to 0 separately, since
  // the test may be repeated in one process.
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
  // Only the first show() reached the terminal. Once it is gone, the second show() and the bell
  // drop their output without another call.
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
  // Here the break arrives during the wait, through an interrupted poll, while in the test of the
  // ending run above it was pending before the first write.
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
  // The opening itself must fail, so openTerminalDevice is called directly below; open() would
  // assert that it succeeds.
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
  // The type "dumb" is known to terminfo but has no sequence for placing the cursor, without which
  // the painter cannot work.
  EXPECT_EQ(openTerminalDevice(slave_, "dumb", problem), nullptr);
  EXPECT_NE(problem.find("cursor"), std::string::npos) << problem;
  // An unknown type is a different failure, and its text names TERM, the variable the operator has
  // to correct. The same string is used again, so it must hold the new problem.
  EXPECT_EQ(openTerminalDevice(slave_, "no-such-terminal-type", problem), nullptr);
  EXPECT_NE(problem.find("TERM"), std::string::npos) << problem;
}

TEST_F(Device, ACharacterSetWithoutConverterIsRefusedBeforeTheTerminalIsTouched) {
  std::string problem;
  // The last argument names the character set outright, in place of the one the locale would give.
  EXPECT_EQ(openTerminalDevice(slave_, "xterm-256color", problem, "NO-SUCH-SET"), nullptr);
  EXPECT_NE(problem.find("NO-SUCH-SET"), std::string::npos) << problem;
  termios now{};
  ::tcgetattr(slave_, &now);
  EXPECT_EQ(now.c_lflag, before_.c_lflag);
  EXPECT_EQ(now.c_iflag, before_.c_iflag);
  // No byte was sent either: had opening gone far enough to switch the keypad, its sequence would
  // be found here.
  EXPECT_EQ(drain(), "");
}

TEST_F(Device, ANonTerminalIsRefused) {
  // A valid descriptor that can be read and written, so the refusal can come only from its not
  // being a terminal.
  int fd = ::open("/dev/null", O_RDWR);
  std::string problem;
  EXPECT_EQ(openTerminalDevice(fd, "xterm", problem), nullptr);
  EXPECT_FALSE(problem.empty());
  ::close(fd);
}

TEST(SystemConsole, WithoutATerminalSaysSoInOneLineAndGives1) {
  // Static for the replaced calls below, which can capture nothing, and cleared by hand in case
  // the test runs more than once.
  static std::string written;
  static int writtenTo;
  written.clear();
  writtenTo = -1;
  posix::terminalCalls.open = [](const char*, int) -> int {
    errno = ENXIO;  // no controlling terminal
    return -1;
  };
  // Nothing is really written: the bytes are collected with their descriptor, and the full count
  // is returned so that the caller takes the write as complete.
  posix::terminalCalls.write = [](int fd, const void* bytes, size_t count) -> ssize_t {
    writtenTo = fd;
    written.append(static_cast<const char*>(bytes), count);
    return static_cast<ssize_t>(count);
  };
  static bool ran;
  ran = false;
  int status = runOnSystemConsole([] { ran = true; });
  // Put back before the checks, since this test has no fixture whose TearDown would do it.
  posix::terminalCalls = posix::systemTerminalCalls;
  EXPECT_EQ(status, 1);
  // The work handed over must not start when there is no console to run it on.
  EXPECT_FALSE(ran);
  EXPECT_EQ(writtenTo, STDERR_FILENO);
  EXPECT_TRUE(written.starts_with("kavrid: ")) << written;
  // The first line feed is also the last byte, so the message is exactly one line. An empty string
  // would pass this check too, as npos equals 0 - 1; the check of the beginning rules that out.
  EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
}

}  // namespace
}  // namespace kavrid
