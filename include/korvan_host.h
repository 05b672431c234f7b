/*
 * The host platform layer for C and C++ programs on Linux: TaskTiming, MemoryRequest and
 * MemoryRelease over the host's threads and heap (library korvan_host, CMake target
 * Korvan::korvan_host, pkg-config package korvan-host). A PLC or RTOS port provides the three
 * services itself instead (examples/port/ is a template).
 *
 * The same layer is built as a shared library, libkorvan_host.so, for programs in other languages:
 * loaded before libkorvan.so (the Python front does), it gives the module its services, and the
 * functions below let such a program run the module's blocks in loops at C speed and bind their
 * records by name from one description.
 */
#ifndef KORVAN_HOST_H
#define KORVAN_HOST_H

#include <stddef.h>

#include "korvan.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Call this first, in every thread that runs a task: it sets the cycle time, in microseconds,
 * that TaskTiming reports to the calling thread, before the thread calls the task's blocks.
 * Until then it is 0, and every block waits for it before it takes its parameters, inactive with
 * StatusCode KorvanErrNoCycleTime; the first such call writes one line to stderr. A thread that
 * runs several tasks in turn (a PLC runtime on its common tick) sets each task's own before the
 * task's blocks: a block takes the cycle time with its parameters. */
void KorvanHostSetTaskCycleTime(UDINT microseconds);

/*
 * One column of a run: a value per cycle copied into a field before each call (an input) or out
 * of it after each call (an output). The caller's values are already in the field's layout.
 */
typedef struct KorvanHostColumn {
  ADDRESS data;   /* the caller's array: the first cycle's value */
  ADDRESS field;  /* the field's address (an output with `indirect`: of a field holding one) */
  UDINT size;     /* bytes copied per cycle */
  UDINT stride;   /* bytes from one cycle's value to the next; 0: the same value every cycle */
  UDINT indirect; /* outputs only: the field holds the address of the bytes to copy, and an
                     address of 0 gives zeros (the tables a block holds from the platform) */
} KorvanHostColumn;

/* An entry of the module, called with its own record's address. */
typedef void (*KorvanHostEntry)(void* record);

/*
 * Calls `entry` with `record` `cycles` times, with the calling thread's task cycle time set to
 * cycleMicroseconds for the run and restored afterwards. Before each call every input column is
 * copied into its field; after it every output column is copied out of its field.
 */
void KorvanHostRun(KorvanHostEntry entry, void* record, UDINT cycleMicroseconds, size_t cycles,
                   const KorvanHostColumn* inputs, size_t inputCount,
                   const KorvanHostColumn* outputs, size_t outputCount);

/*
 * JSON text that describes the elementary types, every block with its record, every record's
 * fields (name, type, count, role, offset, size), every status code with its severity, the blocks
 * that raise it and its meaning, the limits, the version and the layout of KorvanHostColumn.
 * Made from korvan_records.h and korvan_status.h; the text lives as long as the library.
 */
const char* KorvanHostDescription(void);

/*
 * The fields of a block's record that its StatusCode is about and that are not finite, as text
 * for a message: "Gain is NaN", "Numerator[2] is +Inf, Denominator[0] is NaN". With
 * KorvanWarnInputNotFinite the inputs that are NaN or infinite; with any other warning or error
 * the parameters that are NaN (no block takes one), and those that are infinite where the code is
 * about them: the not-finite codes, and a code whose meaning names the field (an infinite output
 * limit may be taken as "no limit"). block is the block's name ("PID"). Writes at most size bytes
 * into text, the terminating zero included, and returns the length of the whole text, as snprintf
 * does: 0 when there is nothing to name or no such block.
 */
size_t KorvanHostNotFiniteFields(const char* block, const void* record, char* text, size_t size);

/* Blocks the memory service has given out and not yet taken back, over all threads. */
size_t KorvanHostOutstandingBlocks(void);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_HOST_H */
