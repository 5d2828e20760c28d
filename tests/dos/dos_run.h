// One run of a DOS program under DOSBox, headless, driven by LAUNCH.COM: the
// keys it is given, the drives it sees, and what the host reads back after
// the run (exit status, standard output, the screen and the launcher's
// flags).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrid::dos {

// Key words as the BIOS keyboard service gives them: the scan code in the
// high byte, the character in the low byte.
namespace key {
inline constexpr std::uint16_t kEnter = 0x1C0D;
inline constexpr std::uint16_t kBackspace = 0x0E08;
inline constexpr std::uint16_t kEsc = 0x011B;
inline constexpr std::uint16_t kTab = 0x0F09;
inline constexpr std::uint16_t kCtrlA = 0x1E01;
inline constexpr std::uint16_t kCtrlC = 0x2E03;
inline constexpr std::uint16_t kCtrlD = 0x2004;
inline constexpr std::uint16_t kCtrlF = 0x2106;
inline constexpr std::uint16_t kCtrlS = 0x1F13;
inline constexpr std::uint16_t kCtrlZ = 0x2C1A;
inline constexpr std::uint16_t kF1 = 0x3B00;
inline constexpr std::uint16_t kF12 = 0x8600;
inline constexpr std::uint16_t kUp = 0x4800;
inline constexpr std::uint16_t kLeft = 0x4B00;
inline constexpr std::uint16_t kHome = 0x4700;
inline constexpr std::uint16_t kDelete = 0x5300;
inline constexpr std::uint16_t kAltX = 0x2D00;
}  // namespace key

// The DOS services at which a critical error or a Ctrl-C can be raised.
enum class DosService : std::uint16_t {
  OutputCharacter = 0x02,
  Create = 0x3C,
  Open = 0x3D,
  Close = 0x3E,
  Read = 0x3F,
  Write = 0x40,
  Erase = 0x41
};

// What the operator does, in order (KEYS.BIN for LAUNCH.COM).
class KeyScript {
 public:
  // Each byte as the key that gives it (a US layout's scan codes for ASCII).
  KeyScript& type(std::string_view bytes);
  // type(line), then Enter.
  KeyScript& line(std::string_view bytes);
  KeyScript& key(std::uint16_t word);
  // Ctrl-Break while the program waits for the next key.
  KeyScript& ctrlBreak();
  // Ctrl-Break at the n-th file open after the key before.
  KeyScript& ctrlBreakAtOpen(int n);
  // A critical error with the given number at the n-th call of the service
  // after the key before.
  KeyScript& criticalError(DosService service, int n, int number);
  // A Ctrl-C that DOS sees at the n-th call of the service after the key
  // before (DOS calls int 23h, then carries the call out).
  KeyScript& ctrlCAtCall(DosService service, int n);
  // A divide error in a resident program's code (the launcher's) at the
  // n-th call of the service after the key before, while DOS is called.
  KeyScript& divideErrorAtCall(DosService service, int n);

  const std::vector<std::uint16_t>& words() const { return words_; }

 private:
  std::vector<std::uint16_t> words_;
};

// A further DOS drive, a folder of this machine.
struct Drive {
  char letter;
  std::filesystem::path folder;
  // Mounted as a CD-ROM: DOS refuses to create, erase or write there.
  bool readOnly = false;
  // folder is the image of a 1.44 MB FAT floppy disk (mtools' mformat
  // makes one), mounted as it stands: DOSBox's own FAT driver serves it.
  bool floppyImage = false;
};

struct DosRunOptions {
  std::filesystem::path program;  // on the host; run as X:\ and its name
  std::vector<Drive> drives;      // besides C:, the current drive
  // Or the program where it stands on a drive (C:\KAVRID\KAVRID.EXE), run
  // with the current directory given (C:\KAVRID); both DOS names.
  std::string programOnDrive;
  std::string currentDirectory;
  // DOSBox's emulated machine: "svga_s3" (colour), "hercules" (mode 7).
  std::string machine = "svga_s3";
  std::optional<int> displayMode;       // set before the run
  std::optional<int> attributeAtStart;  // put under the cursor before the run
  // The launcher ends the run after this many timer ticks (18.2 a second).
  int watchdogTicks = 30 * 18;
  // The program's command tail behind its name (options, for the edition
  // that reads them), as the DOS prompt passes it on.
  std::string arguments;
  // The PSP's command tail as it is to stand, in place of the one that
  // arguments gives: its length byte, then up to 127 bytes (a CR behind
  // them where there is room, as DOS puts one). For a tail that no command
  // line of the launcher's own can carry.
  std::optional<std::string> commandTail;
  // The program's environment, its strings each ended by a NUL (the empty
  // one that ends the block is added); otherwise it inherits DOSBox's.
  std::optional<std::vector<std::string>> environment;
  // The bytes of the standard input, when it is redirected from a file.
  std::optional<std::string> standardInput;
  // Handles that the launcher leaves open for the program, besides DOS's
  // five standard ones.
  int handlesLeftOpen = 0;
  // The standard output redirected to X:\STDOUT.TXT; otherwise it is the
  // screen (and DosRun::standardOutput stays empty).
  bool standardOutputToFile = true;
  // The standard error redirected to X:\STDERR.TXT (DosRun::standardError);
  // otherwise it is the screen.
  bool standardErrorToFile = false;
  // The bytes of memory that the program finds free when it first asks DOS
  // for memory (48h), less than a paragraph more at most: the launcher takes
  // the rest of DOS's largest block first. Otherwise all there is.
  std::optional<std::uint32_t> freeMemory;
};

