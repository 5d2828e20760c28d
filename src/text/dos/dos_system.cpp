// The DOS side of the text layer: files, the standard streams and the
// process, through the services of interrupt 21h.
//
// Divisions of this file, in order; new code goes into the one it belongs to:
//   1. The call table: every DOS service this unit uses (open 3Dh, create
//      3Ch, read 3Fh, write 40h, seek 42h, device information 4400h, close
//      3Eh, delete 41h, true name 60h, allocate memory 48h, character
//      output 02h, terminate 4Ch), called only
//      through dos::calls so that a test can make any call fail. Each gives
//      DOS's own error number unchanged, 150 plus the critical-error number
//      after a device fault, or kInterrupted after a Ctrl-C.
//   2. The run's interrupt handlers: the vectors of 00h, 1Bh, 23h and 24h,
//      read (35h) and set (25h) at the start and put back at every end.
//   3. Files: open, create, read, read at a place, write, cut, describe,
//      close, erase, and what tells files apart (the true name of the name
//      each handle was opened by). DOS has no appending handle: a file
//      opened for appending is placed at its end, and every cut (a seek and
//      a write of no bytes) leaves it at the new end.
//   4. The standard streams and the process: the stop line byte by byte
//      through character output (and no other line with it), the
//      arguments' bytes, and the exit with the handlers removed.
#include <string_view>

#include "text/break.h"
#include "text/dos/dos_calls.h"
#include "text/process.h"
#include "text/system.h"

extern "C" {
extern volatile uint8_t kavridCriticalError;
extern volatile uint8_t kavridInterrupted;
// Two words in the code segment (offset, segment), written through poke.
void kavridPreviousDivide();
void kavridBreakHandler();
void kavridCtrlCHandler();
void kavridCriticalHandler();
void kavridDivideHandler();
}

namespace kavrid {

// ---- 1. The call table ---------------------------------------------------

namespace dos {

CallEvents takeEvents() {
  CallEvents events{kavridCriticalError, kavridInterrupted != 0};
  kavridCriticalError = 0;
  kavridInterrupted = 0;
  return events;
}

namespace {

uint16_t offsetOf(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// While a block is appended (sys::holdEndingSignals), a Ctrl-C that DOS
// sees inside a call waits: DOS has carried the call out once the handler
// returned, so the call gives what DOS answered, and the Ctrl-C becomes a
// pending break when the block is whole (sys::releaseEndingSignals).
bool holdingCtrlC = false;
bool heldCtrlC = false;

// One call of interrupt 21h and what it gives the program.
int call(Registers& r) {
  takeEvents();
  kavridInt21(&r);
  CallEvents events = takeEvents();
  if (holdingCtrlC && events.interrupted) {
    heldCtrlC = true;
    events.interrupted = false;
  }
  return callResult(r.carry(), r.ax, events);
}

int systemOpen(const char* name, uint8_t access, uint16_t& handle) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x3D00 | access);
  r.dx = offsetOf(name);
  int code = call(r);
  if (code == 0) handle = r.ax;
  return code;
}

int systemCreate(const char* name, uint16_t attributes, uint16_t& handle) {
  Registers r;
  r.ax = 0x3C00;
  r.cx = attributes;
  r.dx = offsetOf(name);
  int code = call(r);
  if (code == 0) handle = r.ax;
  return code;
}

// Read (3Fh) or write (40h): count bytes at buffer; done tells how many.
int transfer(uint8_t function, uint16_t handle, const void* buffer, uint16_t count,
             uint16_t& done) {
  Registers r;
  r.ax = static_cast<uint16_t>(function << 8);
  r.bx = handle;
  r.cx = count;
  r.dx = offsetOf(buffer);
  int code = call(r);
  done = code == 0 ? r.ax : 0;
  return code;
}

int systemRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& got) {
  return transfer(0x3F, handle, buffer, count, got);
}

int systemWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written) {
  return transfer(0x40, handle, buffer, count, written);
}

int systemSeek(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x4200 | from);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
  r.dx = static_cast<uint16_t>(offset);
  int code = call(r);
  if (code == 0) position = static_cast<uint32_t>(r.dx) << 16 | r.ax;
  return code;
}

