/*
 * Runs a DOS program in a headless DOSBox and turns what it leaves behind into a DosRun. A
 * KeyScript gathers the operator's actions as 16-bit words; runUnderDosBox writes them, together
 * with the options, into a folder beside drive C:, mounts that folder as X: and starts the
 * emulator as a child process. The files on X: have to be complete before the fork, and the
 * results are read back only once the child has ended. DosScreen then indexes the cell words of
 * the result, and the CP866 helpers convert between DOS bytes and UTF-8.
 */
#include "dos/dos_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "text/cp866.h"
#include "text/utf8.h"

namespace kavrid::dos {

namespace fs = std::filesystem;

namespace {

// The high byte FFh sets these words apart from keys, which is why KeyScript::key refuses it. The
// operands follow as plain words: none here, one for the break at an open, three for a critical
// error, two each for the Ctrl-C and the divide error.
constexpr std::uint16_t kBreakWord = 0xFF01;
constexpr std::uint16_t kBreakAtOpenWord = 0xFF02;
constexpr std::uint16_t kCriticalErrorWord = 0xFF03;
constexpr std::uint16_t kCtrlCAtCallWord = 0xFF04;
constexpr std::uint16_t kDivideErrorAtCallWord = 0xFF05;

// The scan codes of a US keyboard for the printable ASCII characters.
std::uint16_t scanCode(unsigned char c) {
  static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const char* const kShifted[] = {"!@#$%^&*()_+", "QWERTYUIOP{}", "ASDFGHJKL:\"~",
                                         "ZXCVBNM<>?"};
  // The scan code of each row's first key; the others follow by position. 'd' and 'D' both stand
  // at index 2 of the third row, so both give 1Eh + 2 = 20h.
  static const int kFirst[] = {0x02, 0x10, 0x1E, 0x2C};
  if (c == ' ') return 0x39;
  if (c == '\\' || c == '|') return 0x2B;
  for (int r = 0; r < 4; ++r) {
    for (const char* row : {kRows[r], kShifted[r]}) {
      // strchr also finds the terminating NUL, so without the test for 0 a NUL byte would get the
      // code just past the first row.
      if (const char* p = std::strchr(row, c); p != nullptr && c != 0)
        return static_cast<std::uint16_t>(kFirst[r] + (p - row));
    }
  }
  return 0;  // a character typed through a keyboard driver's own table
}

std::string readAll(const fs::path& path) {
  // A file that cannot be opened reads as an empty string, so a missing log is no error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::uint16_t word(const std::string& bytes, std::size_t at) {
  // The low byte comes first. The casts keep bytes from 80h up from being sign-extended into the
  // other half; the caller makes sure that at + 1 lies inside the string.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Lays out KEYS.BIN: eight header words with the options, then the script. FFFFh stands for an
// attribute or a display mode that was not given, and free memory goes out in 16-byte paragraphs,
// rounded down, with 0 when not given.
std::string scriptFile(const KeyScript& keys, const DosRunOptions& o) {
  std::vector<std::uint16_t> header = {
      0x534B,
      static_cast<std::uint16_t>(o.watchdogTicks),
      static_cast<std::uint16_t>(o.attributeAtStart.value_or(0xFFFF)),
      static_cast<std::uint16_t>(o.displayMode.value_or(0xFFFF)),
      static_cast<std::uint16_t>(o.handlesLeftOpen),
      static_cast<std::uint16_t>(o.freeMemory.value_or(0) / 16),
      static_cast<std::uint16_t>(o.standardErrorToFile ? 1 : 0),
      0};
  std::string bytes;
  for (const auto& list : {header, keys.words()}) {
    for (std::uint16_t w : list) {
      // Low byte first, as the 8086 reads words: Enter, 1C0Dh, goes out as 0Dh 1Ch.
      bytes.push_back(static_cast<char>(w & 0xFF));
      bytes.push_back(static_cast<char>(w >> 8));
    }
  }
  // The limit includes the 16 header bytes, which leaves room for 8,184 script words.
  if (bytes.size() > 0x4000) throw std::runtime_error("the key script is too long");
  return bytes;
}

std::string configuration(const fs::path& c, const fs::path& tools, const DosRunOptions& o) {
  std::ostringstream s;
  s << "[sdl]\noutput=surface\n"
    << "[dosbox]\nmachine=" << o.machine << "\nmemsize=4\n"
    << "[cpu]\ncore=normal\ncycles=max\n"
    << "[mixer]\nnosound=true\n"
    << "[speaker]\npcspeaker=false\ntandy=off\ndisney=false\n"
    << "[sblaster]\nsbtype=none\n[gus]\ngus=false\n[midi]\nmpu401=none\n"
    << "[dos]\nkeyboardlayout=none\n"
    << "[autoexec]\n@echo off\n"
    << "mount c \"" << c.string() << "\"\n"
    << "mount x \"" << tools.string() << "\"\n";
  for (const Drive& d : o.drives) {
    // An image is mounted by imgmount as a disk of its own, so readOnly has no effect on it.
    if (d.floppyImage) {
      s << "imgmount " << d.letter << " \"" << d.folder.string() << "\" -t floppy\n";
      continue;
    }
    s << "mount " << d.letter << " \"" << d.folder.string() << "\""
      << (d.readOnly ? " -t cdrom" : "") << "\n";
  }
  s << "c:\n";
  if (!o.currentDirectory.empty()) s << "cd " << o.currentDirectory << "\n";
  // The redirections stand on the launcher's own command line, behind the program's arguments.
  // Standard error has none here: it is asked for by a header word in scriptFile. The closing exit
  // ends DOSBox, which is what runDosBox waits for.
  s << "X:\\LAUNCH.COM "
    << (o.programOnDrive.empty() ? "X:\\" + o.program.filename().string() : o.programOnDrive)
    << (o.arguments.empty() ? "" : " ") << o.arguments
    << (o.standardInput ? " < X:\\STDIN.TXT" : "")
    << (o.standardOutputToFile ? " > X:\\STDOUT.TXT" : "") << "\n"
    << "exit\n";
  return s.str();
}

// Starts DOSBox and waits for it; false when it had to be killed.
bool runDosBox(const fs::path& run, const fs::path& conf, int timeoutSeconds) {
  // The strings are built before the fork, so that the child has only system calls left to make
  // and the pointers it hands to execve stay valid.
  std::string home = "HOME=" + (run / "home").string();
  fs::create_directories(run / "home");
  std::string confPath = conf.string();
  std::string logPath = (run / "dosbox.log").string();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int log = ::creat(logPath.c_str(), 0644);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    int none = ::open("/dev/null", O_RDONLY);
    if (none >= 0) ::dup2(none, 0);
    // This replaces the whole environment: the child inherits no variable of the caller, and its
    // HOME lies in the run folder. The dummy drivers let SDL start without a display or a sound
    // device.
    const char* env[] = {home.c_str(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                         "PATH=/usr/bin:/bin", nullptr};
    // If execve fails, the child must leave through _exit, or a second copy of the test program
    // would run on. The parent then sees an ordinary end, and the absent RESULT.BIN leaves the run
    // unfinished.
    const char* argv[] = {KAVRID_DOSBOX, "-conf", confPath.c_str(), nullptr};
    ::execve(KAVRID_DOSBOX, const_cast<char* const*>(argv), const_cast<char* const*>(env));
    ::_exit(127);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    int status = 0;
    // WNOHANG makes this a poll, so that the deadline is checked about every 20 ms. The child's
    // exit status is not looked at; readResult decides whether the run finished.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void readResult(const std::string& r, DosRun& out) {
  // A short or unmarked file leaves every field at its default, with finished false. The check for
  // 32 bytes covers all the fixed offsets read below.
  if (r.size() < 32 || r[0] != 'K' || r[1] != 'R') return;
  out.finished = true;
  std::uint16_t status = word(r, 2);
  std::uint16_t flags = word(r, 4);
  out.startFailed = flags & 4;
  // The low byte is the exit code and the high byte the way the program ended: 0203h gives exit
  // code 3 and type 2. A program that never started has neither, hence -1.
  out.exitCode = out.startFailed ? -1 : status & 0xFF;
  out.terminationType = out.startFailed ? -1 : status >> 8;
  out.watchdogFired = flags & 1;
  out.waitedForMoreKeys = flags & 2;
  out.leftInt00Hooked = flags & 8;
  out.leftInt1BHooked = flags & 16;
  out.criticalErrorRaised = flags & 32;
  out.ctrlCRaised = flags & 64;
  out.divideErrorPassedOn = flags & 128;
  out.ctrlCTakenByPreviousHandler = flags & 256;
  // The cast comes before the shift, because a 16-bit word would be promoted to a signed int,
  // which a shift by 16 can overflow.
  out.dosCalls = word(r, 26) | static_cast<std::uint32_t>(word(r, 28)) << 16;
  out.stackLowest = word(r, 30);
  out.scriptWordsTaken = word(r, 6);
  out.scriptWords = word(r, 8);
  std::uint16_t answer = word(r, 10);
  out.criticalErrorAnswer = answer == 0xFFFF ? -1 : answer;
  out.breaksRaised = word(r, 12);
  DosScreen& s = out.screen;
  s.mode = static_cast<unsigned char>(r[14]);
  s.columns = word(r, 16);
  s.rows = word(r, 18);
  std::uint16_t cursor = word(r, 20);
  // The word holds the column in its low byte and the row in its high byte, both from 0: 1800h
  // becomes column 1, row 25.
  s.cursorColumn = (cursor & 0xFF) + 1;
  s.cursorRow = (cursor >> 8) + 1;
  s.controllerCursor = word(r, 22);
  s.segment = word(r, 24);
  // The screen cells fill the rest of the file, row by row; an odd last byte is dropped.
  for (std::size_t at = 32; at + 1 < r.size(); at += 2) s.cells.push_back(word(r, at));
}

}  // namespace

KeyScript& KeyScript::type(std::string_view bytes) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    // 'a' becomes 1E61h. A byte outside the US layout gets scan code 0, and so does a CR typed
    // this way: it gives 000Dh, not the Enter key that line() adds.
    words_.push_back(static_cast<std::uint16_t>(scanCode(b) << 8 | b));
  }
  return *this;
}

KeyScript& KeyScript::line(std::string_view bytes) {
  return type(bytes).key(key::kEnter);
}

KeyScript& KeyScript::key(std::uint16_t w) {
  if ((w >> 8) == 0xFF) throw std::invalid_argument("no key has the scan code FFh");
  words_.push_back(w);
  return *this;
}

KeyScript& KeyScript::ctrlBreak() {
  words_.push_back(kBreakWord);
  return *this;
}

KeyScript& KeyScript::ctrlBreakAtOpen(int n) {
  words_.push_back(kBreakAtOpenWord);
  words_.push_back(static_cast<std::uint16_t>(n));
  return *this;
}

KeyScript& KeyScript::ctrlCAtCall(DosService service, int n) {
  words_.push_back(kCtrlCAtCallWord);
  words_.push_back(static_cast<std::uint16_t>(service));
  words_.push_back(static_cast<std::uint16_t>(n));
  return *this;
}

KeyScript& KeyScript::divideErrorAtCall(DosService service, int n) {
  words_.push_back(kDivideErrorAtCallWord);
  words_.push_back(static_cast<std::uint16_t>(service));
  words_.push_back(static_cast<std::uint16_t>(n));
  return *this;
}

KeyScript& KeyScript::criticalError(DosService service, int n, int number) {
  words_.push_back(kCriticalErrorWord);
  words_.push_back(static_cast<std::uint16_t>(service));
  words_.push_back(static_cast<std::uint16_t>(n));
  words_.push_back(static_cast<std::uint16_t>(number));
  return *this;
}

unsigned char DosScreen::character(int row, int column) const {
  // With 80 columns, row 2, column 3 is cell 82. Only the end of the cells is checked, so the
  // column must lie within 1 to columns: column 81 of row 1 would read the first cell of row 2.
  std::size_t at = static_cast<std::size_t>((row - 1) * columns + (column - 1));
  return at < cells.size() ? static_cast<unsigned char>(cells[at] & 0xFF) : 0;
}

unsigned char DosScreen::attribute(int row, int column) const {
  std::size_t at = static_cast<std::size_t>((row - 1) * columns + (column - 1));
  return at < cells.size() ? static_cast<unsigned char>(cells[at] >> 8) : 0;
}

std::string DosScreen::rowText(int row) const {
  std::string bytes;
  for (int column = 1; column <= columns; ++column) {
    unsigned char c = character(row, column);
    // A NUL cell counts as a blank, so it is trimmed at the row's end too. The trimming is done on
    // CP866 bytes, before the conversion makes some characters longer than one byte.
    bytes.push_back(static_cast<char>(c == 0 ? ' ' : c));
  }
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  return fromCp866(bytes);
}

std::string DosScreen::text() const {
  std::string all;
  for (int row = 1; row <= rows; ++row) all += std::to_string(row) + "|" + rowText(row) + "\n";
  return all;
}

std::string DosRun::describe() const {
  std::ostringstream s;
  s << "finished " << finished << ", exit " << exitCode << " (type " << terminationType
    << "), watchdog " << watchdogFired << ", waited for more keys " << waitedForMoreKeys
    << ", start failed " << startFailed << ", script " << scriptWordsTaken << "/" << scriptWords
    << ", breaks " << breaksRaised << ", Ctrl-C raised " << ctrlCRaised
    << (ctrlCTakenByPreviousHandler ? " (taken by the previous handler)" : "")
    << ", critical error answer " << criticalErrorAnswer << ", divide error passed on "
    << divideErrorPassedOn << ", DOS calls " << dosCalls << ", stack down to " << stackLowest
    << "\nstandard output: [" << standardOutput << "]\nmode " << screen.mode << ", "
    << screen.columns << "x" << screen.rows << ", cursor " << screen.cursorColumn << ","
    << screen.cursorRow << "\n"
    << screen.text();
  if (!finished) s << "DOSBox:\n" << log;
  return s.str();
}

DosRun runUnderDosBox(const fs::path& c, const KeyScript& keys, const DosRunOptions& o,
                      int timeoutSeconds) {
  // For /t/c this is /t/c.dosbox, beside drive C: and not in it, so the program does not find
  // these files there. It is emptied first, or an earlier run's RESULT.BIN could pass for this
  // one's.
  fs::path run = c.parent_path() / (c.filename().string() + ".dosbox");
  fs::remove_all(run);
  fs::path tools = run / "x";
  fs::create_directories(tools);
  fs::copy_file(KAVRID_DOS_LAUNCHER, tools / "LAUNCH.COM");
  if (o.programOnDrive.empty()) fs::copy_file(o.program, tools / o.program.filename());
  writeAll(tools / "KEYS.BIN", scriptFile(keys, o));
  if (o.standardInput) writeAll(tools / "STDIN.TXT", *o.standardInput);
  if (o.commandTail) writeAll(tools / "TAIL.BIN", *o.commandTail);
  if (o.environment) {
    std::string block;
    // Each string gets its NUL and one more ends the block: "A=1" and "B=2" make 4 + 4 + 1 = 9
    // bytes, all of which count toward the limit.
    for (const std::string& v : *o.environment) block += v + '\0';
    block += '\0';
    if (block.size() > 1024) throw std::runtime_error("the environment is too long");
    writeAll(tools / "ENV.BIN", block);
  }
  fs::path conf = run / "dosbox.conf";
  writeAll(conf, configuration(c, tools, o));

  DosRun out;
  bool ended = runDosBox(run, conf, timeoutSeconds);
  out.log = readAll(run / "dosbox.log");
  if (!ended) out.log += "\n(DOSBox killed after " + std::to_string(timeoutSeconds) + " s)";
  // The results are looked for after a kill as well, so whatever reached the disk is kept; a file
  // that is missing leaves its fields at their defaults.
  if (auto r = findFile(tools, "RESULT.BIN")) readResult(readAll(*r), out);
  if (auto so = findFile(tools, "STDOUT.TXT")) out.standardOutput = readAll(*so);
  if (auto se = findFile(tools, "STDERR.TXT")) out.standardError = readAll(*se);
  return out;
}

std::optional<fs::path> findFile(const fs::path& folder, std::string_view name) {
  std::error_code e;
  // With the error code, a folder that cannot be opened gives an empty range, and so no match,
  // instead of an exception.
  for (const auto& entry : fs::directory_iterator(folder, e)) {
    std::string n = entry.path().filename().string();
    // The sizes are compared first because std::equal takes the length from n alone and would
    // otherwise read past the end of a shorter name.
    if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        }))
      return entry.path();
  }
  return std::nullopt;
}

