/*
 * Port template: the three services the Korvan library imports (korvan_platform.h), written for
 * a target without an operating system's heap: a bare-metal loop or an RTOS. Nothing here calls
 * malloc, and nothing depends on the host.
 *
 * First thing: every task calls KorvanPortSetTaskCycleTime with its cycle time before it calls a
 * block. Without it every block stays inactive with StatusCode KorvanErrNoCycleTime, and the
 * first block that asks is reported through KORVAN_PORT_REPORT (below). Then size the pool
 * (KORVAN_PORT_POOL_BYTES) for the blocks that take memory; a request it cannot meet is reported
 * too, and the block that asked shows its setup error.
 *
 * - TaskTiming reports the cycle time that the calling task set with KorvanPortSetTaskCycleTime.
 * - MemoryRequest and MemoryRelease hand out blocks of one static pool. The pool is cut into
 *   granules of 8 bytes; a block is a run of whole granules, found first-fit. Every block starts
 *   on a granule, so it is aligned for any type the library stores (REAL, UDINT, BOOL; the library
 *   refuses blocks that are not aligned to 4). The library releases a block with the length it
 *   requested, so the pool needs no header in front of its blocks: two bitmaps (granule in use,
 *   granule starts a block) are all it keeps, and they catch a release with a wrong address or
 *   length.
 *
 * The library asks for memory only when a block is enabled (the time delay in its first cyclic
 * step, the PWM schedule on its Enable edge) and gives it back when the block is disabled: the
 * linear search below never runs in a steady cycle.
 */
#include "korvan_port.h"

#include "korvan_platform.h"

/* ---- Settings: adapt these to the target ------------------------------------------------ */

/* Size of the pool in bytes: the sum of what the enabled blocks hold at once, each rounded up to
 * 8-byte granules.
 * - a time delay: 4 bytes per delay sample (DelayTime / cycle time), 40000 for the most, 10000;
 * - a PWM schedule: 25 bytes per channel, in four tables of whole granules, 12504 for 500;
 * - no other block takes memory.
 * One delay of 10000 samples and a schedule of 500 channels hold 52504 bytes: the default fits
 * them. */
#ifndef KORVAN_PORT_POOL_BYTES
#define KORVAN_PORT_POOL_BYTES 65536U
#endif

/* What the port reports, so that it cannot go unseen: a block that asked for the cycle time
 * before its task set one (once), and each memory request the pool cannot meet. Define it as the
 * target's log, trace or assertion; by default a hosted build writes the line to stderr. */
#ifndef KORVAN_PORT_REPORT
#if defined(__STDC_HOSTED__) && __STDC_HOSTED__ == 1
#include <stdio.h>
#define KORVAN_PORT_REPORT(text) (void)fputs("korvan port: " text "\n", stderr)
#else
#define KORVAN_PORT_REPORT(text) ((void)0)
#endif
#endif

/* With more than one task calling blocks that use memory, the pool must be guarded: define these
 * as the RTOS's mutex lock and unlock (or as disabling and enabling interrupts on a bare-metal
 * target whose interrupt handlers call blocks). One task alone needs nothing. */
#ifndef KORVAN_PORT_LOCK
#define KORVAN_PORT_LOCK()
#define KORVAN_PORT_UNLOCK()
#endif

/* Storage class of the cycle time: with more than one task each task needs its own value, so
 * define this as the compiler's thread-local storage class (C11 _Thread_local) where the RTOS
 * supports it, or replace task_cycle_time below by a field of the RTOS's task control block. */
#ifndef KORVAN_PORT_TASK_LOCAL
#define KORVAN_PORT_TASK_LOCAL
#endif

/* ---- TaskTiming ------------------------------------------------------------------------- */

/* The cycle time of the task that runs on this core (or in this thread), in microseconds. It
 * stays 0 until the task sets it; a block that reads 0 asks again in its next call. */
static KORVAN_PORT_TASK_LOCAL UDINT task_cycle_time;

void KorvanPortSetTaskCycleTime(UDINT microseconds) { task_cycle_time = microseconds; }

static int told_no_cycle_time; /* the report below is made once */

void TaskTiming(TaskTimingInstance* inst) {
  if (inst->Enable) {                  /* the library always asks with Enable TRUE */
    inst->CycleTime = task_cycle_time; /* the calling task's cycle time, microseconds */
    inst->Status = 0;                  /* not read by the library; 0 for any other caller */
    if (task_cycle_time == 0U && !told_no_cycle_time) {
      told_no_cycle_time = 1;
      KORVAN_PORT_REPORT(
          "a block asked for its task cycle time before the task set one: call "
          "KorvanPortSetTaskCycleTime first; the blocks stay inactive until then");
    }
  }
}

/* ---- The memory pool -------------------------------------------------------------------- */

#define GRANULE 8U                                  /* bytes; every block starts on one */
#define GRANULES (KORVAN_PORT_POOL_BYTES / GRANULE) /* granules in the pool */
#define MAP_WORDS ((GRANULES + 31U) / 32U)          /* 32-bit words of one bitmap */