int systemDeviceInformation(uint16_t handle, uint16_t& information) {
  Registers r;
  r.ax = 0x4400;
  r.bx = handle;
  int code = call(r);
  if (code == 0) information = r.dx;
  return code;
}

int systemClose(uint16_t handle) {
  Registers r;
  r.ax = 0x3E00;
  r.bx = handle;
  return call(r);
}

int systemErase(const char* name) {
  Registers r;
  r.ax = 0x4100;
  r.dx = offsetOf(name);
  return call(r);
}

int systemTrueName(const char* name, char* full) {
  Registers r;
  r.ax = 0x6000;
  r.si = offsetOf(name);
  r.di = offsetOf(full);  // ES is the data segment
  return call(r);
}

int systemAllocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  Registers r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  int code = call(r);
  segment = code == 0 ? r.ax : 0;
  largest = code == 0 ? paragraphs : r.bx;
  return code;
}

void systemOutputCharacter(char c) {
  Registers r;
  r.ax = 0x0200;
  r.dx = static_cast<unsigned char>(c);
  kavridInt21(&r);
}

void systemTerminate(uint8_t status) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x4C00 | status);
  kavridInt21(&r);
}

}  // namespace

const Calls systemCalls = {
    systemOpen,
    systemCreate,
    systemRead,
    systemWrite,
    systemSeek,
    systemDeviceInformation,
    systemClose,
    systemErase,
    systemTrueName,
    systemAllocate,
    systemOutputCharacter,
    systemTerminate,
};
Calls calls = systemCalls;

// ---- 2. The run's interrupt handlers ----------------------------------------

namespace {

struct Vector {
  uint8_t number;
  void (*handler)();
  uint16_t savedOffset;
  uint16_t savedSegment;
};
Vector vectors[] = {
    {0x00, kavridDivideHandler, 0, 0},
    {0x1B, kavridBreakHandler, 0, 0},
    {0x23, kavridCtrlCHandler, 0, 0},
    {0x24, kavridCriticalHandler, 0, 0},
};
bool installed = false;

// DS:DX is the handler.
void setVector(uint8_t number, uint16_t segment, uint16_t offset) {
  Registers r;
  r.ax = static_cast<uint16_t>(0x2500 | number);
  r.dx = offset;
  r.ds = segment;
  r.useDs = 1;
  kavridInt21(&r);
}

}  // namespace

uint16_t codeSegment() {
  uint16_t segment;
  asm("movw %%cs, %0" : "=r"(segment));
  return segment;
}

void installHandlers() {
  if (installed) return;
  for (Vector& v : vectors) {
    Registers r;
    r.ax = static_cast<uint16_t>(0x3500 | v.number);
    kavridInt21(&r);
    v.savedOffset = r.bx;
    v.savedSegment = r.es;
    if (v.number == 0x00) {
      const uint16_t previous = offsetOf(reinterpret_cast<const void*>(kavridPreviousDivide));
      poke<uint16_t>(codeSegment(), previous, r.bx);
      poke<uint16_t>(codeSegment(), static_cast<uint16_t>(previous + 2), r.es);
    }
  }
  takeEvents();
  installed = true;
  for (Vector& v : vectors)
    setVector(v.number, codeSegment(), offsetOf(reinterpret_cast<const void*>(v.handler)));
}

void removeHandlers() {
  if (!installed) return;
  installed = false;
  for (const Vector& v : vectors) setVector(v.number, v.savedSegment, v.savedOffset);
}

}  // namespace dos

// ---- 3. Files --------------------------------------------------------------

