// DOSUNIT.EXE: the DOS edition's own unit checks, run in real mode under
// DOS with the same compiler flags and the same runtime as KAVRID.EXE. A
// table-driven checker: one line per failed row on the standard output
// ("FAIL group row: ..."), then "N passed, M failed"; the exit status is 0
// only when every row passed.
//
// Checked here: the runtime's 64-bit division helpers and memory and string
// functions (the compiler calls them, and only real mode shows whether they
// work there), the rows of dos_call_result.h and dos_screen.h that the native tests check too, the
// run's critical-error handler, the file side through dos::calls with a
// fault injected, on a fresh drive C:, and what tells files apart (DOS's
// true names, given by a stand-in for 60h). Expected values are worked out by
// hand or computed by the compiler while it builds the tables (consteval),
// never by the code under test.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "conversion/run_stores.h"
#include "dos_rules_cases.h"
#include "system_file_cases.h"
#include "text/append_rollback.h"
#include "text/dos/dos_call_result.h"
#include "text/dos/dos_calls.h"
#include "text/dos/dos_screen.h"
#include "text/store_memory.h"
#include "text/system.h"
#include "text/text_file.h"

extern "C" uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder);

namespace kavrid::dos {
namespace {

// ---- The checker -------------------------------------------------------------

int passed = 0;
int failed = 0;

void print(std::string_view text) {
  sys::writeStandardOutput(text.data(), text.size());
}

// Decimal with 32-bit arithmetic only (the processor's own division): the
// checker's report must not hang on the 64-bit helpers it checks.
void printNumber(uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) print({&digits[--n], 1});
}

void printHex(uint64_t value) {
  char digits[16];
  for (int i = 15; i >= 0; --i, value >>= 4) digits[i] = "0123456789ABCDEF"[value & 15];
  print("0x");
  print({digits, 16});
}

// Counts the row; a failed one prints its line (the caller adds what it
// found and ends the line with endLine) and gives true.
bool failedRow(bool ok, const char* group, const char* row) {
  if (ok) {
    ++passed;
    return false;
  }
  ++failed;
  print("FAIL ");
  print(group);
  print(" ");
  print(row);
  print(":");
  return true;
}

void endLine() {
  print("\r\n");
}

// A value in decimal when it fits into 32 bits, else in hexadecimal.
void printValue(int64_t value) {
  if (value < -0x7FFFFFFF || value > 0x7FFFFFFF) return printHex(static_cast<uint64_t>(value));
  if (value < 0) print("-");
  printNumber(static_cast<uint32_t>(value < 0 ? -value : value));
}

void checkInt(const char* group, const char* row, int64_t got, int64_t expected) {
  if (!failedRow(got == expected, group, row)) return;
  print(" got ");
  printValue(got);
  print(", expected ");
  printValue(expected);
  endLine();
}

void checkHex(const char* group, const char* row, uint64_t got, uint64_t expected) {
  if (!failedRow(got == expected, group, row)) return;
  print(" got ");
  printHex(got);
  print(", expected ");
  printHex(expected);
  endLine();
}

void checkBytes(const char* group, const char* row, const char* got, std::string_view expected) {
  bool same = true;
  for (size_t i = 0; i < expected.size(); ++i) same = same && got[i] == expected[i];
  if (!failedRow(same, group, row)) return;
  print(" got \"");
  print({got, expected.size()});
  print("\", expected \"");
  print(expected);
  print("\"");
  endLine();
}

// ---- 64-bit division ---------------------------------------------------------

constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t k2To32 = uint64_t{1} << 32;

struct UnsignedDivision {
  const char* name;
  uint64_t n, d, quotient, remainder;
};
consteval UnsignedDivision unsignedRow(const char* name, uint64_t n, uint64_t d) {
  return {name, n, d, n / d, n % d};
}

constexpr UnsignedDivision kUnsignedDivisions[] = {
    unsignedRow("ZeroByOne", 0, 1),
    unsignedRow("OneByOne", 1, 1),
    unsignedRow("SevenByThree", 7, 3),
    unsignedRow("ZeroByTheLargest", 0, kU64Max),
    unsignedRow("OneByTheLargest", 1, kU64Max),
    unsignedRow("TheLargestByOne", kU64Max, 1),
    unsignedRow("TheLargestByItself", kU64Max, kU64Max),
    unsignedRow("TheLargestByTwo", kU64Max, 2),
    unsignedRow("TheLargestByTwoTo32", kU64Max, k2To32),
    unsignedRow("TheLargestByTwoTo32PlusOne", kU64Max, k2To32 + 1),
    unsignedRow("TheLargestByTheLargest32Bit", kU64Max, 0xFFFFFFFF),
    unsignedRow("TwoTo32ByItself", k2To32, k2To32),
    unsignedRow("Below2To32By2To32", k2To32 - 1, k2To32),
    unsignedRow("TwoTo63ByThree", uint64_t{1} << 63, 3),
    unsignedRow("TwoTo63ByTwoTo63PlusOne", uint64_t{1} << 63, (uint64_t{1} << 63) + 1),
    unsignedRow("TwoTo63PlusOneByTwoTo63", (uint64_t{1} << 63) + 1, uint64_t{1} << 63),
    unsignedRow("Above2To32ByThousand", (uint64_t{1} << 40) + 12345, 1000),
    unsignedRow("Above2To32ByAPrime", 1000000000000000000, 1000000007),
    unsignedRow("ByADivisorAbove2To32", 0xFEDCBA9876543210, 0x123456789),
    unsignedRow("ByAPowerOfTwoAbove2To32", 0xFEDCBA9876543210, uint64_t{1} << 36),
    unsignedRow("ByADivisorJustBelowTheDividend", 0x123456789ABCDEF0, 0x123456789ABCDEEF),
};

struct SignedDivision {
  const char* name;
  int64_t n, d, quotient, remainder;
};
consteval SignedDivision signedRow(const char* name, int64_t n, int64_t d) {
  return {name, n, d, n / d, n % d};
}

// The quotient is cut toward zero, the remainder has the dividend's sign.
// The most negative value by -1 has no quotient and is left out.
constexpr SignedDivision kSignedDivisions[] = {
    signedRow("SevenByThree", 7, 3),
    signedRow("MinusSevenByThree", -7, 3),
    signedRow("SevenByMinusThree", 7, -3),
    signedRow("MinusSevenByMinusThree", -7, -3),
    signedRow("ZeroByMinusOne", 0, -1),
    signedRow("OneByMinusOne", 1, -1),
    signedRow("MinusOneByOne", -1, 1),
    signedRow("MinusOneByMinusOne", -1, -1),
    signedRow("MinusOneByTwoTo32", -1, int64_t{1} << 32),
    signedRow("TheMostNegativeByOne", kI64Min, 1),
    signedRow("TheMostNegativeByTwo", kI64Min, 2),
    signedRow("TheMostNegativeByMinusTwo", kI64Min, -2),
    signedRow("TheMostNegativeByThree", kI64Min, 3),
    signedRow("TheMostNegativeByItself", kI64Min, kI64Min),
    signedRow("TheMostNegativeByTheLargest", kI64Min, kI64Max),
    signedRow("TheLargestByTheMostNegative", kI64Max, kI64Min),
    signedRow("TheLargestByMinusOne", kI64Max, -1),
    signedRow("NegativeAbove2To32ByTwoTo33", -((int64_t{1} << 40) + 5), int64_t{1} << 33),
    signedRow("NegativeByANegativeAbove2To32", -0x7EDCBA9876543210, -0x123456789),
    signedRow("PositiveByANegativeAbove2To32", 0x7EDCBA9876543210, -0x123456789),
};

void checkDivision() {
  for (const UnsignedDivision& row : kUnsignedDivisions) {
    // Through volatile operands, so that the compiler calls its helpers.
    volatile uint64_t n = row.n, d = row.d;
    checkHex("UnsignedQuotient", row.name, n / d, row.quotient);
    checkHex("UnsignedRemainder", row.name, n % d, row.remainder);
    uint64_t remainder = ~row.remainder;
    uint64_t quotient = __udivmoddi4(n, d, &remainder);
    checkHex("UdivmodQuotient", row.name, quotient, row.quotient);
    checkHex("UdivmodRemainder", row.name, remainder, row.remainder);
    checkHex("UdivmodWithoutRemainder", row.name, __udivmoddi4(n, d, nullptr), row.quotient);
  }
  for (const SignedDivision& row : kSignedDivisions) {
    volatile int64_t n = row.n, d = row.d;
    checkInt("SignedQuotient", row.name, n / d, row.quotient);
    checkInt("SignedRemainder", row.name, n % d, row.remainder);
  }
}

// ---- Memory and strings ------------------------------------------------------

// memmove within "ABCDEFGH".
struct MoveCase {
  const char* name;
  int to, from, count;
  const char* expected;
};
constexpr MoveCase kMoves[] = {
    {"OverlapWithTheTargetAbove", 2, 0, 5, "ABABCDEH"},
    {"OverlapOneByteAbove", 1, 0, 7, "AABCDEFG"},
    {"OverlapWithTheTargetBelow", 0, 2, 5, "CDEFGFGH"},
    {"OverlapOneByteBelow", 0, 1, 7, "BCDEFGHH"},
    {"ApartAbove", 4, 0, 3, "ABCDABCH"},
    {"ApartBelow", 0, 5, 3, "FGHDEFGH"},
    {"OntoItself", 0, 0, 8, "ABCDEFGH"},
    {"NoBytes", 1, 0, 0, "ABCDEFGH"},
};

bool directionFlagSet() {
  uint32_t flags;
  asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
  return (flags & 0x400) != 0;
}

void checkMemmove() {
  for (const MoveCase& row : kMoves) {
    char buffer[9] = "ABCDEFGH";
    void* result = memmove(buffer + row.to, buffer + row.from, static_cast<size_t>(row.count));
    checkBytes("Memmove", row.name, buffer, row.expected);
    checkInt("MemmoveGivesTheTarget", row.name, static_cast<char*>(result) - buffer, row.to);
    checkInt("MemmoveClearsTheDirectionFlag", row.name, directionFlagSet(), false);
  }
  char buffer[9] = "ABCDEFGH";
  memcpy(buffer + 1, "xyz", 3);
  checkBytes("Memcpy", "ThreeBytesIntoTheMiddle", buffer, "AxyzEFGH");
  memset(buffer + 2, 0x12E, 4);  // the value is taken as an unsigned char
  checkBytes("Memset", "FourBytesOfTheLowByte", buffer, "Ax....GH");
  memset(buffer, '#', 0);
  checkBytes("Memset", "NoBytes", buffer, "Ax....GH");
}

struct CompareCase {
  const char* name;
  const char* a;
  const char* b;
  int count;
  int sign;
};
constexpr CompareCase kCompares[] = {
    {"EqualBytes", "abc", "abc", 3, 0},
    {"NoBytes", "abc", "xyz", 0, 0},
    {"ADifferenceBehindTheCountIsIgnored", "abcX", "abcY", 3, 0},
    {"ALowerByteIsLess", "abcX", "abcY", 4, -1},
    {"AHigherByteIsGreater", "abd", "abc", 3, 1},
    {"ByteAbove127IsGreaterThan7F", "\x80", "\x7F", 1, 1},
    {"Byte7FIsLessThanFF", "\x7F", "\xFF", 1, -1},
    {"Cp866LetterIsGreaterThanBlank", "ab\xE0", "ab ", 3, 1},
    {"ByteE0IsLessThanF0", "\xE0", "\xF0", 1, -1},
};

int sign(int value) {
  return value < 0 ? -1 : value > 0 ? 1 : 0;
}

struct FindCase {
  const char* name;
  const char* in;
  int value;
  int count;
  int at;  // -1: not found
};
constexpr FindCase kFinds[] = {
    {"TheFirstOfTwo", "ABCDC", 'C', 5, 2},
    {"AtTheStart", "ABCDC", 'A', 5, 0},
    {"AtTheLastByteCounted", "ABCDC", 'D', 4, 3},
    {"BehindTheCount", "ABCDC", 'D', 3, -1},
    {"Missing", "ABCDC", 'Z', 5, -1},
    {"NoBytes", "ABCDC", 'A', 0, -1},
    {"ANulByteInsideTheCount", "AB\0CD", 0, 5, 2},
    {"ByteAbove127", "ab\xE0\xF0", 0xE0, 4, 2},
    {"ByteAbove127GivenAsANegativeChar", "ab\xE0\xF0", -16, 4, 3},
    {"OnlyTheLowByteOfTheValue", "abc", 0x162, 3, 1},
};

struct LengthCase {
  const char* name;
  const char* text;
  int length;
};
constexpr LengthCase kLengths[] = {
    {"Empty", "", 0},
    {"OneByte", "A", 1},
    {"AFileName", "KAVRID.EXE", 10},
    {"BytesAbove127", "\xE0\xF0\xFF", 3},
    {"StopsAtTheFirstNul", "AB\0CD", 2},
};

void checkStrings() {
  for (const CompareCase& row : kCompares) {
    int got = memcmp(row.a, row.b, static_cast<size_t>(row.count));
    checkInt("MemcmpSign", row.name, sign(got), row.sign);
  }
  for (const FindCase& row : kFinds) {
    const void* found = memchr(row.in, row.value, static_cast<size_t>(row.count));
    int at = found == nullptr ? -1 : static_cast<int>(static_cast<const char*>(found) - row.in);
    checkInt("Memchr", row.name, at, row.at);
  }
  for (const LengthCase& row : kLengths) {
    checkInt("Strlen", row.name, static_cast<int64_t>(strlen(row.text)), row.length);
  }
}

// ---- The rules of dos_call_result.h and dos_screen.h -----------------------

void checkRules() {
  for (const cases::CallCase& row : cases::kCallResults)
    checkInt("CallResult", row.name, callResult(row.carry, row.ax, row.events), row.expected);
  for (const cases::ModeCase& row : cases::kModes) {
    checkInt("IsTextMode", row.name, isTextMode(row.mode, row.facts), row.text);
    checkHex("VideoSegment", row.name, videoSegment(row.mode), row.segment);
  }
  for (const cases::CellCase& row : cases::kCells)
    checkInt("CellOffset", row.name, cellOffset(row.column, row.row, row.columns), row.offset);
  for (const cases::CellWordCase& row : cases::kCellWords)
    checkHex("CellWord", row.name, cellWord(row.character, row.attribute), row.word);
  for (const cases::RowsCase& row : cases::kRows)
    checkInt("ScreenRows", row.name, screenRows(row.lastRow), row.rows);
}

// ---- The critical-error handler ----------------------------------------------

// Calls interrupt 24h as DOS does for a device fault: AH the kind of fault
// (bit 3: failing is allowed), the low byte of DI the critical-error
// number. Gives AX as the handler left it: AL is its answer.
uint16_t raiseCriticalError(uint8_t kind, uint16_t di) {
  uint16_t ax = static_cast<uint16_t>(kind << 8);
  asm volatile("int $0x24" : "+a"(ax) : "D"(di) : "memory", "cc");
  return ax;
}

struct CriticalCase {
  const char* name;
  uint8_t kind;
  uint16_t di;
  uint8_t answer;  // 3 fail, 0 ignore
  int code;        // what the call then gives
};
constexpr CriticalCase kCriticalErrors[] = {
    {"WriteProtectedFailsAndGives150", 0x38, 0x0000, 3, 150},
    {"DriveNotReadyFailsAndGives152", 0x38, 0x0002, 3, 152},
    {"GeneralFailureFailsAndGives162", 0x1A, 0x000C, 3, 162},
    {"WhereFailingIsNotAllowedItIsIgnored", 0x30, 0x0002, 0, 152},
    {"TheHighByteOfDiIsNoPartOfTheNumber", 0x38, 0x7F02, 3, 152},
};

void checkCriticalHandler() {
  for (const CriticalCase& row : kCriticalErrors) {
    takeEvents();
    uint16_t ax = raiseCriticalError(row.kind, row.di);
    checkInt("CriticalAnswer", row.name, ax & 0xFF, row.answer);
    checkHex("CriticalKeepsAh", row.name, ax >> 8, row.kind);
    checkInt("CriticalCode", row.name, callResult(true, 83, takeEvents()), row.code);
  }
}

// ---- The file side, with faults injected into dos::calls ---------------------

// DOS takes one byte less than asked; a write of no bytes (a cut) stays one.
int shortWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  return systemCalls.write(handle, buffer, count == 0 ? 0 : count - 1, written);
}

