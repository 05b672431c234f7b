#include "dsys/arithmetic.hpp"

#include "blocks/pid/pid_algorithm.hpp"

#include "dsys/exp.hpp"

namespace korvan {
namespace {

DINT CheckStep(const PIDParameters* p, REAL sampleTime, REAL lowerLimit, REAL upperLimit) {
  if (sampleTime <= 0.0F) {
    return kPidSampleTimeNotPositive;
  }
  if (p->Gain < 0.0F) {
    return kPidGainNegative;
  }
  if (p->IntegrationTime < 0.0F) {
    return kPidIntegrationTimeNegative;
  }
  if (p->DerivativeTime < 0.0F) {
    return kPidDerivativeTimeNegative;
  }
  if (p->FilterTime < 0.0F) {
    return kPidFilterTimeNegative;
  }
  if (lowerLimit >= upperLimit) {
    return kPidLimitsCrossed;
  }
  return kPidComputed;
}

REAL Integrate(const PIDParameters* p, REAL error, REAL sampleTime, REAL integral) {
  // An integral time shorter than one sample is raised to one sample; 0 stays 0.
  const REAL ti = p->IntegrationTime;
  const REAL effectiveTi = (0.0F < ti && ti < sampleTime) ? sampleTime : ti;
  if (effectiveTi >= sampleTime) {
    return integral + ((sampleTime / effectiveTi) * p->Gain) * error;
  }
  return 0.0F;  // no integral action
}

// D(k) = a D(k-1) + g (e(k) - e(k-1)), with the constants of DerivativeFilterOf.
REAL Differentiate(const PIDParameters* p, const DerivativeFilter* filter, REAL error,
                   REAL previousError, REAL sampleTime, REAL derivative) {
  if (p->DerivativeTime == 0.0F || !(p->FilterTime >= sampleTime)) {
    return 0.0F;  // off, or a filter time below one sample
  }
  return static_cast<REAL>(static_cast<LREAL>(filter->Gain * (error - previousError)) +
                           static_cast<LREAL>(derivative) * filter->Pole);
}

}  // namespace

// a = exp(-T/Tf) and g = K Td (1 - a) / T: the continuous filter's ramp response at the sample
// instants. The pole runs in LREAL: for filter times of many samples a lies so close to 1 that
// 1 - a would lose its digits in REAL.
DerivativeFilter DerivativeFilterOf(const PIDParameters* p, REAL sampleTime) {
  const REAL td = p->DerivativeTime;
  const REAL tf = p->FilterTime;
  if (td == 0.0F || !(tf >= sampleTime) || !(sampleTime > 0.0F)) {
    return {0.0, 0.0F};  // no derivative part runs
  }
  const REAL q = -sampleTime / tf;
  const LREAL a = Exp(q);
  const REAL tdf =
      static_cast<REAL>(static_cast<LREAL>(td) * (static_cast<LREAL>(tf / sampleTime) * (1.0 - a)));
  return {a, (p->Gain * tdf) / tf};
}

DINT PID(const PIDParameters* parameters, REAL error, REAL previousError, REAL sampleTime,
         REAL lowerLimit, REAL upperLimit, DINT limitDirection, REAL* out, REAL* proportionalPart,
         REAL* integrationPart, REAL* derivativePart, DINT* limitState) {
  const DerivativeFilter filter = DerivativeFilterOf(parameters, sampleTime);
  return PIDWithFilter(parameters, &filter, error, previousError, sampleTime, lowerLimit,
                       upperLimit, limitDirection, out, proportionalPart, integrationPart,
                       derivativePart, limitState);
}

DINT PIDWithFilter(const PIDParameters* parameters, const DerivativeFilter* filter, REAL error,
                   REAL previousError, REAL sampleTime, REAL lowerLimit, REAL upperLimit,
                   DINT limitDirection, REAL* out, REAL* proportionalPart, REAL* integrationPart,
                   REAL* derivativePart, DINT* limitState) {
  const DINT status = CheckStep(parameters, sampleTime, lowerLimit, upperLimit);
  if (status != kPidComputed) {
    return status;
  }

  const REAL p = error * parameters->Gain;
  *proportionalPart = p;

  // The integral part is not clipped to the band: stopping it at a limit is the only anti-windup.
  REAL i = *integrationPart;
  if (!IntegrationBlocked(error, limitDirection, *limitState)) {
    i = Integrate(parameters, error, sampleTime, i);
  }
  *integrationPart = i;

  const REAL d =
      Differentiate(parameters, filter, error, previousError, sampleTime, *derivativePart);
  *derivativePart = d;

  const REAL u = (p + i) + d;
  if (u <= lowerLimit) {
    *out = lowerLimit;
    *limitState = kAtLowerLimit;
  } else if (u >= upperLimit) {
    *out = upperLimit;
    *limitState = kAtUpperLimit;
  } else {
    *out = u;
    *limitState = kWithinLimits;
  }
  return kPidComputed;
}

}  // namespace korvan