namespace sys {
namespace {

constexpr uint8_t kReadOnly = 0, kReadWrite = 2;
constexpr uint8_t kFromStart = 0, kFromHere = 1, kFromEnd = 2;
constexpr uint16_t kIsDevice = 0x0080;
constexpr uint16_t kMostPerCall = 0xFFFF;

// The place of the handle that openForAppend left at the file's end, as
// long as nothing else has moved it: readAt then needs no seek to learn the
// place, nor one back to it when its read ends there (the tail look of every
// append, two calls of DOS fewer for each).
struct KnownPlace {
  Handle handle = kNoHandle;
  uint32_t place = 0;
};
KnownPlace known;

void forget(Handle handle) {
  if (known.handle == handle) known = KnownPlace{};
}

uint16_t dosHandle(Handle handle) {
  return static_cast<uint16_t>(handle);
}

int seek(Handle handle, uint8_t from, int64_t offset, uint32_t* position = nullptr) {
  uint32_t at = 0;
  int code = dos::calls.seek(dosHandle(handle), from, static_cast<int32_t>(offset), at);
  if (position != nullptr) *position = at;
  return code;
}

uint16_t piece(size_t count) {
  return count > kMostPerCall ? kMostPerCall : static_cast<uint16_t>(count);
}

// What tells files apart: the true name (60h) of the name that a file was
// opened by, the same for every name of one file ("temp.kvd", ".\TEMP.KVD",
// "C:TEMP.KVD"), as its drive and a 64-bit hash of the rest. The program
// changes neither its drive nor its folder, so a name's true name stays
// what it was: the last two names asked are kept, and the opens of each
// echo line (the scratch file's and MSGAREA.CTL's) ask DOS nothing more.
constexpr size_t kTrueNameSize = 128;
struct KnownName {
  char name[256];
  FileId id;
};
KnownName knownNames[2];
int nextKnownName = 0;

// A device fault or a Ctrl-C in the call is the run's; DOS's own answer
// for a name that it cannot resolve only leaves the file unknown.
bool passedOn(int code) {
  return code == kInterrupted || code >= kWriteProtected;
}

int idOfName(const char* name, FileId& id) {
  std::string_view asked(name);
  for (const KnownName& k : knownNames) {
    if (k.id.known && asked == k.name) {
      id = k.id;
      return 0;
    }
  }
  id = FileId{};
  char full[kTrueNameSize];
  int code = dos::calls.trueName(name, full);
  if (code != 0) return passedOn(code) ? code : 0;
  full[kTrueNameSize - 1] = '\0';
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const char* c = full + 1; *c != '\0'; ++c)
    hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
  id = FileId{.volume = static_cast<unsigned char>(full[0]), .index = hash, .known = true};
  if (asked.size() < sizeof knownNames[0].name) {
    KnownName& k = knownNames[nextKnownName];
    nextKnownName = 1 - nextKnownName;
    asked.copy(k.name, asked.size());
    k.name[asked.size()] = '\0';
    k.id = id;
  }
  return 0;
}

// The FileId that each handle of the program's table was opened with.
constexpr uint16_t kHandles = 20;
FileId handleIds[kHandles];

// Notes the file of a handle just opened by name; a Ctrl-C or a device
// fault in the look closes it again and fails the open.
int noteHandle(const char* name, uint16_t handle, FileId* id = nullptr) {
  FileId found;
  if (int code = idOfName(name, found); code != 0) {
    dos::calls.close(handle);
    return code;
  }
  if (handle < kHandles) handleIds[handle] = found;
  if (id != nullptr) *id = found;
  return 0;
}

}  // namespace

// DOS has no links and no FIFOs: every open takes any file.
ErrorCode openForReading(const char* name, Handle& handle, Accept) {
  uint16_t h = 0;
  int code = dos::calls.open(name, kReadOnly, h);
  if (code == 0) code = noteHandle(name, h);
  if (code == 0) handle = h;
  return code;
}

// A device (CON, NUL, a printer) is closed again: only a disk file is read
// through. Its handle's FileId is left unknown; nothing compares it.
ErrorCode openFileForReading(const char* name, Handle& handle, bool& isFile) {
  isFile = false;
  uint16_t h = 0;
  if (int code = dos::calls.open(name, kReadOnly, h); code != 0) return code;
  uint16_t information = 0;
  int code = dos::calls.deviceInformation(h, information);
  if (code != 0 || (information & kIsDevice) != 0) {
    dos::calls.close(h);
    return code;
  }
  if (h < kHandles) handleIds[h] = FileId{};
  handle = h;
  isFile = true;
  return 0;
}