// A device fault at the write, as DOS meets it: interrupt 24h with the
// number, the handler fails it, DOS answers 83. A cut (no bytes) is made.
uint8_t faultNumber = 0;
int faultyWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  if (count == 0) return systemCalls.write(handle, buffer, count, written);
  takeEvents();
  raiseCriticalError(0x39, faultNumber);
  written = 0;
  return callResult(true, 83, takeEvents());
}

using WriteCall = int (*)(uint16_t, const void*, uint16_t, uint16_t&);

// The first bytes of a file of drive C:, read through DOS.
struct FileBytes {
  char bytes[64] = {};
  size_t length = 0;
  bool missing = true;
};
FileBytes fileBytes(const char* name) {
  FileBytes out;
  sys::Handle handle = sys::kNoHandle;
  if (sys::openForReading(name, handle, sys::Accept::AnyFile) != 0) return out;
  out.missing = false;
  sys::read(handle, out.bytes, sizeof out.bytes, out.length);
  sys::close(handle);
  return out;
}

void writeWhole(const char* name, std::string_view bytes) {
  resetTextLayer();
  TextFile f;
  bindName(f, name);
  openForWriting(f);
  write(f, bytes);
  close(f);
}

constexpr std::string_view kOld = "OLD\r\n";
// Longer than the 128-byte transfer buffer: handed on in the middle of the
// statement.
constexpr std::string_view kLongLine =
    "MsgArea 1 ......................................................................"
    "................................................................................";

