/* A .COM program: one segment, loaded at offset 100h behind the PSP. */
OUTPUT_FORMAT(binary)
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { *(.text.start) *(.text) *(.text.*) }
  .data : { *(.rodata) *(.rodata.*) *(.data) *(.data.*) }
  /* Not in the file: DOS gives a .COM program the whole segment, and the
     launcher clears this part itself. */
  .bss (NOLOAD) : { bss_start = .; *(.bss) *(.bss.*) *(COMMON) bss_end = .; }
  /DISCARD/ : { *(.note*) *(.comment) *(.eh_frame) }
}
