// The Windows side: files through the Win32 API with faults injected into
// its call table, the error numbers, a read that a break breaks off, and the
// console's keys and control events.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/system_seam.h"
#include "support/table_rows.h"
#include "support/text_file_fixture.h"
#include "text/append_rollback.h"
#include "text/console.h"
#include "text/system.h"
#include "text/system_console.h"
#include "text/windows/windows_calls.h"
#include "text/windows/windows_console.h"

namespace kavrid {
namespace {

using kavrid::testing::ByName;
using kavrid::testing::printRow;
using kavrid::testing::readFile;
using kavrid::testing::TextFileTest;
using kavrid::testing::writeFile;

TEST(ErrorCodes, WindowsNumbersAreTheDosNumbers) {
  struct Row {
    DWORD error;
    int code;
  };
  for (Row r :
       {Row{ERROR_FILE_NOT_FOUND, 2}, Row{ERROR_PATH_NOT_FOUND, 3},
        Row{ERROR_TOO_MANY_OPEN_FILES, 4}, Row{ERROR_ACCESS_DENIED, 5},
        Row{ERROR_INVALID_HANDLE, 6}, Row{ERROR_SHARING_VIOLATION, 32},
        Row{ERROR_WRITE_PROTECT, 150}, Row{ERROR_BAD_UNIT, 151}, Row{ERROR_NOT_READY, 152},
        Row{ERROR_CRC, 154}, Row{ERROR_SEEK, 156}, Row{ERROR_SECTOR_NOT_FOUND, 158},
        Row{ERROR_OUT_OF_PAPER, 159}, Row{ERROR_WRITE_FAULT, 160}, Row{ERROR_READ_FAULT, 161},
        Row{ERROR_GEN_FAILURE, 162}, Row{ERROR_HANDLE_DISK_FULL, 101}, Row{ERROR_DISK_FULL, 101},
        Row{ERROR_INVALID_NAME, 3}, Row{ERROR_BAD_PATHNAME, 3}, Row{ERROR_FILENAME_EXCED_RANGE, 3},
        Row{ERROR_DIRECTORY, 3},
        // A pipe whose reader has gone: a write fault, as on POSIX.
        Row{ERROR_BROKEN_PIPE, 160}, Row{ERROR_NO_DATA, 160}, Row{ERROR_PIPE_NOT_CONNECTED, 160},
        // Windows' own numbers from 100 up: general failure, never
        // one of the program's own codes.
        Row{ERROR_NOT_LOCKED, 162}, Row{ERROR_NO_SYSTEM_RESOURCES, 162}, Row{NO_ERROR, 162}}) {
    EXPECT_EQ(windows::errorCode(r.error), r.code) << r.error;
  }
}

// Every Windows number gives a code that the stop's words know: a number with
// no DOS counterpart goes to the nearest DOS code (87, the console's refusal
// of an open for reading, gives 12, never "error 087").
TEST(ErrorCodes, EveryWindowsNumberHasWords) {
  resetTextLayer();
  // The sweep includes numbers that Windows does not define, so it checks the fallback as well as
  // the table.
  for (DWORD error = 0; error <= 20000; ++error) {
    const int code = windows::errorCode(error);
    char words[200];
    // stopWords returns the length it wrote, and the string takes exactly that many characters, so
    // the buffer needs no terminating zero here.
    std::string text(words, stopWords(static_cast<uint16_t>(code), words, sizeof words));
    // "error " begins the wording for a code without words of its own. The assertion stops at the
    // first such number rather than reporting thousands.
    ASSERT_EQ(text.find("error "), std::string::npos) << error << " gives " << code << ": " << text;
  }
  EXPECT_EQ(windows::errorCode(ERROR_INVALID_PARAMETER), 12);
  EXPECT_EQ(windows::errorCode(ERROR_NOT_SUPPORTED), 1);
  EXPECT_EQ(windows::errorCode(ERROR_ALREADY_EXISTS), 5);
  EXPECT_EQ(windows::errorCode(ERROR_BAD_NETPATH), 3);
  EXPECT_EQ(windows::errorCode(1295), 101);  // the disk quota exceeded
}

// A fault injected into one entry of the call table: the call fails with
// the error number set here.
DWORD injected = 0;
// CreateFileA reports failure with INVALID_HANDLE_VALUE, not with a null handle, so the fake must
// do the same.
HANDLE WINAPI failingCreate(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  SetLastError(injected);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI failingRead(HANDLE, LPVOID, DWORD, LPDWORD got, LPOVERLAPPED) {
  *got = 0;
  SetLastError(injected);
  return FALSE;
}
BOOL WINAPI failingWrite(HANDLE, LPCVOID, DWORD, LPDWORD written, LPOVERLAPPED) {
  *written = 0;
  SetLastError(injected);
  return FALSE;
}
BOOL WINAPI failingSeek(HANDLE, LARGE_INTEGER, PLARGE_INTEGER, DWORD) {
  SetLastError(injected);
  return FALSE;
}
BOOL WINAPI failingCut(HANDLE) {
  SetLastError(injected);
  return FALSE;
}
// FILE_TYPE_UNKNOWN can also be a valid answer of GetFileType; only the last error tells the two
// apart, so it has to be set here.
DWORD WINAPI failingType(HANDLE) {
  SetLastError(injected);
  return FILE_TYPE_UNKNOWN;
}
// The handle is really closed first, so no open file is left behind. The error is set after that,
// since the real call could change the last error.
BOOL WINAPI failingClose(HANDLE h) {
  windows::systemCalls.closeHandle(h);
  SetLastError(injected);
  return FALSE;
}
BOOL WINAPI failingDelete(LPCSTR) {
  SetLastError(injected);
  return FALSE;
}

// The call table is shared by the whole process. Restoring it in TearDown also covers a test that
// an ASSERT ends early, and it comes before the base class cleans up, so that the cleanup runs on
// the real calls.
class Faults : public TextFileTest {
 protected:
  void TearDown() override {
    windows::calls = windows::systemCalls;
    TextFileTest::TearDown();
  }
};

enum class Step { OpenForWriting, OpenForAppending, ReadLine, Close, Erase };
// One fault and the operation that must meet it. inject is a plain function pointer, so the
// lambdas in the table can capture nothing, and the error number travels through the global
// injected instead.
struct FaultCase {
  const char* name;
  void (*inject)();
  DWORD error;
  Step step;
  uint16_t expected;
};
void PrintTo(const FaultCase& c, std::ostream* os) {
  // Indexed by the value of Step, so the words must keep the order of the enumerators.
  static const char* const kSteps[] = {"open for writing", "open for appending", "read line",
                                       "close", "erase"};
  printRow(os, c.name)("error", static_cast<unsigned long>(c.error))(
      "step", kSteps[static_cast<int>(c.step)])("expected", c.expected);
}
class DeviceFaults : public Faults, public ::testing::WithParamInterface<FaultCase> {};

// Prepares the file with the real calls, puts the fault in, takes one step, then restores the
// table before checking. Whatever has to succeed must therefore come before inject.
TEST_P(DeviceFaults, FailAtOnceWithTheirCode) {
  const FaultCase& c = GetParam();
  // The 0x1A is the DOS end-of-text mark. It stands in the file's tail so that an open for
  // appending has something to find and cut off, which the TailSeek, TailRead and TailCut cases
  // depend on.
  writeFile(path("file"), "line one\r\nline two\x1A\r\n");
  bindName(f_, path("file"));
  // Reading and closing need a file that is already open, and that open must not meet the fault.
  // The other steps are themselves the first use of the file.
  if (c.step == Step::ReadLine) {
    openForReading(f_);
  } else if (c.step == Step::Close) {
    openForWriting(f_);
    // These 7 bytes are less than one 128-byte piece, so they stay in the buffer until close. That
    // is how the failing writes come to be seen at Step::Close.
    write(f_, "pending");
  }
  ASSERT_EQ(ioError, 0);
  injected = c.error;
  c.inject();
  switch (c.step) {
    case Step::OpenForWriting:
      openForWriting(f_);
      break;
    case Step::OpenForAppending:
      openForAppending(f_);
      break;
    case Step::ReadLine:
      // A failed read gives an empty line, not part of one; the error shows only in ioError.
      EXPECT_EQ(readLine(f_).str(), "");
      break;
    case Step::Close:
      close(f_);
      break;
    case Step::Erase:
      eraseFile(f_);
      break;
  }
  windows::calls = windows::systemCalls;
  EXPECT_EQ(ioError, c.expected);
  // Only the steps that open or close must end with the file closed, even when they fail. Erase
  // never opened it, and after a failed read the mode is not checked.
  if (c.step != Step::Erase && c.step != Step::ReadLine) {
    EXPECT_EQ(f_.mode, FileMode::Closed);
  }
}
// The three Write cases take the same path and differ only in the error number. In CloseFails the
// pending bytes are really written and only the close reports a fault, so its 162 shows that the
// result of closing is not dropped.
INSTANTIATE_TEST_SUITE_P(
    Calls, DeviceFaults,
    ::testing::Values(
        FaultCase{"CreateWriteProtected", [] { windows::calls.createFileA = failingCreate; },
                  ERROR_WRITE_PROTECT, Step::OpenForWriting, 150},
        FaultCase{"CreateNotReady", [] { windows::calls.createFileA = failingCreate; },
                  ERROR_NOT_READY, Step::OpenForAppending, 152},
        FaultCase{"DeviceTest", [] { windows::calls.getFileType = failingType; }, ERROR_GEN_FAILURE,
                  Step::OpenForWriting, 162},
        FaultCase{"TailSeek", [] { windows::calls.setFilePointerEx = failingSeek; }, ERROR_SEEK,
                  Step::OpenForAppending, 156},
        FaultCase{"TailRead", [] { windows::calls.readFile = failingRead; }, ERROR_READ_FAULT,
                  Step::OpenForAppending, 161},
        FaultCase{"TailCut", [] { windows::calls.setEndOfFile = failingCut; }, ERROR_WRITE_FAULT,
                  Step::OpenForAppending, 160},
        FaultCase{"Read", [] { windows::calls.readFile = failingRead; }, ERROR_CRC, Step::ReadLine,
                  154},
        FaultCase{"WriteDiskFull", [] { windows::calls.writeFile = failingWrite; }, ERROR_DISK_FULL,
                  Step::Close, 101},
        FaultCase{"WriteHandleDiskFull", [] { windows::calls.writeFile = failingWrite; },
                  ERROR_HANDLE_DISK_FULL, Step::Close, 101},
        FaultCase{"WriteSectorNotFound", [] { windows::calls.writeFile = failingWrite; },
                  ERROR_SECTOR_NOT_FOUND, Step::Close, 158},
        FaultCase{"CloseFails", [] { windows::calls.closeHandle = failingClose; },
                  ERROR_GEN_FAILURE, Step::Close, 162},
        FaultCase{"EraseDenied", [] { windows::calls.deleteFileA = failingDelete; },
                  ERROR_ACCESS_DENIED, Step::Erase, 5}),
    ByName());

// The file does hold a line, so atEnd can be true only because the read failed with
// ERROR_BROKEN_PIPE. Windows reports a closed writing end that way, and it must count as the end
// of the data, with ioError left at 0.
TEST_F(Faults, APipeWhoseWriterHasGoneIsAtTheEndOfItsData) {
  writeFile(path("file"), "line\r\n");
  bindName(f_, path("file"));
  openForReading(f_);
  injected = ERROR_BROKEN_PIPE;
  windows::calls.readFile = failingRead;
  EXPECT_TRUE(atEnd(f_));
  EXPECT_EQ(ioError, 0);
}

// A cut-back that the system refuses leaves bytes of the block in the file:
// the file's length, looked at again, tells how many, for the stop and the
// report, as on the other editions.
TEST_F(Faults, ACutBackThatFailsIsToldWithTheBytesThatRemain) {
  writeFile(path("MSGAREA.CTL"), "old\r\n");
  bindName(f_, path("MSGAREA.CTL"));
  openForAppending(f_);
  ASSERT_EQ(ioError, 0);
  write(f_, std::string(128, 'w'));  // one piece, handed on
  write(f_, std::string(10, 'v'));   // in the buffer, dropped by the roll-back
  ASSERT_EQ(ioError, 0);
  injected = ERROR_ACCESS_DENIED;
  windows::calls.setEndOfFile = failingCut;
  rollBackAppend(f_);
  windows::calls = windows::systemCalls;
  EXPECT_EQ(readFile(path("MSGAREA.CTL")), "old\r\n" + std::string(128, 'w'));
  char words[512];
  std::string_view told(words, leftBehindWords(words, sizeof words));
  EXPECT_TRUE(
      told.ends_with(": the block could not be taken back: 128 of its bytes remain, from byte 5"))
      << told;
}

// Wine cannot read the identity of its handle of a Unix file (a standard
// stream redirected): such a file is only unknown, never a stop, while the
// run's own file, which is told from the others by its identity, is refused.
BOOL WINAPI failingInformation(HANDLE, LPBY_HANDLE_FILE_INFORMATION) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

TEST_F(Faults, AFileWhoseIdentityCannotBeReadIsUnknown) {
  writeFile(path("file"), "line\r\n");
  bindName(f_, path("file"));
  openForReading(f_);
  ASSERT_EQ(ioError, 0);
  sys::FileId id;
  ASSERT_EQ(sys::identify(f_.open.handle, id), 0);
  EXPECT_TRUE(id.known);
  windows::calls.getFileInformationByHandle = failingInformation;
  EXPECT_EQ(sys::identify(f_.open.handle, id), 0);
  EXPECT_FALSE(id.known);
}

TEST_F(Faults, TheRunsOwnFileWhoseIdentityCannotBeReadIsRefused) {
  writeFile(path("own"), "kept\r\n");
  bindName(f_, path("own"));
  windows::calls.getFileInformationByHandle = failingInformation;
  openForWriting(f_, FileLock::UntilErased);
  EXPECT_EQ(ioError, 5);
  EXPECT_NE(f_.mode, FileMode::Writing);
  windows::calls = windows::systemCalls;
  EXPECT_EQ(readFile(path("own")), "kept\r\n");  // not emptied
}

// The arguments are read from the command line as the system holds it, in
// UTF-16, split by the system's rules, and given as UTF-8: no character is
// changed by a code page.
LPWSTR WINAPI madeUpCommandLine() {
  static wchar_t line[] =
      L"kavrid.exe --access=\"\u0427\u0438 \u0442\u0430\" --first=\uFF11\uFF10 "
      L"--config=a\\\"b C:\\x\\";
  return line;
}

TEST_F(Faults, TheArgumentsAreTheWideCommandLineAsUtf8) {
  windows::calls.getCommandLineW = madeUpCommandLine;
  int argc = 0;
  const char* const* argv = nullptr;
  sys::systemArguments(argc, argv);
  ASSERT_EQ(argc, 5);
  EXPECT_STREQ(argv[0], "kavrid.exe");
  EXPECT_STREQ(argv[1], "--access=\xD0\xA7\xD0\xB8 \xD1\x82\xD0\xB0");  // quoted: one argument
  EXPECT_STREQ(argv[2], "--first=\xEF\xBC\x91\xEF\xBC\x90");            // full-width, as they are
  EXPECT_STREQ(argv[3], "--config=a\"b");  // a backslash in front of a quote keeps it
  EXPECT_STREQ(argv[4], "C:\\x\\");
  EXPECT_EQ(argv[5], nullptr);
}

// Under Wine a signal can end the thread that makes the run in the middle of
// a block's write, running no more of its code; the waiting thread ends the
// run as a break. What that block had written is taken back first, so that
// only whole blocks stay.
TextFile* endedInside = nullptr;
void appendAndEndTheThread() {
  openForAppending(*endedInside);
  beginWholeAppend(endedInside);
  write(*endedInside, std::string(200, 'b'));  // 128 bytes of it on disk
  ExitThread(0);
}

TEST_F(TextFileTest, ABlockWhoseThreadIsEndedIsTakenBack) {
  writeFile(path("ctl"), "old\r\n");
  bindName(f_, path("ctl"));
  endedInside = &f_;
  std::string out, err;
  kavrid::testing::takeOverProcess(&out, &err);
  int status = -1;
  try {
    windows::runGuarded(appendAndEndTheThread);
  } catch (const kavrid::testing::ProcessExit& e) {
    status = e.status;
  }
  kavrid::testing::giveBackProcess();
  breakPending = 0;
  EXPECT_EQ(status, 255);
  EXPECT_EQ(readFile(path("ctl")), "old\r\n");
  EXPECT_NE(f_.mode, FileMode::Writing);
}

// A lock that another run holds, for as long as the sleeps between the
// tries of a wait allow; the last sleep before a break sets it.
int sleeps = 0;
// The number of the sleep that sets the break. At 0 no break would come, since sleeps is at least
// 1 when compared.
int sleepsBeforeBreak = 0;
// Fails each time with the injected number, so the lock is never gained and only a break or the
// kind of error can end a wait.
BOOL WINAPI heldElsewhere(HANDLE, DWORD flags, DWORD, DWORD, DWORD, LPOVERLAPPED) {
  EXPECT_TRUE(flags & LOCKFILE_FAIL_IMMEDIATELY);  // a wait that a break can end
  SetLastError(injected);
  return FALSE;
}
// Returns at once, so a wait in these tests takes no real time. The break appears between two
// tries, as it would from the control handler.
void WINAPI countingSleep(DWORD) {
  if (++sleeps == sleepsBeforeBreak) breakPending = 1;
}

// Holds a file opened through sys, with the lock and sleep calls replaced. The tests differ in the
// injected error and in whether lockFile may wait.
class Locks : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    writeFile(path("file"), "x");
    bool isDevice = false;
    int64_t size = 0;
    // The open runs on the real calls, which are replaced only further down.
    ASSERT_EQ(sys::openForAppend(path("file").c_str(), h_, isDevice, size), 0);
    sleeps = 0;
    sleepsBeforeBreak = 3;
    windows::calls.lockFileEx = heldElsewhere;
    windows::calls.sleep = countingSleep;
  }
  void TearDown() override {
    // breakPending is global: left set, it would interrupt reads and waits in later tests.
    breakPending = 0;
    sys::close(h_);
    Faults::TearDown();
  }
  sys::Handle h_ = sys::kNoHandle;
};

// Tries and sleeps alternate until the third sleep sets the break. The count staying at 3 shows
// that the break is noticed before another sleep.
TEST_F(Locks, AWaitForAnotherRunsLockEndsWithABreak) {
  injected = ERROR_LOCK_VIOLATION;
  EXPECT_EQ(sys::lockFile(h_, sys::LockWait::Wait), kInterrupted);
  EXPECT_EQ(sleeps, 3);
}

// ERROR_LOCK_VIOLATION is 33 but is reported as 32, the code for a sharing violation, and without
// a single sleep.
TEST_F(Locks, WithoutWaitingAnotherRunsLockIsASharingViolation) {
  injected = ERROR_LOCK_VIOLATION;
  EXPECT_EQ(sys::lockFile(h_, sys::LockWait::Fail), 32);
  EXPECT_EQ(sleeps, 0);
}

// Success here means going on without a lock. Were this error taken for a lock held elsewhere, the
// wait would run to the third sleep and give kInterrupted.
TEST_F(Locks, AFileSystemWithoutLocksIsWrittenUnlocked) {
  injected = ERROR_NOT_SUPPORTED;
  EXPECT_EQ(sys::lockFile(h_, sys::LockWait::Wait), 0);
}

// ---- A break while a read waits ------------------------------------------------

// A read that waits until it is cancelled; the control handler's break comes
// from a thread of its own once the read waits. The first cancels find
// nothing, as when they come before the read has begun to wait.
HANDLE readCancelled = nullptr;  // an event
int readsMade = 0;
int cancels = 0;
// breakPending is set before the wait is broken off, so a read that returns because of the cancel
// already finds the break.
DWORD WINAPI breakFromAnotherThread(LPVOID) {
  breakPending = 1;
  windows::breakOffWait();
  return 0;
}
HANDLE breakThread = nullptr;
// Starts the breaking thread from inside the read, so the break cannot come before the read is
// made. The limit of 10 seconds keeps the tests from hanging if no cancel arrives, and the error
// is the one Windows gives a cancelled read.
BOOL WINAPI readUntilCancelled(HANDLE, LPVOID, DWORD, LPDWORD got, LPOVERLAPPED) {
  ++readsMade;
  breakThread = CreateThread(nullptr, 0, breakFromAnotherThread, nullptr, 0, nullptr);
  WaitForSingleObject(readCancelled, 10000);
  *got = 0;
  SetLastError(ERROR_OPERATION_ABORTED);
  return FALSE;
}
// Tries 1 and 2 fail with ERROR_NOT_FOUND, as CancelSynchronousIo does when the thread has nothing
// to cancel; try 3 releases the read. A caller that gave up after one try would leave the read
// waiting.
BOOL WINAPI cancelOnTheThirdTry(HANDLE) {
  if (++cancels < 3) {
    SetLastError(ERROR_NOT_FOUND);
    return FALSE;
  }
  SetEvent(readCancelled);
  return TRUE;
}

// Replaces the read and the cancel with the pair above, which meet through the event
// readCancelled.
class ReadBreaks : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    // A manual-reset event, not yet set: once set it stays so, and a cancel that comes before the
    // wait begins is not lost.
    readCancelled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    readsMade = cancels = 0;
    breakThread = nullptr;
    windows::calls.readFile = readUntilCancelled;
    windows::calls.cancelSynchronousIo = cancelOnTheThirdTry;
  }
  void TearDown() override {
    // Null when the test made no read and so started no thread.
    if (breakThread != nullptr) CloseHandle(breakThread);
    CloseHandle(readCancelled);
    breakPending = 0;
    Faults::TearDown();
  }
  // The bytes and their count are dropped, since these tests look only at the code.
  int read() {
    char buffer[8];
    size_t got = 0;
    return sys::read(sys::standardInput(), buffer, sizeof buffer, got);
  }
};