struct FileCase {
  const char* name;
  const char* file;
  bool append;  // to a file holding kOld; otherwise created
  WriteCall write;
  uint8_t fault;
  bool rollBackAfterClose;  // the cut after the close, not in the middle
  int code;
  const char* expected;  // what the file holds afterwards; nullptr: not checked
};
constexpr FileCase kFiles[] = {
    {"AShortBlockIsCutBackInTheMiddle", "CUT1.TXT", true, shortWrite, 0, false, 101, "OLD\r\n"},
    {"AShortBlockIsCutBackAfterItsClose", "CUT2.TXT", true, shortWrite, 0, true, 101, "OLD\r\n"},
    {"WriteProtectedIs150", "FAULT1.TXT", true, faultyWrite, 0, false, 150, "OLD\r\n"},
    {"GeneralFailureIs162", "FAULT2.TXT", true, faultyWrite, 12, false, 162, "OLD\r\n"},
};

void checkFile(const FileCase& row) {
  if (row.append && row.file != std::string_view("NUL")) writeWhole(row.file, kOld);
  resetTextLayer();
  faultNumber = row.fault;
  calls.write = row.write;
  TextFile f;
  bindName(f, row.file);
  if (row.append) {
    openForAppending(f);
  } else {
    openForWriting(f);
  }
  writeLine(f, row.rollBackAfterClose ? std::string_view("NEW") : kLongLine);
  if (row.rollBackAfterClose) close(f);
  rollBackAppend(f);
  if (f.mode == FileMode::Writing) close(f);
  calls.write = systemCalls.write;
  checkInt("FileCode", row.name, ioError, row.code);
  if (row.expected == nullptr) return;
  FileBytes after = fileBytes(row.file);
  if (failedRow(!after.missing && std::string_view(after.bytes, after.length) == row.expected,
                "FileBytes", row.name)) {
    if (after.missing) {
      print(" missing");
    } else {
      print(" holds \"");
      print({after.bytes, after.length});
      print("\"");
    }
    endLine();
  }
}

