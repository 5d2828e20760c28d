// The DOS edition's start and its interrupt code: the entry that sets up
// the two segments, the gates through which C++ calls the interrupt services
// of DOS and the BIOS, and the run's own interrupt handlers.
//
// Divisions of this file, in order; new code goes into the one it belongs to:
//   1. The entry: the processor check (8086 code: a 386 or later goes on),
//      DS and ES set to the data segment, which the executable's header
//      made SS (CS is the code segment), the data segment noted in the code
//      segment for the handlers, SP widened into ESP, the BSS zeroed, the
//      stack from the BSS's end up to 64 bytes below SP filled with 5Ah
//      (the tests read from that fill how deep the stack went), the static
//      constructors run, main called, its status the exit status.
//      main is given the program's name and the words of the command tail
//      in the PSP (or of CMDLINE in the environment, when the tail may have
//      been cut and CMDLINE begins with it), split at blanks and tabs; a
//      double quote (removed) keeps blanks inside a word.
//   2. The gates for interrupts 10h, 16h and 21h: every 32-bit register is
//      saved around the call (a BIOS or DOS may use the upper halves), the
//      16-bit registers (and DS, when given) are loaded from a Registers
//      record and stored back with ES and the flags. The record is reached
//      through EBP, on the stack segment, which is the data segment.
//   3. The handlers, 16-bit code ending in iret, which reach the program's
//      data through the data segment noted in the code segment,
//      kavridDataSegment (DS is anyone's while they run, and so is SS):
//      - 1Bh, Ctrl-Break: sets breakPending, which the console's break
//        check acts on;
//      - 23h, Ctrl-C seen by DOS inside a call: noted, and the call then
//        gives kInterrupted; iret lets DOS finish the call;
//      - 24h, critical error: the number is noted and the operation fails
//        at once; where DOS does not allow failing it (DOS before 3.1 never
//        does) it is ignored instead, which every DOS takes, and the noted
//        number fails the call all the same. The user is never asked;
//      - 00h, divide error: a fault in the program's own code (its CS is
//        the code segment) stops the run with code 200 at the address
//        of the instruction that divided; any other (a resident program's,
//        met while the program calls DOS) goes on to the handler that was
//        there before, kavridPreviousDivide (kept in the code segment), as
//        if the program's were not.
//   4. The C++ side of the entry and of the divide error.
#include <cstddef>
#include <cstdint>

#include "text/break.h"
#include "text/dos/dos_calls.h"
#include "text/process.h"
#include "text/stop.h"
#include "text/system.h"

// ---- 1. The entry ----------------------------------------------------------

// The processor check comes first, in 8086 code (.code16, no prefix of the
// 386): FLAGS bits 12 to 15 stay set on an 8086 and stay clear in real mode
// on a 286. On either the run writes its one line to the standard error
// (the screen, whatever the standard output is redirected to) and ends with
// this status, before it has touched anything. The test of the start code
// reads the code from _start to kavridCpuChecked out of the linker map.
#define KAVRID_STRINGIFY(x) #x
#define KAVRID_STRING(x) KAVRID_STRINGIFY(x)
#define KAVRID_OLD_PROCESSOR_STATUS 1

asm(R"(
  .section .text.start, "ax"
  .code16
  .globl _start
_start:
  pushfw
  popw %ax
  andw $0x0FFF, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  andw $0xF000, %ax
  cmpw $0xF000, %ax
  je kavridOldProcessor
  orw $0xF000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  testw $0xF000, %ax
  jnz kavridCpuChecked
kavridOldProcessor:
  movw %ss, %ax
  movw %ax, %ds
  movw $2, %bx
  movw $kavridOldProcessorText, %dx
  movw $kavridOldProcessorTextEnd, %cx
  subw %dx, %cx
  movb $0x40, %ah
  int $0x21
  movw $0x4C00 + )" KAVRID_STRING(KAVRID_OLD_PROCESSOR_STATUS) R"(, %ax
  int $0x21
  .section .rodata.kavridOldProcessor, "a"
kavridOldProcessorText:
  .ascii "kavrid needs a 386 or later\r\n"
kavridOldProcessorTextEnd:
  .section .text.start, "ax"
  .globl kavridCpuChecked
kavridCpuChecked:
  .code16gcc
  movw %ss, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %cs:kavridDataSegment
  movzwl %sp, %esp
  cld
  movl $__bss_start, %edi
  movl $__bss_end, %ecx
  subl %edi, %ecx
  xorl %eax, %eax
  rep stosb
  movl %esp, %ecx
  subl %edi, %ecx
  subl $64, %ecx
  movb $0x5A, %al
  rep stosb
  calll kavridDosStart
  pushl $kavridArguments
  pushl kavridArgumentCount
  calll main
  pushl %eax
  calll kavridDosExit
)");

