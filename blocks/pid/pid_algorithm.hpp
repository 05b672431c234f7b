// One sample of the PID law: proportional part, integral part with conditional integration
// (anti-windup by clamping), derivative part with a first-order filter, limited output.
// A pure step: the caller owns the integral part, the derivative part and the limit state.
#pragma once

#include "korvan.h"

namespace korvan {

// Results of PID, in the order the conditions are tested.
inline constexpr DINT kPidComputed = 0;
inline constexpr DINT kPidSampleTimeNotPositive = -1;
inline constexpr DINT kPidGainNegative = -2;
inline constexpr DINT kPidIntegrationTimeNegative = -3;
inline constexpr DINT kPidDerivativeTimeNegative = -4;
inline constexpr DINT kPidFilterTimeNegative = -5;
inline constexpr DINT kPidLimitsCrossed = -6;

// Limit states: the output was set to the lower limit, lies strictly between, or was set to the
// upper limit. The previous call's state steers the conditional integration.
inline constexpr DINT kAtLowerLimit = -1;
inline constexpr DINT kWithinLimits = 0;
inline constexpr DINT kAtUpperLimit = 1;

// Integration stops in the direction in which the output already sits at a limit, or in which a
// downstream element reports one; an error of exactly 0 never stops it.
inline bool IntegrationBlocked(REAL error, DINT limitDirection, DINT limitState) {
  return (error < 0.0F && (limitDirection < 0 || limitState < 0)) ||
         (error > 0.0F && (limitDirection > 0 || limitState > 0));
}

// The constants of the derivative filter D(k) = a D(k-1) + g (e(k) - e(k-1)) for a parameter set
// and sample time: the pole a = exp(-T/Tf), in LREAL, and the gain g = K Td (1 - a) / T. Both 0
// when no derivative part runs. They change only with the set or the sample time, so a block
// computes them once per take-over rather than in every step.
struct DerivativeFilter {
  LREAL Pole;
  REAL Gain;
};
DerivativeFilter DerivativeFilterOf(const PIDParameters* parameters, REAL sampleTime);

// Computes one sample in REAL, except the derivative filter, whose pole exp(-T/Tf) and update are
// formed in LREAL. limitDirection < 0 stops integration of negative errors, > 0 of positive ones.
// On a non-zero result nothing is written.
DINT PID(const PIDParameters* parameters, REAL error, REAL previousError, REAL sampleTime,
         REAL lowerLimit, REAL upperLimit, DINT limitDirection, REAL* out, REAL* proportionalPart,
         REAL* integrationPart, REAL* derivativePart, DINT* limitState);

// The same sample with the filter's constants given: those of DerivativeFilterOf for the same
// parameters and sample time give the bits of PID.
DINT PIDWithFilter(const PIDParameters* parameters, const DerivativeFilter* filter, REAL error,
                   REAL previousError, REAL sampleTime, REAL lowerLimit, REAL upperLimit,
                   DINT limitDirection, REAL* out, REAL* proportionalPart, REAL* integrationPart,
                   REAL* derivativePart, DINT* limitState);

}  // namespace korvan