void checkFiles() {
  // The short writes that every system shares: a device on NUL, a disk
  // file created.
  for (const kavrid::cases::ShortWriteCase& row : kavrid::cases::kShortWrites) {
    checkFile({row.name, row.device ? "NUL" : "SHORT.TXT", row.device, shortWrite, 0, false,
               row.code, nullptr});
  }
  for (const FileCase& row : kFiles) checkFile(row);
  // DOS's own numbers pass through unchanged.
  struct Missing {
    const char* name;
    const char* file;
    int code;
  };
  for (const Missing& row : {Missing{"AMissingFileIsDos2", "NOSUCH.TXT", 2},
                             Missing{"AMissingFolderIsDos3", "NODIR\\NOSUCH.TXT", 3}}) {
    resetTextLayer();
    TextFile f;
    bindName(f, row.file);
    openForReading(f);
    checkInt("FileCode", row.name, ioError, row.code);
  }
  resetTextLayer();
}

// ---- What tells files apart -------------------------------------------------

// DOS's true names for the names of the rows, as 60h gives them; "BAD" is a
// name DOS cannot resolve (3), "FAULT" meets a device fault (162).
int trueNamesAsked = 0;
int fakeTrueName(const char* name, char* full) {
  ++trueNamesAsked;
  struct Known {
    std::string_view name;
    const char* full;
  };
  for (const Known& k :
       {Known{"n1.txt", "C:\\DIR\\N1.TXT"}, Known{".\\N1.TXT", "C:\\DIR\\N1.TXT"},
        Known{"n2.txt", "C:\\DIR\\N2.TXT"}, Known{"D:N1.TXT", "D:\\DIR\\N1.TXT"}}) {
    if (k.name == name) {
      std::memcpy(full, k.full, std::strlen(k.full) + 1);
      return 0;
    }
  }
  return std::string_view(name) == "FAULT" ? kWriteProtected + 12 : 3;
}

