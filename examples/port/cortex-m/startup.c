/*
 * A start file for a bare-metal Cortex-M image, to copy with cortex-m.ld into a project of your
 * own: the vector table, and a reset handler that copies .data, clears .bss, turns on the FPU
 * where the core has one and calls main. The library needs nothing more: no C++ runtime, no
 * static constructors, no heap. Every fault and the end of main stop the core unless the program
 * defines KorvanTargetFault and KorvanTargetExit itself (tests/target/semihost.c reports both to
 * the emulator). Add the interrupt handlers of your part to the table.
 */
#include <stdint.h>

int main(void);

/* Defined by cortex-m.ld. */
extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[];
extern uint32_t __stack_top[];

__attribute__((weak)) void KorvanTargetExit(int status) {
  (void)status;
  for (;;) {
  }
}

__attribute__((weak)) void KorvanTargetFault(void) {
  for (;;) {
  }
}

__attribute__((noreturn)) void KorvanTargetReset(void) {
#if defined(__ARM_FP)
  /* The hard-float builds (m4f, m7) compute in the FPU: full access to the coprocessors 10 and
   * 11 before the first floating-point instruction. */
  *(volatile uint32_t*)0xE000ED88U |= 0xFU << 20;
  __asm__ volatile("dsb\n\tisb" ::: "memory");
#endif
  {
    uint32_t* from = __data_load;
    uint32_t* to = __data_start;
    while (to < __data_end) {
      *to++ = *from++;
    }
    for (to = __bss_start; to < __bss_end; ++to) {
      *to = 0U;
    }
  }
  KorvanTargetExit(main());
  for (;;) {
  }
}

/* The initial stack pointer, then the reset handler and the fault handlers (NMI, HardFault,
 * MemManage, BusFault, UsageFault). */
static const struct {
  uint32_t* stack;
  void (*handlers[15])(void);
} vectors __attribute__((section(".vectors"), used)) = {
    __stack_top,
    {KorvanTargetReset, KorvanTargetFault, KorvanTargetFault, KorvanTargetFault, KorvanTargetFault,
     KorvanTargetFault}};
