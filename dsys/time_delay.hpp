// Delay line: a REAL signal delayed by a whole number of task cycles, at most 10000, its samples
// held in a ring buffer from the platform's memory service. The line's state is a TimeDelayData
// record kept by its owner; all zero is the cleared state. The owner clears a line by releasing
// the buffer (MemoryRelease with Capacity x kDelaySampleBytes and Buffer, when Buffer is not 0)
// and zeroing the record; a line whose delay grows must be cleared first, since neither the
// samples nor the ring position are carried into a larger buffer.
#pragma once

#include "korvan.h"
#include "korvan_status.h"

namespace korvan {

// The longest delay in samples; its buffer is 40000 bytes.
inline constexpr UDINT kMaxDelaySamples = KORVAN_MAX_DELAY_SAMPLES;
// The same limit as the REAL factor of the single-precision bound cycle time x 10000.
inline constexpr REAL kMaxDelayCycles = static_cast<REAL>(KORVAN_MAX_DELAY_SAMPLES);
// Bytes of one buffered sample: the unit of every length requested and released.
inline constexpr UDINT kDelaySampleBytes = static_cast<UDINT>(sizeof(REAL));
static_assert(kDelaySampleBytes == 4);

// Statuses of TimeDelay and TimeDelayMemory.
inline constexpr DINT kDelayDone = 0;
inline constexpr DINT kDelayCycleTimeNotPositive = 1;
inline constexpr DINT kDelayNegative = 2;
inline constexpr DINT kDelayTooLong = 3;         // more than 10000 cycles
inline constexpr DINT kDelayBelowHalfCycle = 4;  // rounds to zero samples
inline constexpr DINT kDelayMemoryFailed = 5;

// One step of the line, once per task cycle: rounds delayTime / cycleTime (the LREAL quotient of
// the two REAL values, halves up) to the sample count, makes sure the buffer holds it, and puts
// out the sample of that many steps ago, or initialValue while the line fills. A delay of 0
// passes `in` through and touches nothing. `*out` is written only when the status is kDelayDone.
DINT TimeDelay(TimeDelayData* line, REAL cycleTime, REAL delayTime, REAL initialValue, REAL* out,
               REAL in);

// Makes sure the buffer holds SampleCount samples; it never shrinks. Returns kDelayDone, or
// kDelayMemoryFailed with the old buffer and Capacity kept.
DINT TimeDelayMemory(TimeDelayData* line);

// Stores `in` and returns the sample SampleCount steps old, or initialValue while fewer than
// SampleCount samples have been written. Needs a buffer of at least SampleCount samples, and
// SampleCount of at least 1.
REAL TimeDelayRingBuffer(TimeDelayData* line, REAL initialValue, REAL in);

}  // namespace korvan
