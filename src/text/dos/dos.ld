/* The DOS edition's executable: a 32-byte MZ header without relocations and
   one load image of two segments. The code segment comes first (the entry
   at offset 0), ending on a paragraph; the data segment follows it, its
   constants and initialised data in the file, its BSS and the stack in the
   memory that the header asks DOS for, up to the end of its 64 KB. CS is
   the code segment, DS, ES and SS the data segment (the header's SS is the
   code's paragraphs, which DOS adds the load segment to). Both begin at
   offset 0, so the map lists code and data offsets side by side: the
   offset of a code address in the map is the offset that the stop line
   shows. The link needs --no-check-sections for the two ranges that
   overlap. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack's reserve, 16 KB: more than twice the deepest the stack went
   in any run of the DOSBox tests (7 256 bytes, the stop at a missing
   MSGAREA.CTL with --report), for what a real BIOS, DOS, a resident program
   and the hardware interrupts put on the program's stack beyond DOSBox's.
   The start code fills the stack with 5Ah, the tests' launcher reads how
   deep it went, and every DOSBox test of KAVRID.EXE checks it against this
   reserve (see docs/dos.md). */
STACK_SIZE = 0x4000;
STACK_TOP = 0xFFF0;

SECTIONS
{
  .text 0 : AT(32)
  {
    KEEP(*(.text.start))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_end = .;
  __code_paragraphs = __code_end / 16;
  .rodata 0 : AT(32 + __code_end) { *(.rodata .rodata.*) }
  .init_array : AT(32 + __code_end + ADDR(.init_array))
  {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : AT(32 + __code_end + ADDR(.data)) { *(.data .data.*) }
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
     most: the rest of the data segment), SS, SP, checksum, IP, CS, the
     place of the relocation table, overlay. */
  __file_size = 32 + __code_end + __image_end;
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
    SHORT(__code_paragraphs)
    SHORT(STACK_TOP)
    SHORT(0)
    SHORT(_start)
    SHORT(0)
    SHORT(0x1C)
    SHORT(0)
    LONG(0)
  }

  ASSERT(__bss_end + STACK_SIZE <= STACK_TOP, "data and stack do not fit into the 64 KB data segment")
  ASSERT(__code_end <= 0x10000, "the code does not fit into its 64 KB segment")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) *(.gnu*) *(.iplt*) *(.rel*) *(.got*) }
}
