/*
 * A bare-metal start for the programs of this folder on a Cortex-M core under qemu-system-arm:
 * the vector table, a reset handler that copies .data, clears .bss, turns on the FPU where there
 * is one and calls main, and the semihosting calls for the output and the exit status. Every
 * fault stops the program with a failure.
 */
#include <stdint.h>

#include "scenario_io.h"

int main(void);

extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[];
extern uint32_t __stack_top[];

/* A semihosting call: the debugger (here the emulator) serves it at the breakpoint 0xAB. */
static int semihost(int operation, const void* argument) {
  register int r0 __asm__("r0") = operation;
  register const void* r1 __asm__("r1") = argument;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

#define SYS_WRITE0 0x04
#define SYS_EXIT 0x18
#define EXIT_SUCCESS_REASON 0x20026 /* application exit: the emulator exits with 0 */
#define EXIT_FAILURE_REASON 0x20023 /* run-time error: the emulator exits with 1 */

void ScenarioWrite(const char* text) { (void)semihost(SYS_WRITE0, text); }

static void stop(int success) {
  for (;;) {
    (void)semihost(SYS_EXIT,
                   (const void*)(uintptr_t)(success ? EXIT_SUCCESS_REASON : EXIT_FAILURE_REASON));
  }
}

static void fault(void) {
  ScenarioWrite("fault\n");
  stop(0);
}

__attribute__((noreturn)) void KorvanTargetReset(void) {
#if defined(__ARM_FP)
  /* Full access to the coprocessors 10 and 11, the FPU, before any floating-point instruction. */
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
  stop(main() == 0);
  for (;;) {
  }
}

/* The initial stack pointer, then the reset handler and the fault handlers. */
static const struct {
  uint32_t* stack;
  void (*handlers[15])(void);
} vectors __attribute__((section(".vectors"), used)) = {
    __stack_top, {KorvanTargetReset, fault, fault, fault, fault, fault}};
