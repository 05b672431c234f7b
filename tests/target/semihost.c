/*
 * The programs of this folder under qemu-system-arm: their output, the end of main and every
 * fault go to the emulator over semihosting, on top of the start file of
 * examples/port/cortex-m/startup.c.
 */
#include <stdint.h>

#include "scenario_io.h"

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

void KorvanTargetExit(int status) { stop(status == 0); }

void KorvanTargetFault(void) {
  ScenarioWrite("fault\n");
  stop(0);
}