double callsPerEchoLineTheRulesNeed(std::size_t blockBytes, std::size_t lineBytes) {
  const double opens = 3, closes = 3, queries = 2, seeks = 4, tailReads = 2, scratchWrites = 1;
  // Writes are whole calls, so they round up, while reads are shared among lines and stay a
  // fraction: a 200-byte block and a 32-byte line give 15 + 2 + 0.25 = 17.25.
  const double blockWrites = static_cast<double>((blockBytes + 127) / 128);
  const double squishReads = static_cast<double>(lineBytes) / 128;
  return opens + closes + queries + seeks + tailReads + scratchWrites + blockWrites + squishReads;
}

std::string pspTail(std::string_view bytes, int lengthByte) {
  if (bytes.size() > 127) throw std::invalid_argument("a command tail holds 127 bytes");
  // The length byte is taken as given and not checked against the bytes, so a tail can contradict
  // itself on purpose. With 127 bytes the 128 are full and no CR follows.
  std::string tail(1, static_cast<char>(lengthByte));
  tail += bytes;
  if (tail.size() < 128) tail += '\r';
  return tail;
}

std::string echoLines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string number = std::to_string(i % 10000);
    number.insert(0, 4 - number.size(), '0');
    text += "EchoArea A" + number + " C:\\MAIL\\A" + number + " X\r\n";
  }
  return text;
}

std::string fromCp866(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    char32_t c = b < 0x80 ? b : cp866_detail::kHigh[b - 0x80];
    // Control bytes become the replacement character, CR and LF included, so such text does not
    // survive the way back through toCp866.
    if (c < 0x20) c = U'\uFFFD';
    char character[utf8::kLongest];
    out.append(character, utf8::encode(c, character));
  }
  return out;
}

std::string toCp866(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const utf8::Decoded d = utf8::decode(text);
    if (d.outcome != utf8::Outcome::Character) throw std::invalid_argument("broken UTF-8");
    text.remove_prefix(d.length);
    if (d.code < 0x80) {
      out.push_back(static_cast<char>(d.code));
      continue;
    }
    int found = -1;
    // Searches the high half of the table backwards from code to byte: U+0410 is its first entry,
    // so found is 0 and the byte 80h.
    for (int k = 0; k < 128; ++k) {
      if (cp866_detail::kHigh[k] == d.code) found = k;
    }
    if (found < 0) throw std::invalid_argument("a character without a CP866 byte");
    out.push_back(static_cast<char>(0x80 + found));
  }
  return out;
}

}  // namespace kavrid::dos
