/*
 * The host layer's C interface, for programs in other languages: libkorvan_host.so exports these
 * next to the three platform services, so that a program that loads it before libkorvan.so (the
 * Python front does) can run the module's blocks with their own cycle times, in loops at C speed,
 * and bind the records by name from one description.
 *
 * This header compiles as C (C99 or later) and as C++.
 */
#ifndef KORVAN_HOST_H
#define KORVAN_HOST_H

#include <stddef.h>

#include "korvan.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the calling thread's task cycle time in microseconds, as TaskTiming reports it. */
KORVAN_API void KorvanHostSetTaskCycleTime(UDINT microseconds);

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
KORVAN_API void KorvanHostRun(KorvanHostEntry entry, void* record, UDINT cycleMicroseconds,
                              size_t cycles, const KorvanHostColumn* inputs, size_t inputCount,
                              const KorvanHostColumn* outputs, size_t outputCount);

/*
 * JSON text that describes the elementary types, every block with its record, every record's
 * fields (name, type, count, role, offset, size), every status code with its severity, the blocks
 * that raise it and its meaning, the limits and the version. Made from korvan_records.h and
 * korvan_status.h; the text lives as long as the library.
 */
KORVAN_API const char* KorvanHostDescription(void);

/* Blocks the memory service has given out and not yet taken back, over all threads. */
KORVAN_API size_t KorvanHostOutstandingBlocks(void);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_HOST_H */
