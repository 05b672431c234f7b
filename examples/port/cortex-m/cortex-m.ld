/* A linker script for a bare-metal Cortex-M image with startup.c. As it stands it makes one image
 * for the emulated boards of the tests (mps2-an385, mps2-an386, mps2-an500, netduinoplus2): code
 * and constants from address 0 (RAM on the MPS2 boards, the flash alias on the STM32), data and
 * stack in the 192 KB at 0x20000000 that all of them have. For a part of your own, set MEMORY to
 * its flash and RAM; the stack grows down from the end of RAM. */
MEMORY
{
  CODE (rx) : ORIGIN = 0x00000000, LENGTH = 1M
  RAM (rwx) : ORIGIN = 0x20000000, LENGTH = 192K
}
ENTRY(KorvanTargetReset)
SECTIONS
{
  .text : {
    KEEP(*(.vectors))
    *(.text .text.*)
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > CODE
  .ARM.exidx : { *(.ARM.exidx .ARM.exidx.*) } > CODE
  .data : {
    . = ALIGN(4);
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  } > RAM AT > CODE
  __data_load = LOADADDR(.data);
  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > RAM
  __stack_top = ORIGIN(RAM) + LENGTH(RAM);
}
