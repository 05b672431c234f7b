#include "dsys/arithmetic.hpp"

#include "dsys/delay_line.hpp"

#include <cmath>

namespace korvan {

DINT DelayLineLength(TimeDelayData* line, REAL cycleTime, REAL delayTime) {
  // "Not positive" rather than "<= 0", so that a NaN cycle time is refused here too.
  if (!(cycleTime > 0.0F)) {
    return kDelayCycleTimeNotPositive;
  }
  if (delayTime < 0.0F) {
    return kDelayNegative;
  }
  // The bound is the single-precision product, so a delay of exactly 10000 cycles passes.
  if (cycleTime * kMaxDelayCycles < delayTime) {
    return kDelayTooLong;
  }
  // "Not greater than 0": a NaN delay time ends here with the zero delay and never reaches the
  // integer conversion below.
  if (!(delayTime > 0.0F)) {
    return kDelayZero;
  }

  // The quotient of the two REAL values, not of the decimal times: 0.003 s at 0.002 s gives just
  // below 1.5 and so one sample.
  const LREAL quotient = static_cast<LREAL>(delayTime) / static_cast<LREAL>(cycleTime);
  // The checks above keep the quotient of finite values below 10000.5; an infinite delay at an
  // infinite cycle time leaves NaN, which must not reach the conversion.
  if (!(quotient < static_cast<LREAL>(kMaxDelaySamples) + 0.5)) {
    return kDelayTooLong;
  }
  LREAL whole = 0.0;
  const LREAL fraction = std::modf(quotient, &whole);
  const UDINT samples = static_cast<UDINT>(whole) + (fraction >= 0.5 ? 1U : 0U);
  // A delay below half a cycle is zero samples long: it is the zero delay.
  if (samples == 0U) {
    return kDelayZero;
  }
  line->SampleCount = samples;
  line->RealisedDelay =
      static_cast<REAL>(static_cast<LREAL>(cycleTime) * static_cast<LREAL>(line->SampleCount));
  return kDelayDone;
}

REAL TimeDelayRingBuffer(TimeDelayData* line, REAL initialValue, REAL in) {
  REAL* const samples = reinterpret_cast<REAL*>(line->Buffer);
  // The ring position stays below SampleCount, which the buffer holds; the bound keeps a record
  // that was not zero-filled inside the buffer too.
  if (!(line->WriteIndex < line->SampleCount)) {
    line->WriteIndex = 0U;
  }
  REAL result = initialValue;
  if (line->FillCount < line->SampleCount) {
    ++line->FillCount;
  } else {
    result = samples[line->WriteIndex];
  }
  samples[line->WriteIndex] = in;
  line->WriteIndex = line->SampleCount == 0U ? 0U : (line->WriteIndex + 1U) % line->SampleCount;
  return result;
}

}  // namespace korvan
