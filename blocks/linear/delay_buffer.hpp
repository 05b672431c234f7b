// The time-delay block's side of the delay line: the ring buffer obtained from the platform's
// memory service, and one step of the line with it. The block clears its line by releasing the
// buffer (ReleaseBlock with Capacity x kDelaySampleBytes and Buffer) and zeroing the record.
#pragma once

#include "dsys/delay_line.hpp"
#include "korvan.h"

namespace korvan {

// The platform refused the buffer (a status of TimeDelayMemory and TimeDelay).
inline constexpr DINT kDelayMemoryFailed = 5;

// One step of the line, once per task cycle: until the line holds its buffer, rounds the delay
// to the sample count (DelayLineLength) and makes sure the buffer holds it; then puts out the
// sample of that many steps ago, or initialValue while the line fills. The sample count is kept
// from the step that set the buffer up: a line whose cycle or delay time changes must be cleared
// first. A delay of 0 passes `in` through and touches nothing. `*out` is written only when the
// status is kDelayDone.
DINT TimeDelay(TimeDelayData* line, REAL cycleTime, REAL delayTime, REAL initialValue, REAL* out,
               REAL in);

// Makes sure the buffer holds SampleCount samples; it never shrinks. Returns kDelayDone, or
// kDelayMemoryFailed with the old buffer and Capacity kept.
DINT TimeDelayMemory(TimeDelayData* line);

}  // namespace korvan
