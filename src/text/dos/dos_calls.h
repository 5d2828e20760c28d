// The DOS side's doors to the machine: the interrupt services of DOS and
// the BIOS, the table of DOS file functions through which every file and
// process call goes (so that a test can make any call fail), the run's
// interrupt handlers, and far memory and ports.
#pragma once

#include <cstdint>

#include "text/dos/dos_call_result.h"
#include "text/dos/dos_screen.h"

namespace kavrid::dos {

// The registers handed to a software interrupt and back. ES is the
// program's data segment on the way in, and so is DS unless ds is set; es
// holds what the service left.
struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, flags = 0;
  uint16_t ds = 0;
  uint16_t useDs = 0;  // non-zero: DS is ds
  bool carry() const { return (flags & 0x0001) != 0; }
  bool zero() const { return (flags & 0x0040) != 0; }
};

}  // namespace kavrid::dos

// The interrupt gates (the start unit): each saves every 32-bit register,
// calls the interrupt with the registers given and stores what it left.
extern "C" void kavridInt10(kavrid::dos::Registers* r);
extern "C" void kavridInt16(kavrid::dos::Registers* r);
extern "C" void kavridInt21(kavrid::dos::Registers* r);

namespace kavrid::dos {

// Every DOS service of the file and process side. Each gives the program's
// code (callResult): 0, DOS's error number, a device fault or kInterrupted.
struct Calls {
  int (*open)(const char* name, uint8_t access, uint16_t& handle);                       // 3Dh
  int (*create)(const char* name, uint16_t attributes, uint16_t& handle);                // 3Ch
  int (*read)(uint16_t handle, void* buffer, uint16_t count, uint16_t& got);             // 3Fh
  int (*write)(uint16_t handle, const void* buffer, uint16_t count, uint16_t& written);  // 40h
  // From 0 the start, 1 the current place, 2 the end; gives the new place.
  int (*seek)(uint16_t handle, uint8_t from, int32_t offset, uint32_t& position);  // 42h
  int (*deviceInformation)(uint16_t handle, uint16_t& information);                // 4400h
  int (*close)(uint16_t handle);                                                   // 3Eh
  int (*erase)(const char* name);                                                  // 41h
  // The name's full form as DOS resolves it (drive, folders, upper case),
  // NUL-terminated, into 128 bytes.
  int (*trueName)(const char* name, char* full);  // 60h
  // A block of DOS's memory of that many paragraphs: its segment; when DOS
  // has no such block (8), largest is the most it has.
  int (*allocate)(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);  // 48h
  void (*outputCharacter)(char c);                                             // 02h
  void (*terminate)(uint8_t status);                                           // 4Ch
};

// The table in use; starts as DOS's own services.
extern Calls calls;
extern const Calls systemCalls;

// The run's handlers for interrupts 00h, 1Bh, 23h and 24h: installed once
// at the start of the run, removed at the exit, after the stop line and the
// report have been written (both are idempotent).
void installHandlers();
void removeHandlers();

// Forgets the block of DOS's memory that the run's stores took, so that the
// next store asks DOS again (for the unit checks; DOS gives the block back
// at the process's end).
void forgetStoreBlock();

// The program's code segment, where its handlers are (its data and stack
// are in the data segment, DS, ES and SS).
uint16_t codeSegment();

// What the handlers noticed since the events were last taken; taking them
// clears them.
CallEvents takeEvents();

// Far memory and the ports (386 instructions; FS is the program's own
// segment register for far memory, which the compiler leaves alone).
// T is uint8_t or uint16_t.
template <typename T>
inline T peek(uint16_t segment, uint16_t offset) {
  T value;
  asm volatile("movw %1, %%fs\n\tmov%z0 %%fs:(%2), %0"
               : "=q"(value)
               : "r"(segment), "r"(static_cast<uint32_t>(offset))
               : "memory");
  return value;
}
template <typename T>
inline void poke(uint16_t segment, uint16_t offset, T value) {
  asm volatile("movw %0, %%fs\n\tmov%z2 %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value)
               : "memory");
}
inline uint8_t inPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %1, %0" : "=a"(value) : "d"(port));
  return value;
}
inline void outPort(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %1" : : "a"(value), "d"(port));
}

// The BIOS data area.
inline constexpr uint16_t kBiosData = 0x0040;

}  // namespace kavrid::dos
