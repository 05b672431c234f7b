/*
 * The platform services the Korvan library imports. The library only calls them; whatever loads
 * or links the library (a PLC runtime, or the host layer for tests and the simulator) defines them.
 * Both are called from the task that runs the calling block, in the middle of its call.
 */
#ifndef KORVAN_PLATFORM_H
#define KORVAN_PLATFORM_H

#include "korvan.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Query of the calling task's cycle time. The library sets Enable TRUE and reads CycleTime only. */
typedef struct TaskTimingInstance {
  BOOL Enable;     /* TRUE to query */
  UINT Status;     /* platform status; not read by the library */
  UDINT CycleTime; /* cycle time of the calling task in microseconds */
} TaskTimingInstance;

void TaskTiming(TaskTimingInstance* inst);

/* Requests a block of at least Length bytes. 0 = success, *Address then holds the block; any
 * other value = failure, *Address is left alone. Blocks need not be zero-filled, but they must be
 * aligned for any type the library stores in them, as malloc's blocks are: the library stores
 * REAL and BOOL values there. It checks every block it receives; one at an address that is not a
 * multiple of 4 counts as a refused request: the library releases it at once, with its length,
 * and the block that asked reports its setup error. */
UINT MemoryRequest(UDINT Length, ADDRESS* Address);

/* Releases a block with the length it was requested by. The library does not read the result. */
UINT MemoryRelease(UDINT Length, ADDRESS Address);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_PLATFORM_H */
