// What each status code of the library means, in words for the terminal. Header only, so that a
// test can hold the table against the library's list of codes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "frame/status.hpp"
#include "korvan.h"

namespace korvan::sim {

struct StatusMeaning {
  DINT code;
  const char* text;
};

// The full 32-bit value decides: some numbers mean one thing as a warning and another as an error.
inline constexpr StatusMeaning kStatusMeanings[] = {
    {kInfoTimeConstant1Zero,
     "accepted with TimeConstant (PT1, DT1) or TimeConstant1 (PT2, DT2) = 0: the block is a pure "
     "gain or a first-order lag"},
    {kInfoTimeConstant2Zero, "accepted with TimeConstant2 = 0: the block is a first-order lag"},
    {kInfoTuningAborted, "the tuning run was aborted because Start fell; results cleared"},
    {kWarnRecordLocked,
     "the system reference record is locked by a consumer: nothing taken over (or disabled while "
     "locked)"},
    {kWarnPidGainNegative, "PID update refused: Gain < 0; the old parameters stay in use"},
    {kWarnPidIntegrationTimeNegative,
     "PID update refused: IntegrationTime < 0; the old parameters stay in use"},
    {kWarnPidDerivativeTimeNegative,
     "PID update refused: DerivativeTime < 0; the old parameters stay in use"},
    {kWarnPidFilterTimeNegative,
     "PID update refused: FilterTime < 0; the old parameters stay in use"},
    {kWarnPidOutputLimits, "PID update refused: MinOut >= MaxOut; the old parameters stay in use"},
    {kWarnTimeConstant1Invalid,
     "update refused: TimeConstant (TimeConstant1) negative, or positive and below the cycle time"},
    {kWarnTimeConstant2Invalid,
     "update refused: TimeConstant2 negative, or positive and below the cycle time"},
    {kWarnLevelThresholdsZero, "level controller update refused: all four thresholds are 0"},
    {kWarnLevelOnThresholdsEqual,
     "level controller update refused: three distinct levels with Level1On = Level3On"},
    {kWarnLevelOutputsZero, "level controller update refused: all three output levels are 0"},
    {kWarnOutputLimits,
     "update refused: output limits invalid (limiter: MinOut > MaxOut or MinOut = MaxOut != 0; "
     "oscillation tuning: MaxOut <= MinOut)"},
    {kWarnRiseRateNegative, "limiter update refused: RiseRateLimit < 0"},
    {kWarnFallRateNegative, "limiter update refused: FallRateLimit < 0"},
    {kWarnPulseWidthTooShort, "PFM update refused: PulseWidth below the cycle time"},
    {kWarnMinPauseTooShort, "update refused: MinPauseWidth positive and below the cycle time"},
    {kWarnGainZero, "accepted with gain 0: the output stays 0"},
    {kWarnMaxPowerNotPositive,
     "power limitation requested with MaxPower <= 0: it runs on without (or with the old) limit"},
    {kWarnChannelPowerNotPositive,
     "power limitation requested with a channel power <= 0: it runs on without (or with the old) "
     "limit"},
    {kWarnPowerArrayMissing,
     "power limitation requested without an array of channel powers: it runs on without (or with "
     "the old) limit"},
    {kWarnDerivativeFilterTooShort,
     "PID accepted with DerivativeTime > 0 and FilterTime below the cycle time: no derivative "
     "part"},
    {kWarnMinPulseNotBelowPeriod, "PWM update refused: MinPulseWidth >= Period"},
    {kWarnMinPulseTooShort, "PWM update refused: MinPulseWidth positive and below the cycle time"},
    {kWarnPeriodTooShort, "PWM update refused: Period not above the cycle time"},
    {kWarnSettlingTimeInvalid,
     "step tuning update refused: SettlingTime <= 0, or a window of 65536 cycles or more"},
    {kWarnMaxStepTimeNegative, "step tuning update refused: MaxStepTime < 0"},
    {kWarnStepHeightZero, "step tuning started with StepHeight = 0: no run takes place"},
    {kWarnActValueBand,
     "step tuning update refused: a band is given and MinActValue >= MaxActValue"},
    {kWarnMinPauseNotBelowPeriod, "PWM schedule update refused: MinPauseWidth >= Period"},
    {kWarnModeInvalid, "update refused: Mode or SystemType is neither 0 nor 1"},
    {kWarnDenominatorNegligible,
     "transfer function update refused: every denominator coefficient is negligible"},
    {kWarnNoConstantCoefficient,
     "transfer function update refused: both constant coefficients are negligible"},
    {kWarnNoStaticGain,
     "transfer function without static gain: no output other than 0 can be preset"},
    {kErrSetupFailed,
     "setup failed: a memory request was refused, or the delay is below half a cycle"},
    {kErrPidSampleTime, "PID step got a sample time <= 0"},
    {kErrPidGainNegative, "PID: Gain < 0"},
    {kErrPidIntegrationTimeNegative, "PID: IntegrationTime < 0"},
    {kErrPidDerivativeTimeNegative, "PID: DerivativeTime < 0"},
    {kErrPidFilterTimeNegative, "PID: FilterTime < 0"},
    {kErrDelayTimeNegative, "time delay: DelayTime < 0"},
    {kErrPidOutputLimits, "PID: MinOut >= MaxOut"},
    {kErrDelayTimeTooLong, "time delay: DelayTime longer than 10000 cycles"},
    {kErrTimeConstant1Invalid,
     "TimeConstant (TimeConstant1) negative, or positive and below the cycle time"},
    {kErrTimeConstant2Invalid, "TimeConstant2 negative, or positive and below the cycle time"},
    {kErrLevelThresholdsZero, "level controller: all four thresholds are 0"},
    {kErrLevelOnThresholdsEqual,
     "level controller: three distinct levels with Level1On = Level3On"},
    {kErrLevelOutputsZero, "level controller: all three output levels are 0"},
    {kErrOutputLimits,
     "output limits invalid (limiter: MinOut > MaxOut or MinOut = MaxOut != 0; oscillation "
     "tuning: MaxOut <= MinOut)"},
    {kErrRiseRateNegative, "limiter: RiseRateLimit < 0"},
    {kErrFallRateNegative, "limiter: FallRateLimit < 0"},
    {kErrPulseWidthTooShort, "PFM: PulseWidth below the cycle time"},
    {kErrMinPauseTooShort, "MinPauseWidth positive and below the cycle time"},
    {kErrMinPulseNotBelowPeriod, "PWM: MinPulseWidth >= Period"},
    {kErrMinPulseTooShort, "PWM: MinPulseWidth positive and below the cycle time"},
    {kErrPeriodTooShort, "PWM: Period not above the cycle time"},
    {kErrChannelCount, "PWM schedule: NumberOfChannels is 0 or above 500"},
    {kErrOscillationTooFast,
     "the relay oscillation is too fast: its period is below ten cycle times"},
    {kErrSettlingTimeInvalid,
     "step tuning: SettlingTime <= 0, or a window of 65536 cycles or more"},
    {kErrMaxStepTimeNegative, "step tuning: MaxStepTime < 0"},
    {kErrProcessNotAtRest,
     "step tuning: the process is not at rest at the end of the settling window (drift of 0.6 "
     "units per second or more)"},
    {kErrActValueBand, "step tuning: a band is given and MinActValue >= MaxActValue"},
    {kErrStepInvalid,
     "step tuning: step abandoned (MaxStepTime ran out before 3 sum time constants, or ActValue "
     "left the band)"},
    {kErrMinPauseNotBelowPeriod, "PWM schedule: MinPauseWidth >= Period"},
    {kErrModeInvalid, "Mode or SystemType is neither 0 nor 1"},
    {kErrDutyCycleArrayMissing, "PWM schedule: no array of duty cycles (DutyCycleAddress 0)"},
    {kErrDenominatorNegligible,
     "transfer function: every denominator coefficient is negligible (or no usable discrete "
     "leader)"},
    {kErrNoConstantCoefficient, "transfer function: both constant coefficients are negligible"},
};

inline std::string_view StatusText(DINT code) {
  for (const StatusMeaning& meaning : kStatusMeanings) {
    if (meaning.code == code) {
      return meaning.text;
    }
  }
  return "not a status code of this library";
}

inline std::string_view SeverityName(DINT code) {
  if (IsError(code)) {
    return "error";
  }
  if (IsWarning(code)) {
    return "warning";
  }
  if (IsInformation(code)) {
    return "information";
  }
  return code == 0 ? "no status" : "unknown severity";
}

// "0xC0F0042A (error: the relay oscillation is too fast: ...)".
inline std::string DescribeStatus(DINT code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(static_cast<std::uint32_t>(code)));
  return std::string(hex) + " (" + std::string(SeverityName(code)) + ": " +
         std::string(StatusText(code)) + ")";
}

}  // namespace korvan::sim