struct SameFileCase {
  const char* name;
  const char* a;
  const char* b;
  bool same;
};
constexpr SameFileCase kSameFiles[] = {
    {"TwoSpellingsOfOneFile", "n1.txt", ".\\N1.TXT", true},
    {"AnotherFileInTheFolder", "n1.txt", "n2.txt", false},
    {"TheSamePathOnAnotherDrive", "n1.txt", "D:N1.TXT", false},
    {"ANameDosCannotResolveIsNoFile", "BAD", "BAD", false},
};

void checkNames() {
  resetTextLayer();
  calls.trueName = fakeTrueName;
  for (const SameFileCase& row : kSameFiles) {
    sys::FileId a, b;
    checkInt("NameCode", row.name, sys::identifyName(row.a, a) + sys::identifyName(row.b, b), 0);
    checkInt("SameFile", row.name, sys::sameFile(a, b), row.same);
  }
  sys::FileId id;
  checkInt("NameCode", "ADeviceFaultIsPassedOn", sys::identifyName("FAULT", id), 162);
  // A name asked again is known without a call of DOS.
  sys::identifyName("n2.txt", id);
  const int before = trueNamesAsked;
  sys::identifyName("n2.txt", id);
  checkInt("NameCalls", "ANameAskedAgainAsksDosNothing", trueNamesAsked - before, 0);
  calls.trueName = systemCalls.trueName;

  // The scratch file's open: an old file is kept as it was, for the text
  // layer to empty once it may; a missing one is made.
  writeWhole("KEEP.TXT", kOld);
  sys::erase("MADE.TXT");
  struct CreateCase {
    const char* name;
    const char* file;
    int64_t size;
  };
  for (const CreateCase& row : {CreateCase{"AnOldFileIsOpenedAsItIs", "KEEP.TXT", 5},
                                CreateCase{"AMissingFileIsMade", "MADE.TXT", 0}}) {
    sys::Handle handle = sys::kNoHandle;
    int64_t size = -1;
    sys::FileId made;
    checkInt("CreateCode", row.name, sys::createFile(row.file, handle, size, made), 0);
    checkInt("CreateSize", row.name, size, row.size);
    checkInt("CreateKnowsTheFile", row.name, made.known, 1);
    sys::close(handle);
  }
  FileBytes kept = fileBytes("KEEP.TXT");
  checkInt("CreateKeeps", "AnOldFileIsOpenedAsItIs",
           std::string_view(kept.bytes, kept.length) == kOld, 1);
  resetTextLayer();
}

