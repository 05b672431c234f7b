// The period and the minimum pulse of the PWM block and the PWM schedule: the checks of both, the
// check of a minimum width (the schedule's minimum pause too), and both in ticks.
#pragma once

#include <limits>

#include "blocks/pulse/pulse_units.hpp"
#include "frame/status.hpp"
#include "korvan.h"

namespace korvan {

// The longest period in ticks that is taken. A pulse plan or layout multiplies the period by
// percentages of up to about 300 (in the schedule, a pulse start behind a pause that overran the
// period); a thousandth of the largest REAL keeps those products finite. Beyond it, as for a
// period that is not a number, they would not be numbers either, and such a layout switches its
// output on.
inline constexpr REAL kMaxPeriodTicks = std::numeric_limits<REAL>::max() / 1000.0F;

// A minimum pulse or pause is 0 (one task cycle) or at least one cycle. A negative one is no time
// (it would make a pulse plan negative, -inf ticks for -3.4e38 s); past the checks against the
// period, only -inf is left of the values that are not finite, and it is one.
inline bool MinWidthInvalid(REAL width, REAL cycleTime) {
  return !(width >= 0.0F) || (width > 0.0F && width < cycleTime);
}

// The period, then the minimum pulse against it and against the cycle. The warning of each
// refused set is not the error with its severity changed: the numbers differ. The comparisons are
// written so that a time that is not a finite number fails them.
inline CodePair CheckPeriodAndMinPulse(REAL period, REAL minPulse, REAL cycleTime) {
  if (!(period > cycleTime) || !(period * kTicksPerSecond <= kMaxPeriodTicks)) {
    return {kErrPeriodTooShort, kWarnPeriodTooShort};
  }
  if (!(minPulse < period)) {
    return {kErrMinPulseNotBelowPeriod, kWarnMinPulseNotBelowPeriod};
  }
  if (MinWidthInvalid(minPulse, cycleTime)) {
    return {kErrMinPulseTooShort, kWarnMinPulseTooShort};
  }
  return kAccepted;
}

// The minimum pulse in ticks; a minimum of 0 means one task cycle.
inline REAL MinPulseInTicks(REAL minPulse, REAL cycleTime) {
  return minPulse == 0.0F ? cycleTime * kTicksPerSecond : minPulse * kTicksPerSecond;
}

}  // namespace korvan