// An existing file is opened as it is, for the text layer to empty only once
// it knows that the file is none of the run's others; a missing one is
// created (3Ch).
ErrorCode createFile(const char* name, Handle& handle, int64_t& size, FileId& id) {
  uint16_t h = 0;
  size = 0;
  int code = dos::calls.open(name, kReadWrite, h);
  if (code == kFileNotFound) {
    code = dos::calls.create(name, 0, h);
  } else if (code == 0) {
    uint32_t end = 0;
    if (code = seek(h, kFromEnd, 0, &end); code == 0) code = seek(h, kFromStart, 0);
    if (code != 0) {
      dos::calls.close(h);
      return code;
    }
    size = end;
  }
  if (code == 0) code = noteHandle(name, h, &id);
  if (code == 0) handle = h;
  return code;
}

ErrorCode openForAppend(const char* name, Handle& handle, bool& isDevice, int64_t& size, Accept,
                        FileId* id) {
  uint16_t h = 0;
  if (int code = dos::calls.open(name, kReadWrite, h); code != 0) return code;
  if (int code = noteHandle(name, h, id); code != 0) return code;
  uint16_t information = 0;
  int code = dos::calls.deviceInformation(h, information);
  isDevice = (information & kIsDevice) != 0;
  uint32_t end = 0;
  if (code == 0 && !isDevice) code = seek(h, kFromEnd, 0, &end);
  if (code != 0) {
    dos::calls.close(h);
    return code;
  }
  handle = h;
  size = isDevice ? 0 : end;
  if (!isDevice) known = KnownPlace{h, end};
  return 0;
}

// The DOS edition keeps no locks, as the original kept none: DOS runs one
// program at a time, and the locks of SHARE bind handles, not programs, so
// that a run's own writes through its other handles could be refused.
ErrorCode lockFile(Handle, LockWait) {
  return 0;
}

Handle standardInput() {
  return 0;
}
Handle standardOutput() {
  return 1;
}
// DOS's five: input, output, error, auxiliary and printer.
bool isStandardHandle(Handle handle) {
  return handle >= 0 && handle <= 4;
}

ErrorCode describe(Handle handle, bool& isDevice, int64_t& size) {
  forget(handle);
  uint16_t information = 0;
  if (int code = dos::calls.deviceInformation(dosHandle(handle), information); code != 0)
    return code;
  isDevice = (information & kIsDevice) != 0;
  size = 0;
  if (isDevice) return 0;
  uint32_t here = 0, end = 0;
  if (int code = seek(handle, kFromHere, 0, &here); code != 0) return code;
  if (int code = seek(handle, kFromEnd, 0, &end); code != 0) return code;
  size = end;
  return seek(handle, kFromStart, here);
}

ErrorCode read(Handle handle, void* buffer, size_t count, size_t& got) {
  forget(handle);
  uint16_t n = 0;
  int code = dos::calls.read(dosHandle(handle), buffer, piece(count), n);
  got = n;
  return code;
}

ErrorCode write(Handle handle, const void* buffer, size_t count, size_t& written) {
  written = 0;
  // A write of no bytes would cut the file at its place.
  if (count == 0) return 0;
  forget(handle);
  uint16_t n = 0;
  int code = dos::calls.write(dosHandle(handle), buffer, piece(count), n);
  written = n;
  return code;
}

// A device's write is made as any other.
ErrorCode writeDevice(Handle handle, const void* buffer, size_t count, size_t& written) {
  return write(handle, buffer, count, written);
}

ErrorCode readAt(Handle handle, int64_t position, void* buffer, size_t count, size_t& got) {
  got = 0;
  const bool placeKnown = known.handle == handle;
  uint32_t here = known.place;
  if (!placeKnown) {
    if (int code = seek(handle, kFromHere, 0, &here); code != 0) return code;
  }
  int code = seek(handle, kFromStart, position);
  uint16_t n = 0;
  if (code == 0) code = dos::calls.read(dosHandle(handle), buffer, piece(count), n);
  got = n;
  // The handle's own place does not move: a read that ended there has left
  // it there already.
  if (code != 0 || static_cast<uint32_t>(position) + n != here) {
    forget(handle);
    if (int back = seek(handle, kFromStart, here); back != 0 && code == 0) code = back;
    if (placeKnown && code == 0) known = KnownPlace{handle, here};
  }
  return code;
}