// ---- The stores' memory from DOS --------------------------------------------

// DOS's answers to 48h as the rows give them, or DOS's own (noted).
struct Allocation {
  int code;          // of a request for FFFFh paragraphs
  uint16_t largest;  // what DOS says it has then
  int codeThen;      // of the request for the largest (-1: DOS's own)
};
Allocation allocationAnswer;
bool ownAllocation = false;
int allocationsAsked = 0;
uint16_t segmentGiven = 0;
int fakeAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  ++allocationsAsked;
  if (ownAllocation || (paragraphs != 0xFFFF && allocationAnswer.codeThen < 0)) {
    int code = systemCalls.allocate(paragraphs, segment, largest);
    if (code == 0) segmentGiven = segment;
    return code;
  }
  segment = 0;
  largest = allocationAnswer.largest;
  return paragraphs == 0xFFFF ? allocationAnswer.code : allocationAnswer.codeThen;
}

// The stores' memory taken anew with DOS answering as the row says (own:
// DOS's own answers); DOS gives every block back at the program's end.
uint32_t takeWith(const Allocation& answer, bool own) {
  forgetStoreBlock();
  allocationAnswer = answer;
  ownAllocation = own;
  allocationsAsked = 0;
  segmentGiven = 0;
  return storeMemory.take();
}