// ---- 2. The gates ----------------------------------------------------------

// The gates reach the record's fields by these offsets from EBP.
namespace kavrid::dos {
static_assert(offsetof(Registers, ax) == 0);
static_assert(offsetof(Registers, bx) == 2);
static_assert(offsetof(Registers, cx) == 4);
static_assert(offsetof(Registers, dx) == 6);
static_assert(offsetof(Registers, si) == 8);
static_assert(offsetof(Registers, di) == 10);
static_assert(offsetof(Registers, es) == 12);
static_assert(offsetof(Registers, flags) == 14);
static_assert(offsetof(Registers, ds) == 16);
static_assert(offsetof(Registers, useDs) == 18);
}  // namespace kavrid::dos

asm(R"(
  .macro KAVRID_GATE name, number
  .section .text.\name, "ax"
  .globl \name
\name:
  pushal
  pushw %ds
  pushw %es
  movl 40(%esp), %ebp
  pushl %ebp
  movw %ss, %ax
  cmpw $0, 18(%ebp)
  je 1f
  movw 16(%ebp), %ax
1:
  movw %ax, %ds
  movw 0(%ebp), %ax
  movw 2(%ebp), %bx
  movw 4(%ebp), %cx
  movw 6(%ebp), %dx
  movw 8(%ebp), %si
  movw 10(%ebp), %di
  int $\number
  movzwl %sp, %esp
  pushfw
  pushw %es
  pushw %ss
  popw %ds
  movl 4(%esp), %ebp
  movw %ax, 0(%ebp)
  movw %bx, 2(%ebp)
  movw %cx, 4(%ebp)
  movw %dx, 6(%ebp)
  movw %si, 8(%ebp)
  movw %di, 10(%ebp)
  popw 12(%ebp)
  popw 14(%ebp)
  addl $4, %esp
  popw %es
  popw %ds
  popal
  retl
  .endm

  KAVRID_GATE kavridInt10, 0x10
  KAVRID_GATE kavridInt16, 0x16
  KAVRID_GATE kavridInt21, 0x21
)");

// ---- 3. The handlers -------------------------------------------------------

// The Ctrl-Break handler sets breakPending with one 32-bit store.
static_assert(sizeof kavrid::breakPending == 4);

asm(R"(
  .section .text.kavridHandlers, "ax"
  .code16

  // The data segment, and the divide-error handler that was there before
  // the run's (offset, segment): code-segment words, as CS is the one
  // segment register a handler can trust.
  .globl kavridDataSegment
kavridDataSegment:
  .word 0
  .globl kavridPreviousDivide
kavridPreviousDivide:
  .word 0, 0

  .globl kavridBreakHandler
kavridBreakHandler:
  pushw %ds
  movw %cs:kavridDataSegment, %ds
  movl $1, _ZN6kavrid12breakPendingE
  popw %ds
  iretw

  .globl kavridCtrlCHandler
kavridCtrlCHandler:
  pushw %ds
  movw %cs:kavridDataSegment, %ds
  movb $1, kavridInterrupted
  popw %ds
  iretw

  .globl kavridCriticalHandler
kavridCriticalHandler:
  pushw %ds
  movw %cs:kavridDataSegment, %ds
  pushw %ax
  movw %di, %ax
  incb %al
  movb %al, kavridCriticalError
  popw %ax
  popw %ds
  movb $3, %al
  testb $0x08, %ah
  jnz 1f
  movb $0, %al
1:
  iretw

  .globl kavridDivideHandler
kavridDivideHandler:
  pushw %bp
  movw %sp, %bp
  pushw %ax
  movw %cs, %ax
  cmpw %ax, 4(%bp)
  popw %ax
  popw %bp
  je 1f
  ljmpw *%cs:kavridPreviousDivide
1:
  movw %cs:kavridDataSegment, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %sp, %bp
  movzwl (%bp), %eax
  movzwl %sp, %esp
  sti
  pushl %eax
  calll kavridDivideStop

  .code16gcc
)");

// ---- 4. The C++ side -------------------------------------------------------