struct DosScreen {
  int mode = 0;
  int columns = 0;
  int rows = 0;
  int cursorColumn = 0;  // from 1, as the BIOS data area holds it
  int cursorRow = 0;
  int controllerCursor = 0;  // the CRT controller's cell number, from 0
  std::uint16_t segment = 0;
  std::vector<std::uint16_t> cells;

  // Row and column from 1.
  unsigned char character(int row, int column) const;
  unsigned char attribute(int row, int column) const;
  // A row as UTF-8 (the CP866 glyphs), blanks at its end left out.
  std::string rowText(int row) const;
  // Every row, for messages.
  std::string text() const;
};

struct DosRun {
  bool finished = false;  // RESULT.BIN was written
  int exitCode = -1;
  int terminationType = -1;  // 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
  bool watchdogFired = false;
  bool waitedForMoreKeys = false;
  bool startFailed = false;
  bool leftInt00Hooked = false;
  bool leftInt1BHooked = false;
  bool criticalErrorRaised = false;
  bool ctrlCRaised = false;  // through int 23h
  // A Ctrl-C raised through int 23h reached the handler that was there
  // before the program's (DOS's, to the program): it had given the vector
  // back.
  bool ctrlCTakenByPreviousHandler = false;
  int scriptWordsTaken = 0;
  int scriptWords = 0;
  int criticalErrorAnswer = -1;
  int breaksRaised = 0;
  // The resident's divide error reached the handler that was there before
  // the program's.
  bool divideErrorPassedOn = false;
  // The program's calls of int 21h.
  std::uint32_t dosCalls = 0;
  // The lowest offset of the program's stack segment that its stack reached
  // (the launcher reads it at the program's int 21h 4Ch); 0 when not
  // measured.
  std::uint16_t stackLowest = 0;
  DosScreen screen;
  std::string standardOutput;
  std::string standardError;  // with DosRunOptions::standardErrorToFile
  std::string log;            // DOSBox's own output

  // Everything, for a failed assertion's message.
  std::string describe() const;
};

// Runs the program under DOSBox with c as drive C: and the current
// directory. Waits at most timeoutSeconds (a guard against a hung
// emulator; the launcher's watchdog ends a hung program before).
DosRun runUnderDosBox(const std::filesystem::path& c, const KeyScript& keys,
                      const DosRunOptions& options, int timeoutSeconds = 120);

// The file of that name in the folder, whatever the letter case of its name
// (DOS names the files it creates in upper case).
std::optional<std::filesystem::path> findFile(const std::filesystem::path& folder,
                                              std::string_view name);

// The calls of interrupt 21h that one echo line of SQUISH.CFG needs. The
// scratch file is re-opened for reading (a close, which hands its line on:
// one write, and an open) and for appending (a close and an open), and
// MSGAREA.CTL is opened for appending and closed: three opens and three
// closes. Each open for appending asks whether the file is a device, seeks
// its end (its length) and reads its last 128 bytes for an end mark (a seek
// and a read, which leaves the handle at the end): two device queries, four
// seeks, two reads. The block goes out in pieces of up to 128 bytes, and
// SQUISH.CFG comes in 128-byte blocks.
double callsPerEchoLineTheRulesNeed(std::size_t blockBytes, std::size_t lineBytes);

// A PSP command tail of the given bytes (at most 127) with the given
// length byte, and a CR behind the bytes where there is room.
std::string pspTail(std::string_view bytes, int lengthByte);

// SQUISH.CFG of n echo lines of 32 bytes each (four to a 128-byte block),
// n below 10,000: "EchoArea A0000 C:\MAIL\A0000 X" and CR LF.
std::string echoLines(int n);

// CP866 bytes as UTF-8, and back (for characters that CP866 has).
std::string fromCp866(std::string_view bytes);
std::string toCp866(std::string_view text);

}  // namespace kavrid::dos