// DOS cuts a file where a write of no bytes is made.
ErrorCode truncate(Handle handle, int64_t size) {
  forget(handle);
  if (int code = seek(handle, kFromStart, size); code != 0) return code;
  uint16_t n = 0;
  return dos::calls.write(dosHandle(handle), nullptr, 0, n);
}

// A handle's file is the one its name gave at the open; the standard
// handles, which the program never opens, stay unknown.
ErrorCode identify(Handle handle, FileId& id) {
  id = handle >= 0 && handle < kHandles ? handleIds[handle] : FileId{};
  return 0;
}
// DOS has no links: the entry is the file.
ErrorCode identifyName(const char* name, FileId& id, bool) {
  return idOfName(name, id);
}

// DOS mounts nothing over a file.
ErrorCode isMountPoint(const char*, Handle, bool& mounted) {
  mounted = false;
  return 0;
}

// Never asked: the DOS edition holds no locks.
bool sameFile(Handle, Handle) {
  return false;
}

ErrorCode close(Handle handle) {
  forget(handle);
  if (handle >= 0 && handle < kHandles) handleIds[handle] = FileId{};
  return dos::calls.close(dosHandle(handle));
}

// No handle is held for a lock on DOS: the text layer closes the scratch file
// before it erases it, as DOS with SHARE refuses to delete an open file.
ErrorCode erase(const char* name) {
  return dos::calls.erase(name);
}

// ---- 4. The standard streams and the process -------------------------------

// Character output tells of no failure.
ErrorCode writeStandardOutput(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) dos::calls.outputCharacter(bytes[i]);
  return 0;
}

ErrorCode writeStandardError(const char* bytes, size_t count) {
  size_t written = 0;
  if (ErrorCode code = write(2, bytes, count, written); code != 0) return code;
  return written < count ? kDiskWriteError : 0;
}

void ignoreWriteSignals() {}

// The DOS edition keeps the stop line alone, as the original did: the
// screen after a stop shows that one line. Words that tell what the line
// cannot (how much memory was wanted) follow it on the standard error.
void explainStop(const char* line, size_t count, bool needed) {
  if (needed) sayAfterStop(line, count);
}

// The standard error is the console on DOS: the line stands under the stop
// line.
void sayAfterStop(const char* line, size_t count) {
  writeStandardError(line, count);
  writeStandardError("\r\n", 2);
}

// DOS keeps the local time and knows nothing of UTC.
LocalTime localTime() {
  LocalTime t;
  dos::Registers date;
  date.ax = 0x2A00;
  kavridInt21(&date);
  dos::Registers time;
  time.ax = 0x2C00;
  kavridInt21(&time);
  t.year = date.cx;
  t.month = date.dx >> 8;
  t.day = date.dx & 0xFF;
  t.hour = time.cx >> 8;
  t.minute = time.cx & 0xFF;
  t.second = time.dx >> 8;
  return t;
}

// The PC's screen shows code page 866 as it stands.
size_t cp866ForOperator(unsigned char byte, char* out) {
  out[0] = static_cast<char>(byte);
  return 1;
}

void exitProcess(int status) {
  dos::removeHandlers();
  dos::calls.terminate(static_cast<uint8_t>(status));
  for (;;) {
  }
}

// No signal ends this process from outside but the break, which the run
// checks for itself, and a Ctrl-C that DOS sees inside a call, which
// otherwise ends the run at once: held, it waits for the release and is then
// a pending break, acted on by the next break check.
void holdEndingSignals() {
  dos::holdingCtrlC = true;
}
void releaseEndingSignals() {
  dos::holdingCtrlC = false;
  if (dos::heldCtrlC) breakPending = 1;
  dos::heldCtrlC = false;
}

}  // namespace sys

// The command tail holds the console's own bytes: code page 866.
bool argumentToCp866(std::string_view text, char* out, size_t capacity, size_t& length) {
  length = text.size();
  if (length > capacity) return false;
  text.copy(out, length);
  return true;
}

}  // namespace kavrid