extern "C" {

// A command line of the program's options has at most 15 words; from the
// 17th on, the rest of the tail stays one word (which no option is).
constexpr int kMostWords = 17;
// The longest command line taken from CMDLINE, behind the program's name.
constexpr uint16_t kLongestCommandLine = 511;
extern const char* kavridArguments[];
const char* kavridArguments[kMostWords + 1] = {"KAVRID"};
int kavridArgumentCount = 1;
char kavridTail[kLongestCommandLine + 1];
bool kavridTailMayBeCut = false;
volatile uint8_t kavridCriticalError = 0;
volatile uint8_t kavridInterrupted = 0;

extern void (*__init_array_start[])();
extern void (*__init_array_end[])();

// The command line's text, before it is split into words: the PSP's
// command tail (offset 80h: its length, then its bytes, up to a CR), or,
// when that tail may have been cut (its length byte is 126 or 127: DOS keeps
// no more of a longer one), the text of CMDLINE in the environment
// behind the program's name, which the shells that pass longer command lines
// set. CMDLINE is taken only when its text begins with the tail's bytes: one
// left in the environment by a parent program is another command's line.
// Put into kavridTail, NUL-terminated; gives its length, or -1 when the tail
// may have been cut and no CMDLINE gives it whole.
int kavridCommandLine(uint16_t psp) {
  using kavrid::dos::peek;
  const uint8_t length = peek<uint8_t>(psp, 0x80);
  uint16_t tail = 0;  // the tail's bytes, up to a CR
  while (tail < length && tail < 127 &&
         peek<uint8_t>(psp, static_cast<uint16_t>(0x81 + tail)) != '\r')
    ++tail;
  if (length < 126) {
    for (uint16_t i = 0; i < tail; ++i)
      kavridTail[i] = static_cast<char>(peek<uint8_t>(psp, static_cast<uint16_t>(0x81 + i)));
    kavridTail[tail] = '\0';
    return tail;
  }
  // The environment: NAME=value strings, each NUL-terminated, up to an
  // empty one, within its segment.
  const uint16_t environment = peek<uint16_t>(psp, 0x2C);
  constexpr char kName[] = "CMDLINE=";
  uint16_t at = 0;
  while (environment != 0 && peek<uint8_t>(environment, at) != 0) {
    uint16_t k = 0;
    while (k < sizeof kName - 1 && peek<uint8_t>(environment, static_cast<uint16_t>(at + k)) ==
                                       static_cast<uint8_t>(kName[k]))
      ++k;
    uint16_t end = at;
    while (peek<uint8_t>(environment, end) != 0 && end < 0xFFFF) ++end;
    if (k == sizeof kName - 1) {
      // Behind the program's name: blanks and tabs, then the name, up to
      // the next blank or tab.
      uint16_t from = static_cast<uint16_t>(at + k);
      auto blank = [&](uint16_t i) {
        const uint8_t c = peek<uint8_t>(environment, i);
        return c == ' ' || c == '\t';
      };
      while (from < end && blank(from)) ++from;
      while (from < end && !blank(from)) ++from;
      const uint16_t count = static_cast<uint16_t>(end - from);
      if (count < tail || count > kLongestCommandLine) return -1;
      for (uint16_t i = 0; i < tail; ++i) {
        if (peek<uint8_t>(environment, static_cast<uint16_t>(from + i)) !=
            peek<uint8_t>(psp, static_cast<uint16_t>(0x81 + i)))
          return -1;
      }
      for (uint16_t i = 0; i < count; ++i)
        kavridTail[i] =
            static_cast<char>(peek<uint8_t>(environment, static_cast<uint16_t>(from + i)));
      kavridTail[count] = '\0';
      return count;
    }
    at = static_cast<uint16_t>(end + 1);
  }
  return -1;
}

// The words of the command line, split in place in kavridTail at blanks
// and tabs; a double quote (removed) keeps blanks inside a word.
void kavridTakeTail() {
  kavrid::dos::Registers r;
  r.ax = 0x6200;  // the PSP's segment, in BX
  kavridInt21(&r);
  const int length = kavridCommandLine(r.bx);
  if (length < 0) {
    kavridTailMayBeCut = true;
    kavridArguments[kavridArgumentCount] = nullptr;
    return;
  }
  char* out = kavridTail;
  bool inWord = false, quoted = false;
  for (int i = 0; i < length; ++i) {
    const char c = kavridTail[i];
    const bool last = kavridArgumentCount == kMostWords;
    if (!quoted && !last && (c == ' ' || c == '\t')) {
      if (inWord) *out++ = '\0';
      inWord = false;
      continue;
    }
    if (!inWord) {
      kavridArguments[kavridArgumentCount++] = out;
      inWord = true;
    }
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    *out++ = c;
  }
  *out = '\0';
  kavridArguments[kavridArgumentCount] = nullptr;
}

void kavridDosStart() {
  for (void (**f)() = __init_array_start; f != __init_array_end; ++f) (*f)();
  kavridTakeTail();
}

[[noreturn]] void kavridDosExit(int status) {
  kavrid::sys::exitProcess(status);
}

[[noreturn]] void kavridDivideStop(uint32_t offset) {
  kavrid::stopRun(kavrid::kDivideError, {0x0000, static_cast<uint16_t>(offset)});
}

}  // extern "C"

namespace kavrid {

bool commandLineMayBeCut() {
  return kavridTailMayBeCut;
}

}  // namespace kavrid
