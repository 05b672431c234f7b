// Delay line: a REAL signal delayed by a whole number of task cycles, at most 10000, its samples
// held in a ring buffer that its owner provides (the time-delay block obtains it from the
// platform, blocks/linear/delay_buffer.hpp). The line's state is a TimeDelayData record kept by
// its owner; all zero is the cleared state. A line whose delay grows must be cleared first, since
// neither the samples nor the ring position are carried into a larger buffer.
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

// Statuses of the line's steps.
inline constexpr DINT kDelayDone = 0;
inline constexpr DINT kDelayCycleTimeNotPositive = 1;
inline constexpr DINT kDelayNegative = 2;
inline constexpr DINT kDelayTooLong = 3;  // more than 10000 cycles
inline constexpr DINT kDelayZero = 6;     // DelayLineLength: no sample long, needs no line

// Rounds delayTime / cycleTime (the LREAL quotient of the two REAL values, halves up) to the
// sample count: kDelayDone with SampleCount and RealisedDelay set, kDelayZero for a delay that
// rounds to no sample (0, or below half a cycle; the line untouched), or the status of the check
// that fails.
DINT DelayLineLength(TimeDelayData* line, REAL cycleTime, REAL delayTime);

// Stores `in` and returns the sample SampleCount steps old, or initialValue while fewer than
// SampleCount samples have been written. Needs a buffer of at least SampleCount samples, and
// SampleCount of at least 1.
REAL TimeDelayRingBuffer(TimeDelayData* line, REAL initialValue, REAL in);

}  // namespace korvan