TEST_F(ReadBreaks, ABreakCancelsAWaitingReadUntilTheReadIsLeft) {
  EXPECT_EQ(read(), kInterrupted);
  ASSERT_NE(breakThread, nullptr);
  // The handler returns once a cancel has reached the read.
  EXPECT_EQ(WaitForSingleObject(breakThread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(cancels, 3);
}

// The other moment for a break: it is already pending when the read is asked for, so sys::read
// must look at breakPending before it makes the call, or it would wait for input nobody expects to
// give.
TEST_F(ReadBreaks, APendingBreakKeepsTheReadFromBeingMade) {
  breakPending = 1;
  EXPECT_EQ(read(), kInterrupted);
  EXPECT_EQ(readsMade, 0);
  windows::breakOffWait();  // no read waits: returns at once
  EXPECT_EQ(cancels, 0);
}

// Windows checks sharing both ways: the later open must be allowed by the share flags of the
// earlier one, and its own flags must allow the access already held. This succeeds only if f_ was
// opened sharing both reading and writing.
TEST_F(TextFileTest, OpenFilesAreSharedForReadingAndWriting) {
  writeFile(path("shared"), "abc\r\n");
  bindName(f_, path("shared"));
  openForAppending(f_);
  ASSERT_EQ(ioError, 0);
  // Another process may read and write the file meanwhile...
  HANDLE other = CreateFileA(path("shared").c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(other, INVALID_HANDLE_VALUE) << GetLastError();
  // ...and the run itself opens it a second time, as it does the scratch file.
  TextFile second;
  bindName(second, path("shared"));
  // By now f_ and the other handle are both open, so this open has to admit two writers.
  openForReading(second);
  EXPECT_EQ(ioError, 0);
  EXPECT_EQ(readLine(second).str(), "abc");
  close(second);
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
}

// CreateFileA refuses a directory opened as an ordinary file with ERROR_ACCESS_DENIED, which stays
// 5.
TEST_F(TextFileTest, ADirectoryIsAccessDenied) {
  CreateDirectoryA(path("dir").c_str(), nullptr);
  bindName(f_, path("dir"));
  openForReading(f_);
  EXPECT_EQ(ioError, 5);
}

// Builds a console key record for one press or release. The character goes into the narrow half of
// the union; taking it as unsigned char lets bytes above 0x7F, such as 0xA0, be written plainly in
// the table.
KEY_EVENT_RECORD keyEvent(bool down, WORD virtualKey, WORD scanCode, unsigned char character,
                          DWORD state = 0) {
  KEY_EVENT_RECORD e{};
  e.bKeyDown = down;
  e.wRepeatCount = 1;
  e.wVirtualKeyCode = virtualKey;
  e.wVirtualScanCode = scanCode;
  e.uChar.AsciiChar = static_cast<CHAR>(character);
  e.dwControlKeyState = state;
  return e;
}

// character and scanCode are compared only when isKey is true; in the other rows they are just
// filled with 0.
struct KeyCase {
  const char* name;
  KEY_EVENT_RECORD event;
  bool isKey;
  unsigned char character, scanCode;
};
// Characters are printed as numbers by way of unsigned char, so 0xA0 shows as 160 and not as -96.
void PrintTo(const KeyCase& c, std::ostream* os) {
  printRow(os, c.name)("down", static_cast<bool>(c.event.bKeyDown))(
      "virtualKey", c.event.wVirtualKeyCode)("scanCode", c.event.wVirtualScanCode)(
      "character", static_cast<int>(static_cast<unsigned char>(c.event.uChar.AsciiChar)))(
      "state", static_cast<unsigned long>(c.event.dwControlKeyState))("isKey", c.isKey)(
      "expectCharacter", static_cast<int>(c.character))("expectScanCode",
                                                        static_cast<int>(c.scanCode));
}
class Keys : public ::testing::TestWithParam<KeyCase> {};
TEST_P(Keys, AreThePcKeyboardsBytes) {
  const KeyCase& c = GetParam();
  // Both bytes start at 0xEE, a value no row expects, so a field that keyFromEvent forgot to set
  // would show.
  Key key{0xEE, 0xEE};
  ASSERT_EQ(windows::keyFromEvent(c.event, key), c.isKey);
  if (c.isKey) {
    EXPECT_EQ(key.character, c.character);
    EXPECT_EQ(key.scanCode, c.scanCode);
  }
}
// A key with a character gives it with scan code 0; one without gives character 0 and its scan
// code, as F1 gives 0 and 0x3B = 59. Alt with a letter drops the letter: 'r' becomes 0 and 0x13.
// Right Alt with left Ctrl is AltGr and keeps its '@'. A number typed on the keypad with Alt held
// arrives when Alt is let go, so that release alone counts as a key, and only if it carries a
// character. Ctrl-Break is no key here, as it comes as a control event.
INSTANTIATE_TEST_SUITE_P(
    Events, Keys,
    ::testing::Values(KeyCase{.name = "Letter",
                              .event = keyEvent(true, 'A', 0x1E, 'a'),
                              .isKey = true,
                              .character = 'a',
                              .scanCode = 0},
                      KeyCase{.name = "LetGo",
                              .event = keyEvent(false, 'A', 0x1E, 'a'),
                              .isKey = false,
                              .character = 0,
                              .scanCode = 0},
                      KeyCase{.name = "Cyrillic",
                              .event = keyEvent(true, 'F', 0x21, 0xA0),
                              .isKey = true,
                              .character = 0xA0,
                              .scanCode = 0},
                      KeyCase{.name = "CtrlC",
                              .event = keyEvent(true, 'C', 0x2E, 3, LEFT_CTRL_PRESSED),
                              .isKey = true,
                              .character = 3,
                              .scanCode = 0},
                      KeyCase{.name = "Enter",
                              .event = keyEvent(true, VK_RETURN, 0x1C, 13),
                              .isKey = true,
                              .character = 13,
                              .scanCode = 0},
                      KeyCase{.name = "F1",
                              .event = keyEvent(true, VK_F1, 0x3B, 0),
                              .isKey = true,
                              .character = 0,
                              .scanCode = 59},
                      KeyCase{.name = "GreyUp",
                              .event = keyEvent(true, VK_UP, 0x48, 0, ENHANCED_KEY),
                              .isKey = true,
                              .character = 0,
                              .scanCode = 0x48},
                      KeyCase{.name = "AltLetter",
                              .event = keyEvent(true, 'R', 0x13, 'r', LEFT_ALT_PRESSED),
                              .isKey = true,
                              .character = 0,
                              .scanCode = 0x13},
                      KeyCase{.name = "AltGrCharacter",
                              .event = keyEvent(true, 'Q', 0x10, '@',
                                                RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED),
                              .isKey = true,
                              .character = '@',
                              .scanCode = 0},
                      KeyCase{.name = "AltKeypadNumber",
                              .event = keyEvent(false, VK_MENU, 0x38, 0xA0),
                              .isKey = true,
                              .character = 0xA0,
                              .scanCode = 0},
                      KeyCase{.name = "AltLetGo",
                              .event = keyEvent(false, VK_MENU, 0x38, 0),
                              .isKey = false,
                              .character = 0,
                              .scanCode = 0},
                      KeyCase{.name = "ShiftAlone",
                              .event = keyEvent(true, VK_SHIFT, 0x2A, 0),
                              .isKey = false,
                              .character = 0,
                              .scanCode = 0},
                      KeyCase{.name = "ControlAlone",
                              .event = keyEvent(true, VK_CONTROL, 0x1D, 0),
                              .isKey = false,
                              .character = 0,
                              .scanCode = 0},
                      KeyCase{.name = "CtrlBreak",
                              .event = keyEvent(true, VK_CANCEL, 0x46, 3, LEFT_CTRL_PRESSED),
                              .isKey = false,
                              .character = 0,
                              .scanCode = 0}),
    ByName());

// Clears the global break on both sides of each test, so none starts with or leaves behind a
// break.
class ControlEvents : public ::testing::Test {
 protected:
  void SetUp() override { breakPending = 0; }
  void TearDown() override { breakPending = 0; }
};

TEST_F(ControlEvents, BreakAndCloseSetBreakPending) {
  EXPECT_TRUE(windows::onControlEvent(CTRL_BREAK_EVENT));
  EXPECT_EQ(breakPending, 1);
  // Cleared in between, so the second check cannot pass on the break that the first event set.
  breakPending = 0;
  EXPECT_TRUE(windows::onControlEvent(CTRL_CLOSE_EVENT));
  EXPECT_EQ(breakPending, 1);
}

// TRUE tells Windows the event is dealt with. For Ctrl-C this matters although no break is set: on
// FALSE the default handler would end the process.
TEST_F(ControlEvents, CtrlCIsNoBreakAndOtherEventsAreLeftToTheSystem) {
  EXPECT_TRUE(windows::onControlEvent(CTRL_C_EVENT));
  EXPECT_EQ(breakPending, 0);
  EXPECT_FALSE(windows::onControlEvent(CTRL_LOGOFF_EVENT));
  EXPECT_FALSE(windows::onControlEvent(CTRL_SHUTDOWN_EVENT));
  EXPECT_EQ(breakPending, 0);
}

// SQUISH.CFG read from the console: each read is made in the console's line
// mode (echoed, edited) and the dialogue's mode is put back after; a Ctrl-C
// during the read is the break, which ends the read as interrupted.
HANDLE const kFakeConsole = reinterpret_cast<HANDLE>(0x4242);
// Each mode set, in order, so that both the change and the putting back can be checked.
std::vector<DWORD> modesSet;
// Only the fake handle passes for a console; any other is refused, as GetConsoleMode refuses a
// file or a pipe.
BOOL WINAPI consoleMode(HANDLE h, LPDWORD mode) {
  if (h != kFakeConsole) return FALSE;
  *mode = 0x1234;  // the dialogue's
  return TRUE;
}
BOOL WINAPI recordMode(HANDLE, DWORD mode) {
  modesSet.push_back(mode);
  return TRUE;
}
// Succeeds at the first try. The control event is raised inside the read, on the reading thread,
// so the read cannot return while the handler is still trying to cancel it.
BOOL WINAPI cancelled(HANDLE) {
  return TRUE;
}
// Stands for Ctrl-C pressed while the read waits: the event is handled first, then the read
// returns as cancelled with no bytes.
BOOL WINAPI ctrlCDuringTheRead(HANDLE, LPVOID, DWORD, LPDWORD got, LPOVERLAPPED) {
  windows::onControlEvent(CTRL_C_EVENT);
  *got = 0;
  SetLastError(ERROR_OPERATION_ABORTED);
  return FALSE;
}
// The same event sets no break in the test above; what differs is that sys::read is reading the
// console as lines when it comes.
TEST_F(ControlEvents, CtrlCWhileTheConsoleIsReadAsLinesIsTheBreak) {
  modesSet.clear();
  windows::calls.getConsoleMode = consoleMode;
  windows::calls.setConsoleMode = recordMode;
  windows::calls.cancelSynchronousIo = cancelled;
  windows::calls.readFile = ctrlCDuringTheRead;
  char buffer[16];
  size_t got = 0;
  int code = sys::read(reinterpret_cast<sys::Handle>(kFakeConsole), buffer, sizeof buffer, got);
  // This fixture does not restore the table, so it is done by hand, before any check that could
  // leave the test.
  windows::calls = windows::systemCalls;
  EXPECT_EQ(code, kInterrupted);
  EXPECT_EQ(breakPending, 1);
  // The state that turns Ctrl-C into a break must end with the read, even one that was
  // interrupted; otherwise the dialogue's next Ctrl-C would be a break too.
  EXPECT_FALSE(windows::readingConsoleLines());
  // Asserted, since the lines below index both entries.
  ASSERT_EQ(modesSet.size(), 2u);
  EXPECT_EQ(modesSet[0],
            static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  // The value consoleMode reported before the read, so the old mode is put back even though the
  // read failed.
  EXPECT_EQ(modesSet[1], 0x1234u);
}

// The console's calls go through the call table too: a console whose screen
// cannot be described is no console to hold the dialogue on (status 1).
HANDLE WINAPI openFakeConsole(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return kFakeConsole;
}
// Fails the query that the console needs after its open has succeeded, so the refusal comes from
// the missing screen and not from the open.
BOOL WINAPI noScreen(HANDLE, PCONSOLE_SCREEN_BUFFER_INFO) {
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}
std::string errorText;
// Collects the bytes instead of writing them and reports them all as written, so the message is
// not taken for a short write. It appends, so a message sent in pieces is still whole.
BOOL WINAPI captureError(HANDLE, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED) {
  errorText.append(static_cast<const char*>(bytes), count);
  *written = count;
  return TRUE;
}
// The callback must not run at all: the console is checked first, and a failure ends in status 1
// and one line of error text.
TEST(ConsoleCalls, AScreenThatCannotBeDescribedIsNoConsole) {
  errorText.clear();
  windows::calls.createFileA = openFakeConsole;
  windows::calls.getConsoleScreenBufferInfo = noScreen;
  windows::calls.writeFile = captureError;
  int status = runOnSystemConsole([] { FAIL() << "the run began"; });
  // Restored by hand because a plain TEST has no fixture to do it; tests that follow would
  // otherwise open the fake console.
  windows::calls = windows::systemCalls;
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errorText, "kavrid: no console to hold the dialogue on\r\n");
}

}  // namespace
}  // namespace kavrid
