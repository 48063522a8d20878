/* A small-model MZ .EXE for g++ -m16 code, with its 32-byte header written
   here: the code segment first (CS:0 is the start of the load module), then
   one data segment for DS = ES = SS: 16 zero bytes (so no object has the
   address of a null pointer), constant and initialised data, bss, and the
   stack at its top. A program with far assets (sections .far.release_screen
   and .far.hsc_module) has each in a segment of its own after the data
   segment, at offset 0 of a paragraph; the file then holds the whole data
   segment, bss and stack as zeros, so that the far segments load behind it.
   No relocations: DOS points SS at the data segment, start.asm copies it to
   DS and ES. Link with ld -m elf_i386 -T exe.ld, then objcopy -O binary. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(dos_entry)

HEADER_BYTES = 32;
STACK_BYTES = 8192;
SEGMENT_BYTES = 0x10000;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_bytes % 512)                       /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)               /* pages of 512 bytes */
    SHORT(0)                                        /* relocations */
    SHORT(HEADER_BYTES / 16)                        /* header paragraphs */
    SHORT(__beyond_file_paragraphs)                 /* paragraphs beyond the file: bss and stack */
    SHORT(__beyond_file_paragraphs)                 /* and no more */
    SHORT(__data_paragraph)                         /* SS, relative to the load module */
    SHORT(__stack_top & 0xFFFF)                     /* SP (0 is the top of a full segment) */
    SHORT(0)                                        /* checksum, unused */
    SHORT(dos_entry)                                /* IP */
    SHORT(0)                                        /* CS, relative */
    SHORT(0x1C)                                     /* relocation table, empty */
    SHORT(0)                                        /* overlay */
    LONG(0)                                         /* to 32 bytes */
  }

  .text 0 : AT(HEADER_BYTES)
  {
    KEEP(*(.text.dos_entry))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_bytes = SIZEOF(.text);
  __data_paragraph = __code_bytes / 16;

  .data 0 : AT(HEADER_BYTES + __code_bytes)
  {
    QUAD(0) QUAD(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_end = .;

  .bss __data_end (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
    . = ALIGN(16);
  }
  .stack ALIGN(16) (NOLOAD) :
  {
    __stack_bottom = .;
    . += STACK_BYTES;
  }
  __stack_top = .;

  __release_screen_paragraph = __data_paragraph + __stack_top / 16;
  .far_release_screen 0 : AT(HEADER_BYTES + __release_screen_paragraph * 16)
  {
    KEEP(*(.far.release_screen))
    . = ALIGN(16);
  }
  __hsc_module_paragraph = __release_screen_paragraph + SIZEOF(.far_release_screen) / 16;
  .far_hsc_module 0 : AT(HEADER_BYTES + __hsc_module_paragraph * 16)
  {
    KEEP(*(.far.hsc_module))
  }
  __hsc_module_bytes = SIZEOF(.far_hsc_module);
  __far_bytes = SIZEOF(.far_release_screen) + SIZEOF(.far_hsc_module);
  __file_bytes = __far_bytes ? HEADER_BYTES + __hsc_module_paragraph * 16 + __hsc_module_bytes
                             : HEADER_BYTES + __code_bytes + __data_end;
  __beyond_file_paragraphs = __far_bytes ? 0 : (__stack_top - __data_end + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.fini_array*) *(.dtors*) }
}

ASSERT(__code_bytes <= SEGMENT_BYTES, "the code does not fit its 64 KiB segment")
ASSERT(__stack_top <= SEGMENT_BYTES, "data, bss and stack do not fit the 64 KiB data segment")
ASSERT(SIZEOF(.far_release_screen) <= SEGMENT_BYTES, "the release screen does not fit its 64 KiB segment")
ASSERT(__hsc_module_bytes <= SEGMENT_BYTES, "the module does not fit its 64 KiB segment")