void checkStoreMemory() {
  calls.allocate = fakeAllocate;
  struct Row {
    const char* name;
    Allocation answer;
    uint32_t size;
    int asked;
  };
  for (const Row& row :
       {Row{"DosHasNoMemory", {8, 0, 8}, 0, 1}, Row{"DosFailsTheSecondRequest", {8, 100, 8}, 0, 2},
        Row{"AnotherErrorIsNoMemory", {7, 100, -1}, 0, 1},
        Row{"TheLargestBlockIsTaken", {8, 100, -1}, 1600, 2}}) {
    checkInt("StoreSize", row.name, takeWith(row.answer, false), row.size);
    checkInt("StoreAsked", row.name, allocationsAsked, row.asked);
    // Taken once: the next store asks DOS nothing.
    checkInt("StoreSizeAgain", row.name, storeMemory.take(), row.size);
    checkInt("StoreAskedAgain", row.name, allocationsAsked, row.asked);
  }

  // DOS's own largest block, over 64 KB: a byte at an offset lies in the
  // segment of the block plus the offset's paragraphs, at its last four
  // bits, and a read or write across a segment's end is whole.
  const uint32_t size = takeWith({}, true);
  checkInt("StoreOwnBlockOver64KB", "Size", size > 0x10000 && size % 16 == 0, 1);
  struct Place {
    const char* name;
    uint32_t at;
  };
  const char pattern[] = "0123456789ABCDEFGHIJ";
  for (const Place& place : {Place{"TheStart", 0}, Place{"AcrossTheFirst64KB", 0xFFF6},
                             Place{"BeyondIt", 70001}, Place{"TheEnd", size - 20}}) {
    storeMemory.write(place.at, pattern, 20);
    char back[20] = {};
    storeMemory.read(place.at, back, 20);
    checkBytes("StoreBytes", place.name, back, {pattern, 20});
    const uint32_t last = place.at + 19;
    checkInt("StorePlace", place.name,
             peek<uint8_t>(static_cast<uint16_t>(segmentGiven + (last >> 4)),
                           static_cast<uint16_t>(last & 15)),
             'J');
  }

  // The stores over it: 5,000 tags of 20 characters and 2,000 report lines
  // of 100, the tags found in another letter case, the lines given back in
  // order, nothing left out.
  forgetTags();
  forgetReportLines();
  auto tagOf = [](char* t, int i) {
    std::memcpy(t, "NODE.ECHO.AREA.00000", 20);
    for (int k = 19; i > 0; --k, i /= 10) t[k] = static_cast<char>('0' + i % 10);
  };
  char t[20];
  char line[100];
  int notNoted = 0, notFound = 0, wrongLine = 0, foundStranger = 0, notKept = 0, wrongBack = 0;
  for (int i = 1; i <= 5000; ++i) {
    tagOf(t, i);
    notNoted += !noteTag({t, 20}, {.inControlFile = true, .line = i});
    if (i <= 2000) {
      std::memset(line, 'a' + i % 26, sizeof line);
      notKept += !keepReportLine({line, sizeof line});
    }
  }
  for (int i = 1; i <= 5000; ++i) {
    tagOf(t, i);
    for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    KnownTag where;
    notFound += !findTag({t, 20}, where);
    wrongLine += where.line != i;
    tagOf(t, i + 5000);
    foundStranger += findTag({t, 20}, where);
  }
  uint32_t cursor = 0;
  int lines = 0;
  for (std::string_view back; nextReportLine(cursor, 0, back);) {
    ++lines;
    wrongBack += back.size() != 100 || back[0] != 'a' + lines % 26 || back[99] != back[0];
  }
  checkInt("Stores", "EveryTagNoted", notNoted, 0);
  checkInt("Stores", "EveryTagFoundInAnotherCase", notFound, 0);
  checkInt("Stores", "EveryTagWithItsLine", wrongLine, 0);
  checkInt("Stores", "NoTagNeverNotedFound", foundStranger, 0);
  checkInt("Stores", "EveryLineKept", notKept + reportLinesLeftOut(), 0);
  checkInt("Stores", "EveryLineBackInOrder", lines, 2000);
  checkInt("Stores", "EveryLineBackWhole", wrongBack, 0);
  forgetTags();
  forgetReportLines();
  forgetStoreBlock();
  calls.allocate = systemCalls.allocate;
}

}  // namespace
}  // namespace kavrid::dos

int main(int, char**) {
  using namespace kavrid::dos;
  installHandlers();
  checkDivision();
  checkMemmove();
  checkStrings();
  checkRules();
  checkCriticalHandler();
  checkFiles();
  checkNames();
  checkStoreMemory();
  removeHandlers();
  printNumber(static_cast<uint32_t>(passed));
  print(" passed, ");
  printNumber(static_cast<uint32_t>(failed));
  print(" failed\r\n");
  return failed == 0 ? 0 : 1;
}
