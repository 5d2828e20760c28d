#include "text/stop.h"

#include <string_view>

#include "text/operator_text.h"
#include "text/system.h"

namespace kavrid {

ErrorCode ioError = 0;

namespace {

RunEndHook runEndHook = nullptr;

// What the last failure met, kept for the stop's words; known is false
// until a failure has been noted.
bool failureKnown = false;
FailedFile failedFile;
LeftBehind left;

#if !defined(KAVRID_DOS)
// The stop under way, kept for tellStopUnderWay.
bool stopping = false;
ErrorCode stoppingCode = 0;
CheckLocation stoppingAt{};
std::string_view sayingWords;
#endif

// The code as the stop shows it: exactly three decimal digits, with
// leading zeros.
constexpr size_t kCodeDigits = 3;
int64_t shownCode(ErrorCode code) {
  return code % 1000;
}

// A file's role and name, as the stop's words show them ("SQUISH.CFG
// "x/SQUISH.CFG""); the name under the operator's rule.
void addFile(OperatorText& w, const FailedFile& file) {
  if (file.role != nullptr) w.add(file.role);
  if (file.console) {
    if (file.role == nullptr) w.add("the console");
    return;
  }
  if (file.role != nullptr) w.add(" ");
  if (file.name.empty()) {
    w.add(file.input ? "(the standard input)" : "(the standard output)");
  } else {
    w.addQuoted(file.name.view(), ShownAs::SystemText, file.nameFits);
  }
}

// The meaning of a code in words: the system's codes (as DOS numbered them)
// and the text layer's own.
const char* reasonOf(ErrorCode code) {
  struct Reason {
    ErrorCode code;
    const char* words;
  };
  static constexpr Reason kReasons[] = {
      {kInvalidFunction, "invalid function"},
      {kFileNotFound, "file not found"},
      {kPathNotFound, "path not found"},
      {kTooManyOpenFiles, "too many open files"},
      {kAccessDenied, "access denied"},
      {kInvalidHandle, "invalid handle"},
      {kNotEnoughMemory, "not enough memory"},
      {kInvalidAccessCode, "invalid access code"},
      {kInvalidDrive, "invalid drive"},
      {kSharingViolation, "sharing violation"},
      {kLockViolation, "lock violation"},
      {kDiskWriteError, "disk full"},
      {kNotBound, "file not bound to a name"},
      {kNotOpen, "file not open"},
      {kNotOpenForReading, "file not open for reading"},
      {kNotOpenForWriting, "file not open for writing"},
      {kInvalidNumber, "invalid number"},
      {kWriteProtected, "write-protected"},
      {kUnitNotRecognised, "unit not recognised"},
      {kDriveNotReady, "drive not ready"},
      {kCommandNotRecognised, "command not recognised"},
      {kDataError, "data error"},
      {kBadRequestLength, "bad request length"},
      {kSeekError, "seek error"},
      {kMediaTypeNotRecognised, "media type not recognised"},
      {kSectorNotFound, "sector not found"},
      {kPrinterOutOfPaper, "printer out of paper"},
      {kWriteFault, "write fault"},
      {kReadFault, "read fault"},
      {kGeneralFailure, "general failure"},
      {kArithmeticOverflow, "arithmetic overflow"},
  };
  for (const Reason& r : kReasons) {
    if (r.code == code) return r.words;
  }
  return nullptr;
}

}  // namespace

void setIoError(ErrorCode code, const FailedFile& what) {
  ioError = code;
  failureKnown = true;
  failedFile = what;
}

#if !defined(KAVRID_DOS)
CheckLocation locate(StopUnit unit, const std::source_location& where) {
  return {unit.number, static_cast<uint16_t>(where.line())};
}
#endif

BoundedString stopLine(ErrorCode code, CheckLocation at) {
  // The code's digits and the location's two halves take the places of the
  // zeros.
  char line[] = "Runtime error 000 at 0000:0000.\r\n";
  constexpr size_t kCodeAt = 14, kUnitAt = kCodeAt + kCodeDigits + 4, kLineAt = kUnitAt + 4 + 1;
  decimalForm(shownCode(code), line + kCodeAt, kCodeDigits);
  hexForm(at.unit, 4, LetterCase::Upper, line + kUnitAt);
  hexForm(at.line, 4, LetterCase::Upper, line + kLineAt);
  return BoundedString(std::string_view(line, sizeof line - 1));
}

size_t stopWords(ErrorCode code, char* out, size_t capacity) {
  // A name from the settings file is shown under the operator's rule, so
  // that no settings file can send sequences to the operator's terminal;
  // a long one is shortened, never the reason.
  OperatorText w(out, capacity);
  w.add("kavrid: ");
  if (failureKnown) {
    addFile(w, failedFile);
    w.add(": ");
  }
  if (const char* reason = reasonOf(code)) {
    w.add(reason);
  } else {
    w.add("error ").addNumber(shownCode(code), kCodeDigits);
  }
  if (code == kNameDoesNotFit && failureKnown && !failedFile.nameFits) {
    w.add(" (the name is longer than 255 bytes)");
  }
  if (failureKnown && failedFile.detail != nullptr) {
    w.add(" (");
    w.add(failedFile.detail);
    if (failedFile.detailRole != nullptr) w.add(failedFile.detailRole);
    w.add(")");
  }
  return w.finish();
}

void noteLeftBehind(const LeftBehind& what) {
  left = what;
}

size_t leftBehindWords(char* out, size_t capacity, const int16_t* area) {
  if (left.bytes == 0) return 0;
  OperatorText w(out, capacity);
  w.add("kavrid: ");
  FailedFile file;
  file.role = left.role;
  if (left.name != nullptr) file.name = *left.name;
  file.nameFits = left.nameFits;
  addFile(w, file);
  w.add(": the block");
  if (area != nullptr) w.add(" of area ").addNumber(*area);
  w.add(" could not be taken back: ").addNumber(left.bytes).add(" of its bytes ");
  if (!left.measured) w.add("may ");
  w.add("remain, from byte ").addNumber(left.from);
  return w.finish();
}

void stopRun(ErrorCode code, CheckLocation at) {
#if !defined(KAVRID_DOS)
  stopping = true;
  stoppingCode = code;
  stoppingAt = at;
#endif
  if (runEndHook != nullptr) runEndHook();
  BoundedString line = stopLine(code, at);
  sys::writeStandardOutput(line.view().data(), static_cast<size_t>(line.length()));
  char words[2 * BoundedString::capacity];
  sys::explainStop(words, stopWords(code, words, sizeof words),
                   failureKnown && failedFile.alwaysExplained);
  if (size_t n = leftBehindWords(words, sizeof words); n > 0) sys::sayAfterStop(words, n);
  sys::exitProcess(code);
}

#if defined(KAVRID_DOS)
// Never inlined nor called as a jump, so that its return address is the
// code right behind the check.
__attribute__((noipa)) void checkIo() {
  if (ioError == 0) return;
  auto behind = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  stopRun(ioError, {0x0000, static_cast<uint16_t>(behind)});
}
#else
void checkIo(StopUnit unit, const std::source_location& where) {
  if (ioError == 0) return;
  stopRun(ioError, locate(unit, where));
}
#endif

void endRun(int status) {
  if (runEndHook != nullptr) runEndHook();
  sys::exitProcess(status);
}

void endRunSaying(int status, std::string_view words) {
#if !defined(KAVRID_DOS)
  sayingWords = words;
#endif
  if (runEndHook != nullptr) runEndHook();
  sys::explainStop(words.data(), words.size(), false);
  sys::exitProcess(status);
}

#if !defined(KAVRID_DOS)
void tellStopUnderWay(void (*write)(std::string_view line)) {
  if (!stopping) {
    if (!sayingWords.empty()) write(sayingWords);
    return;
  }
  BoundedString line = stopLine(stoppingCode, stoppingAt);
  std::string_view shown = line.view();
  write(shown.substr(0, shown.size() - 2));  // without its CR LF
  char words[2 * BoundedString::capacity];
  write(std::string_view(words, stopWords(stoppingCode, words, sizeof words)));
}
#endif

void setRunEndHook(RunEndHook hook) {
  runEndHook = hook;
}

void resetStop() {
  ioError = 0;
  failureKnown = false;
  failedFile = FailedFile{};
  left = LeftBehind{};
#if !defined(KAVRID_DOS)
  stopping = false;
  sayingWords = {};
#endif
}

}  // namespace kavrid