/* Status values of the two services (the library only tests for 0). */
#define PORT_OK 0U
#define PORT_NO_SPACE 1U   /* no run of free granules long enough */
#define PORT_BAD_LENGTH 2U /* a length of 0, or more than the pool */
#define PORT_BAD_BLOCK 3U  /* a release that is not of a block the pool gave, with its length */

/* The pool itself. The union makes the compiler align it as a double (8 bytes on most targets,
 * 4 on some 32-bit ones), which covers every type the library stores in its blocks; granules of
 * 8 bytes keep each block at that alignment. */
static union {
  unsigned char bytes[GRANULES * GRANULE];
  double alignment;
} pool;

static uint32_t used[MAP_WORDS];   /* bit set: the granule belongs to a block */
static uint32_t starts[MAP_WORDS]; /* bit set: a block begins at this granule */

static int bit(const uint32_t* map, UDINT granule) {
  return (int)((map[granule / 32U] >> (granule % 32U)) & 1U);
}

static void set_bit(uint32_t* map, UDINT granule, int value) {
  const uint32_t mask = (uint32_t)1U << (granule % 32U);
  if (value) {
    map[granule / 32U] |= mask;
  } else {
    map[granule / 32U] &= ~mask;
  }
}

/* Marks granules first ... first + count - 1 as one block (value 1) or as free (value 0). */
static void mark(UDINT first, UDINT count, int value) {
  UDINT g;
  for (g = first; g < first + count; ++g) {
    set_bit(used, g, value);
  }
  set_bit(starts, first, value);
}

/* Granules a block of that many bytes takes, rounded up; 0 for a length the pool cannot give. */
static UDINT granules_for(UDINT length) {
  const UDINT count = length / GRANULE + (length % GRANULE != 0U ? 1U : 0U);
  return length == 0U || count > GRANULES ? 0U : count;
}

UINT MemoryRequest(UDINT Length, ADDRESS* Address) {
  const UDINT count = granules_for(Length);
  UDINT run = 0; /* free granules in a row up to g */
  UDINT g;
  if (count == 0U) {
    if (Length != 0U) {
      KORVAN_PORT_REPORT(
          "a block asked for more memory than the whole pool: raise "
          "KORVAN_PORT_POOL_BYTES");
    }
    return PORT_BAD_LENGTH; /* *Address is left alone on failure, as the interface says */
  }
  KORVAN_PORT_LOCK();
  for (g = 0; g < GRANULES; ++g) {
    run = bit(used, g) ? 0U : run + 1U; /* a used granule breaks the run */
    if (run == count) {                 /* first fit: the lowest run that is long enough */
      const UDINT first = g + 1U - count;
      mark(first, count, 1);
      *Address = (ADDRESS)&pool.bytes[first * GRANULE];
      KORVAN_PORT_UNLOCK();
      return PORT_OK; /* the block is not zeroed: the library does not need it to be */
    }
  }
  KORVAN_PORT_UNLOCK();
  KORVAN_PORT_REPORT(
      "the pool has no free run for a block's memory: raise KORVAN_PORT_POOL_BYTES "
      "(the block that asked shows its setup error)");
  return PORT_NO_SPACE; /* the block that asked reports its setup error and does no work */
}

UINT MemoryRelease(UDINT Length, ADDRESS Address) {
  const ADDRESS base = (ADDRESS)&pool.bytes[0];
  const UDINT count = granules_for(Length);
  UDINT first;
  UDINT g;
  UINT status = PORT_OK;
  /* The address must be a granule of the pool, and the block must fit behind it. */
  if (count == 0U || Address < base || (Address - base) % GRANULE != 0U ||
      (Address - base) / GRANULE > GRANULES - count) {
    return PORT_BAD_BLOCK;
  }
  first = (UDINT)((Address - base) / GRANULE);
  KORVAN_PORT_LOCK();
  /* A block the pool gave with that length: it starts at first, every granule of it is in use,
   * no other block starts inside it, and the next granule is free or starts another block. */
  if (!bit(starts, first) ||
      (first + count < GRANULES && bit(used, first + count) && !bit(starts, first + count))) {
    status = PORT_BAD_BLOCK;
  }
  for (g = first; status == PORT_OK && g < first + count; ++g) {
    if (!bit(used, g) || (g != first && bit(starts, g))) {
      status = PORT_BAD_BLOCK;
    }
  }
  if (status == PORT_OK) {
    mark(first, count, 0); /* the granules are free for the next request */
  }
  KORVAN_PORT_UNLOCK();
  return status; /* the library does not read it; a test or a debugger may */
}

UDINT KorvanPortBytesInUse(void) {
  UDINT g;
  UDINT bytes = 0;
  KORVAN_PORT_LOCK();
  for (g = 0; g < GRANULES; ++g) {
    bytes += bit(used, g) ? GRANULE : 0U;
  }
  KORVAN_PORT_UNLOCK();
  return bytes;
}
