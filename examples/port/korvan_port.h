/*
 * A port of the Korvan library to a bare-metal or RTOS target: the three platform services of
 * korvan_platform.h in plain C (korvan_port.c), plus what the application's tasks call. Copy
 * both files into the target's project and adapt the settings at the top of korvan_port.c.
 */
#ifndef KORVAN_PORT_H
#define KORVAN_PORT_H

#include "korvan.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Call this first: a task calls it before it calls its blocks, with its own cycle time in
 * microseconds; the blocks ask for it (TaskTiming) whenever they take over parameters, and stay
 * inactive with StatusCode KorvanErrNoCycleTime while it is 0 (the port reports that once,
 * KORVAN_PORT_REPORT). */
void KorvanPortSetTaskCycleTime(UDINT microseconds);

/* Bytes of the memory pool held by blocks right now, in whole granules: 0 once every block that
 * asked for memory (time delay, PWM schedule) has been disabled. */
UDINT KorvanPortBytesInUse(void);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_PORT_H */
