/* A .COM program: one segment, loaded by DOS at offset 0x100 after the
   program segment prefix, with CS = DS = ES = SS. The start-up comes first,
   then the code, the constant data and the data; .bss follows the file's
   image and the stack grows down from the top of the segment. The unwinding
   tables go: nothing is thrown at run time. The link fails when the image,
   .bss and the room kept for the stack do not fit the 64 KB. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The room kept between the end of .bss and the top of the segment. */
lab6_stack_size = DEFINED(lab6_stack_size) ? lab6_stack_size : 0x1000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : {
    *(.eh_frame*)
    *(.gcc_except_table*)
    *(.note*)
    *(.comment)
  }
}

ASSERT(__bss_end + lab6_stack_size <= 0x10000,
       "the program, its data and its stack do not fit one 64 KB segment")
