/* The DOS edition's executable: a 32-byte MZ header without relocations and
   one load image that is the program's one 64 KB segment, code first (the
   entry at offset 0), then the constant and initialised data; the BSS and
   the stack follow in the memory that the header asks DOS for. CS, DS, ES
   and SS are all the load image's segment, so an offset in the map file is
   the offset that the stop line shows. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack's reserve, 8.5 KB: the deepest the stack went in any run of
   the DOSBox tests (6 760 bytes, the stop at a missing MSGAREA.CTL), with
   about 1.9 KB beside it for what a real BIOS, DOS, a resident program and
   the hardware interrupts put on the program's stack beyond DOSBox's. The
   start code fills the stack with 5Ah, the tests' launcher reads how deep it
   went, and every DOSBox test of KAVRID.EXE checks it against this reserve
   (see docs/dos.md). */
STACK_SIZE = 0x2200;
STACK_TOP = 0xFFF0;

SECTIONS
{
  .text 0 : AT(32)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array :
  {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }

  /* DOS fields: bytes in the last 512-byte page, pages, relocations, the
     header's paragraphs, the paragraphs wanted beyond the image (least and
     most: the rest of the segment), SS, SP, checksum, IP, CS, the place of
     the relocation table, overlay. */
  __file_size = __image_end + 32;
  __paragraphs_beyond = (0x10000 - ((__image_end + 15) & ~15)) / 16;
  .mzheader 0x20000 : AT(0)
  {
    SHORT(0x5A4D)
    SHORT(__file_size % 512)
    SHORT((__file_size + 511) / 512)
    SHORT(0)
    SHORT(2)
    SHORT(__paragraphs_beyond)
    SHORT(__paragraphs_beyond)
    SHORT(0)
    SHORT(STACK_TOP)
    SHORT(0)
    SHORT(_start)
    SHORT(0)
    SHORT(0x1C)
    SHORT(0)
    LONG(0)
  }

  ASSERT(__bss_end + STACK_SIZE <= STACK_TOP, "code, data and stack do not fit into one 64 KB segment")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.iplt*) *(.rel*) *(.got*) }
}
