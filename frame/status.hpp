// Status codes of the library: 0, or severity in bits 31..30 (01 information, 10 warning,
// 11 error), 0x0F0 in bits 29..16 and the number of the condition in bits 15..0.
#pragma once

#include <cstdint>

#include "korvan.h"

namespace korvan {

// The codes are written as their bit patterns; as DINT, warnings and errors are negative.
constexpr DINT Code(std::uint32_t bits) { return static_cast<DINT>(bits); }

constexpr bool IsInformation(DINT code) { return (static_cast<std::uint32_t>(code) >> 30) == 1U; }
constexpr bool IsWarning(DINT code) { return (static_cast<std::uint32_t>(code) >> 30) == 2U; }
constexpr bool IsError(DINT code) { return (static_cast<std::uint32_t>(code) >> 30) == 3U; }

// ---- Information (the block runs) ----
// Accepted with TimeConstant (PT1, DT1) or TimeConstant1 (PT2, DT2) equal to 0.
inline constexpr DINT kInfoTimeConstant1Zero = Code(0x40F00415);
// Accepted with TimeConstant2 (PT2, DT2) equal to 0.
inline constexpr DINT kInfoTimeConstant2Zero = Code(0x40F00416);
// A tuning run was aborted because Start fell; cleared by the next start.
inline constexpr DINT kInfoTuningAborted = Code(0x40F00417);

// ---- Warnings (the block runs, with the parameters it had where a set was refused) ----
// The system reference record is locked: nothing taken over, or disabled while locked.
inline constexpr DINT kWarnRecordLocked = Code(0x80F00001);
// PID refused update: Gain < 0.
inline constexpr DINT kWarnPidGainNegative = Code(0x80F00003);
// PID refused update: IntegrationTime < 0.
inline constexpr DINT kWarnPidIntegrationTimeNegative = Code(0x80F00004);
// PID refused update: DerivativeTime < 0.
inline constexpr DINT kWarnPidDerivativeTimeNegative = Code(0x80F00005);
// PID refused update: FilterTime < 0.
inline constexpr DINT kWarnPidFilterTimeNegative = Code(0x80F00006);
// PID refused update: MinOut >= MaxOut.
inline constexpr DINT kWarnPidOutputLimits = Code(0x80F00007);
// Refused update: TimeConstant (TimeConstant1) negative, or positive and below the cycle time.
inline constexpr DINT kWarnTimeConstant1Invalid = Code(0x80F00415);
// Refused update: TimeConstant2 negative, or positive and below the cycle time.
inline constexpr DINT kWarnTimeConstant2Invalid = Code(0x80F00416);
// Level controller refused update: all four thresholds 0.
inline constexpr DINT kWarnLevelThresholdsZero = Code(0x80F00417);
// Level controller refused update: three distinct levels with Level1On = Level3On.
inline constexpr DINT kWarnLevelOnThresholdsEqual = Code(0x80F00418);
// Level controller refused update: all three output levels 0.
inline constexpr DINT kWarnLevelOutputsZero = Code(0x80F00419);
// Limiter: MinOut > MaxOut or MinOut = MaxOut != 0; oscillation tuning: MaxOut <= MinOut.
inline constexpr DINT kWarnOutputLimits = Code(0x80F0041A);
// Limiter refused update: RiseRateLimit < 0.
inline constexpr DINT kWarnRiseRateNegative = Code(0x80F0041B);
// Limiter refused update: FallRateLimit < 0.
inline constexpr DINT kWarnFallRateNegative = Code(0x80F0041C);
// PFM refused update: PulseWidth below the cycle time.
inline constexpr DINT kWarnPulseWidthTooShort = Code(0x80F0041D);
// Refused update: MinPauseWidth positive and below the cycle time.
inline constexpr DINT kWarnMinPauseTooShort = Code(0x80F0041E);
// Accepted with gain 0: the output stays 0.
inline constexpr DINT kWarnGainZero = Code(0x80F0041F);
// PWM schedule: power limitation requested with MaxPower <= 0.
inline constexpr DINT kWarnMaxPowerNotPositive = Code(0x80F00420);
// PWM schedule: power limitation requested with a channel power <= 0.
inline constexpr DINT kWarnChannelPowerNotPositive = Code(0x80F00421);
// PWM schedule: power limitation requested without an array of channel powers.
inline constexpr DINT kWarnPowerArrayMissing = Code(0x80F00422);
// PID accepted with DerivativeTime > 0 and FilterTime below the cycle time: no derivative part.
inline constexpr DINT kWarnDerivativeFilterTooShort = Code(0x80F00424);
// PWM refused update: MinPulseWidth >= Period.
inline constexpr DINT kWarnMinPulseNotBelowPeriod = Code(0x80F00426);
// PWM refused update: MinPulseWidth positive and below the cycle time.
inline constexpr DINT kWarnMinPulseTooShort = Code(0x80F00427);
// PWM refused update: Period not above the cycle time.
inline constexpr DINT kWarnPeriodTooShort = Code(0x80F00428);
// Step tuning refused update: SettlingTime <= 0, or a window of 65536 samples or more.
inline constexpr DINT kWarnSettlingTimeInvalid = Code(0x80F0042B);
// Step tuning refused update: MaxStepTime < 0.
inline constexpr DINT kWarnMaxStepTimeNegative = Code(0x80F0042C);
// Step tuning: a run was started with StepHeight = 0; no run takes place.
inline constexpr DINT kWarnStepHeightZero = Code(0x80F0042D);
// Step tuning refused update: a band is given and MinActValue >= MaxActValue.
inline constexpr DINT kWarnActValueBand = Code(0x80F0042E);
// PWM schedule refused update: MinPauseWidth >= Period.
inline constexpr DINT kWarnMinPauseNotBelowPeriod = Code(0x80F0042F);
// Refused update: Mode or SystemType neither 0 nor 1.
inline constexpr DINT kWarnModeInvalid = Code(0x80F00430);
// Transfer function refused update: every denominator coefficient negligible (or no usable
// discrete leader).
inline constexpr DINT kWarnDenominatorNegligible = Code(0x80F00433);
// Transfer function refused update: both constant coefficients negligible.
inline constexpr DINT kWarnNoConstantCoefficient = Code(0x80F00434);
// Transfer function: no static gain, no output other than 0 can be preset.
inline constexpr DINT kWarnNoStaticGain = Code(0x80F00435);

// ---- Errors (no cyclic work while no valid set exists) ----
// Delay line or channel tables not set up (memory request failed, delay below half a cycle).
inline constexpr DINT kErrSetupFailed = Code(0xC0F00003);
// The PID step got a sample time <= 0.
inline constexpr DINT kErrPidSampleTime = Code(0xC0F00004);
// PID: Gain < 0 (parameter check or PID step).
inline constexpr DINT kErrPidGainNegative = Code(0xC0F00005);
// PID: IntegrationTime < 0.
inline constexpr DINT kErrPidIntegrationTimeNegative = Code(0xC0F00006);
// PID: DerivativeTime < 0.
inline constexpr DINT kErrPidDerivativeTimeNegative = Code(0xC0F00007);
// PID: FilterTime < 0.
inline constexpr DINT kErrPidFilterTimeNegative = Code(0xC0F00008);
// Time delay: DelayTime < 0.
inline constexpr DINT kErrDelayTimeNegative = Code(0xC0F00009);
// PID: MinOut >= MaxOut.
inline constexpr DINT kErrPidOutputLimits = Code(0xC0F0000B);
// Time delay: DelayTime longer than 10000 cycles.
inline constexpr DINT kErrDelayTimeTooLong = Code(0xC0F0000C);
// TimeConstant (TimeConstant1) negative, or positive and below the cycle time.
inline constexpr DINT kErrTimeConstant1Invalid = Code(0xC0F00415);
// TimeConstant2 negative, or positive and below the cycle time.
inline constexpr DINT kErrTimeConstant2Invalid = Code(0xC0F00416);
// Level controller: all four thresholds 0.
inline constexpr DINT kErrLevelThresholdsZero = Code(0xC0F00417);
// Level controller: three distinct levels with Level1On = Level3On.
inline constexpr DINT kErrLevelOnThresholdsEqual = Code(0xC0F00418);
// Level controller: all three output levels 0.
inline constexpr DINT kErrLevelOutputsZero = Code(0xC0F00419);
// As kWarnOutputLimits, before a valid set exists.
inline constexpr DINT kErrOutputLimits = Code(0xC0F0041A);
// Limiter: RiseRateLimit < 0.
inline constexpr DINT kErrRiseRateNegative = Code(0xC0F0041B);
// Limiter: FallRateLimit < 0.
inline constexpr DINT kErrFallRateNegative = Code(0xC0F0041C);
// PFM: PulseWidth below the cycle time.
inline constexpr DINT kErrPulseWidthTooShort = Code(0xC0F0041D);
// MinPauseWidth positive and below the cycle time.
inline constexpr DINT kErrMinPauseTooShort = Code(0xC0F0041E);
// PWM: MinPulseWidth >= Period.
inline constexpr DINT kErrMinPulseNotBelowPeriod = Code(0xC0F00424);
// PWM: MinPulseWidth positive and below the cycle time.
inline constexpr DINT kErrMinPulseTooShort = Code(0xC0F00425);
// PWM: Period not above the cycle time.
inline constexpr DINT kErrPeriodTooShort = Code(0xC0F00426);
// PWM schedule: NumberOfChannels 0 or above 500.
inline constexpr DINT kErrChannelCount = Code(0xC0F00427);
// Oscillation tuning: the oscillation period is below ten cycle times.
inline constexpr DINT kErrOscillationTooFast = Code(0xC0F0042A);
// Step tuning: SettlingTime <= 0, or a window of 65536 samples or more.
inline constexpr DINT kErrSettlingTimeInvalid = Code(0xC0F0042B);
// Step tuning: MaxStepTime < 0.
inline constexpr DINT kErrMaxStepTimeNegative = Code(0xC0F0042C);
// Step tuning: the process is not at rest at the end of the settling window.
inline constexpr DINT kErrProcessNotAtRest = Code(0xC0F0042D);
// Step tuning: a band is given and MinActValue >= MaxActValue.
inline constexpr DINT kErrActValueBand = Code(0xC0F0042E);
// Step tuning: step abandoned (time limit too early, or ActValue left the band).
inline constexpr DINT kErrStepInvalid = Code(0xC0F0042F);
// PWM schedule: MinPauseWidth >= Period.
inline constexpr DINT kErrMinPauseNotBelowPeriod = Code(0xC0F00430);
// Mode or SystemType neither 0 nor 1.
inline constexpr DINT kErrModeInvalid = Code(0xC0F00431);
// PWM schedule: DutyCycleAddress is 0; cleared once an address is given.
inline constexpr DINT kErrDutyCycleArrayMissing = Code(0xC0F00432);
// Transfer function: every denominator coefficient negligible (or no usable discrete leader).
inline constexpr DINT kErrDenominatorNegligible = Code(0xC0F00433);
// Transfer function: both constant coefficients negligible.
inline constexpr DINT kErrNoConstantCoefficient = Code(0xC0F00434);

// Every code the library can put out, for checks of the status outputs.
inline constexpr DINT kAllCodes[] = {
    kInfoTimeConstant1Zero,
    kInfoTimeConstant2Zero,
    kInfoTuningAborted,
    kWarnRecordLocked,
    kWarnPidGainNegative,
    kWarnPidIntegrationTimeNegative,
    kWarnPidDerivativeTimeNegative,
    kWarnPidFilterTimeNegative,
    kWarnPidOutputLimits,
    kWarnTimeConstant1Invalid,
    kWarnTimeConstant2Invalid,
    kWarnLevelThresholdsZero,
    kWarnLevelOnThresholdsEqual,
    kWarnLevelOutputsZero,
    kWarnOutputLimits,
    kWarnRiseRateNegative,
    kWarnFallRateNegative,
    kWarnPulseWidthTooShort,
    kWarnMinPauseTooShort,
    kWarnGainZero,
    kWarnMaxPowerNotPositive,
    kWarnChannelPowerNotPositive,
    kWarnPowerArrayMissing,
    kWarnDerivativeFilterTooShort,
    kWarnMinPulseNotBelowPeriod,
    kWarnMinPulseTooShort,
    kWarnPeriodTooShort,
    kWarnSettlingTimeInvalid,
    kWarnMaxStepTimeNegative,
    kWarnStepHeightZero,
    kWarnActValueBand,
    kWarnMinPauseNotBelowPeriod,
    kWarnModeInvalid,
    kWarnDenominatorNegligible,
    kWarnNoConstantCoefficient,
    kWarnNoStaticGain,
    kErrSetupFailed,
    kErrPidSampleTime,
    kErrPidGainNegative,
    kErrPidIntegrationTimeNegative,
    kErrPidDerivativeTimeNegative,
    kErrPidFilterTimeNegative,
    kErrDelayTimeNegative,
    kErrPidOutputLimits,
    kErrDelayTimeTooLong,
    kErrTimeConstant1Invalid,
    kErrTimeConstant2Invalid,
    kErrLevelThresholdsZero,
    kErrLevelOnThresholdsEqual,
    kErrLevelOutputsZero,
    kErrOutputLimits,
    kErrRiseRateNegative,
    kErrFallRateNegative,
    kErrPulseWidthTooShort,
    kErrMinPauseTooShort,
    kErrMinPulseNotBelowPeriod,
    kErrMinPulseTooShort,
    kErrPeriodTooShort,
    kErrChannelCount,
    kErrOscillationTooFast,
    kErrSettlingTimeInvalid,
    kErrMaxStepTimeNegative,
    kErrProcessNotAtRest,
    kErrActValueBand,
    kErrStepInvalid,
    kErrMinPauseNotBelowPeriod,
    kErrModeInvalid,
    kErrDutyCycleArrayMissing,
    kErrDenominatorNegligible,
    kErrNoConstantCoefficient,
};

// The codes a refused parameter check reports: the error while no valid set is in use, the
// warning while one is. Most pairs share the number; some do not (PID, PWM, mode faults).
struct CodePair {
  DINT Error;
  DINT Warning;
};

// Result of a check that found nothing to refuse.
inline constexpr CodePair kAccepted{0, 0};

}  // namespace korvan
