/*
 * The host platform layer for C and C++ programs on Linux: TaskTiming, MemoryRequest and
 * MemoryRelease over the host's threads and heap (library korvan_host, CMake target
 * Korvan::korvan_host, pkg-config package korvan-host). A PLC or RTOS port provides the three
 * services itself instead (examples/port/ is a template).
 */
#ifndef KORVAN_HOST_H
#define KORVAN_HOST_H

#include "korvan.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the cycle time, in microseconds, that TaskTiming reports to the calling thread. A thread
 * that runs a task sets it before it calls the task's blocks; until then it is 0, and a block
 * waits for it before it takes its parameters. */
void KorvanHostSetTaskCycleTime(UDINT microseconds);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_HOST_H */
