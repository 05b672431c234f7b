/*
 * Korvan status codes, limits and version.
 *
 * Every block reports its condition in its DINT output StatusCode: 0 when there is nothing to
 * report, else one 32-bit code. Bits 31..30 give the severity (01 information, 10 warning,
 * 11 error), bits 29..16 are 0x0F0, bits 15..0 number the condition. Read as DINT, warnings and
 * errors are negative. Compare whole values: the same low half can mean one thing as a warning
 * and another as an error (KorvanWarnMinPulseNotBelowPeriod and KorvanErrPeriodTooShort share the
 * low half 0x0426).
 *
 * KORVAN_STATUS_CODES is the one list of every code the library can put out; the named constants
 * and the lookups below are generated from it. Nothing here needs the module: the lookups are
 * static inline and work in any C or C++ program.
 *
 * This header compiles as C (C99 or later) and as C++.
 */
#ifndef KORVAN_STATUS_H
#define KORVAN_STATUS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Version ------------------------------------------------------------------------------ */

#define KORVAN_VERSION_MAJOR 0
/* The minor number has two decimal places in KORVAN_VERSION: 0.5.0 gives 0 * 10000 + 5 * 100 + 0 =
   500, and the next minor version gives 600. It must therefore stay between 0 and 99. A minor of
   100 would give 10000, the number of version 1.0.0, and comparisons with KORVAN_VERSION would no
   longer tell the two apart. */
#define KORVAN_VERSION_MINOR 5
/* The patch number takes the last two decimal places of KORVAN_VERSION and has the same range, 0
   to 99: 0.5.99 is 599, while a patch of 100 would give 600 and collide with 0.6.0. It goes back
   to 0 when the minor number rises; the combined number still grows, from 599 to 600 for example. */
#define KORVAN_VERSION_PATCH 0
/* The text is written out, not formed from the three numbers above, so all four definitions have
   to change together. If only the numbers move, KORVAN_VERSION reports one version and this string
   another, and the compiler does not notice. For ordering use KORVAN_VERSION: compared as text,
   "0.10.0" sorts before "0.5.0", while the numbers are 1000 and 500. */
#define KORVAN_VERSION_STRING "0.5.0"
/* One number that grows with every release: major * 10000 + minor * 100 + patch. */
#define KORVAN_VERSION \
  (KORVAN_VERSION_MAJOR * 10000 + KORVAN_VERSION_MINOR * 100 + KORVAN_VERSION_PATCH)

/* ---- Limits ------------------------------------------------------------------------------- */

/* Channels one PWM schedule drives (NumberOfChannels 1 ... 500). */
#define KORVAN_MAX_CHANNELS 500
/* Samples of a time delay: DelayTime up to this many task cycles. */
#define KORVAN_MAX_DELAY_SAMPLES 10000
/* Highest order of the transfer function block; it takes KORVAN_MAX_ORDER + 1 coefficients. */
#define KORVAN_MAX_ORDER 5
/* The PWM block and the PWM schedule count time in ticks of 0.1 ms: seconds x 10000. */
#define KORVAN_TICKS_PER_SECOND 10000
/* The step tuner's rest window holds at most this many samples (SettlingTime / cycle time). */
#define KORVAN_MAX_SETTLING_SAMPLES 65535
/* REAL magnitudes below 2^-23 count as negligible; the linear blocks then put out exactly 0. */
#define KORVAN_NEGLIGIBLE 1.1920929e-7F

/* ---- Status codes ------------------------------------------------------------------------- */

/*
 * X(name, value, severity, blocks, meaning): the constant Korvan<name> has the value; severity is
 * Information, Warning or Error and agrees with the value's top bits; blocks names the blocks that
 * raise it (KorvanPT1 is "PT1"), separated by spaces; meaning says in plain words when the code is
 * raised. "Refused" means a parameter set that was not taken over: while no
 * valid set exists that is an error and the block does no cyclic work; while a valid set runs it
 * is a warning and the block goes on with the set it has.
 */
#define KORVAN_STATUS_CODES(X)                                                                    \
  X(InfoTimeConstant1Zero, 0x40F00415, Information, "PT1 PT2 DT1 DT2",                            \
    "accepted with TimeConstant (PT1, DT1) or TimeConstant1 (PT2, DT2) = 0: a pure gain, a "      \
    "difference quotient or a first-order element")                                               \
  X(InfoTimeConstant2Zero, 0x40F00416, Information, "PT2 DT2",                                    \
    "accepted with TimeConstant2 = 0: a first-order element")                                     \
  X(InfoTuningAborted, 0x40F00417, Information, "OscillationTuning StepTuning",                   \
    "the tuning run was aborted because Start fell; results cleared")                             \
  X(InfoSettingOnDescribingFunction, 0x40F00448, Information, "RobustTuning",                     \
    "robust setting formed on the model Ks e^(-Ls) / (1 + Ts) that matches Ks, Ku and Tu (the "   \
    "relay's describing function); the limit cycle's model asked for a larger gain")              \
  X(InfoSettingOnLimitCycle, 0x40F00449, Information, "RobustTuning",                             \
    "robust setting formed on the model fitted to Ks and the relay's limit cycle in closed form " \
    "(swing, relay step, band, period), with Ks taken 5 % low")                                   \
  X(InfoSettingOnDeadTimeLimit, 0x40F0044A, Information, "RobustTuning",                          \
    "robust setting formed on the dead-time-dominant limit Ks e^(-Ls), L = Tu / 2: the relay's "  \
    "swing lies too near Ks x the relay step for the limit-cycle relations to survive a Ks a "    \
    "few % off")                                                                                  \
  X(InfoSettingOnRelayAlone, 0x40F0044B, Information, "RobustTuning",                             \
    "robust setting formed from the relay alone for an integrating process: it holds for every "  \
    "lag the relay's cycle allows, which the cycle does not tell apart")                          \
  X(InfoSettingOnStepModel, 0x40F0044C, Information, "RobustTuning",                              \
    "robust setting formed on the step test's model alone (no relay test): Ks e^(-Ls) / "         \
    "(1 + Ts) fitted to the response's area and spread, its dead time at least one cycle")        \
  X(WarnRecordLocked, 0x80F00001, Warning, "PID PID2DOF PT1 PT2 DT1 DT2 Integrator TransferFcn",  \
    "the system reference record is locked by a consumer: nothing taken over, or disabled while " \
    "locked")                                                                                     \
  X(WarnPidGainNegative, 0x80F00003, Warning, "PID PID2DOF",                                      \
    "PID update refused: Gain < 0 or not a finite number")                                        \
  X(WarnPidIntegrationTimeNegative, 0x80F00004, Warning, "PID PID2DOF",                           \
    "PID update refused: IntegrationTime < 0 or not a finite number")                             \
  X(WarnPidDerivativeTimeNegative, 0x80F00005, Warning, "PID PID2DOF",                            \
    "PID update refused: DerivativeTime < 0 or not a finite number")                              \
  X(WarnPidFilterTimeNegative, 0x80F00006, Warning, "PID PID2DOF",                                \
    "PID update refused: FilterTime < 0 or not a finite number")                                  \
  X(WarnPidOutputLimits, 0x80F00007, Warning, "PID PID2DOF",                                      \
    "PID update refused: MinOut >= MaxOut, or one is NaN")                                        \
  X(WarnTimeConstant1Invalid, 0x80F00415, Warning, "PT1 PT2 DT1 DT2",                             \
    "update refused: TimeConstant (TimeConstant1) negative, positive and below the cycle time, "  \
    "or not a finite number")                                                                     \
  X(WarnTimeConstant2Invalid, 0x80F00416, Warning, "PT2 DT2",                                     \
    "update refused: TimeConstant2 negative, positive and below the cycle time, or not a "        \
    "finite number")                                                                              \
  X(WarnLevelThresholdsZero, 0x80F00417, Warning, "LevelController",                              \
    "level controller update refused: all four thresholds are 0")                                 \
  X(WarnLevelOnThresholdsEqual, 0x80F00418, Warning, "LevelController",                           \
    "level controller update refused: three distinct levels with Level1On = Level3On")            \
  X(WarnLevelOutputsZero, 0x80F00419, Warning, "LevelController",                                 \
    "level controller update refused: all three output levels are 0")                             \
  X(WarnOutputLimits, 0x80F0041A, Warning, "Limiter OscillationTuning",                           \
    "update refused: output limits invalid (limiter: MinOut > MaxOut, MinOut = MaxOut != 0, or "  \
    "either not a number; oscillation tuning: MaxOut <= MinOut, or either not a finite number)")  \
  X(WarnRiseRateNegative, 0x80F0041B, Warning, "Limiter",                                         \
    "limiter update refused: RiseRateLimit < 0 or not a number")                                  \
  X(WarnFallRateNegative, 0x80F0041C, Warning, "Limiter",                                         \
    "limiter update refused: FallRateLimit < 0 or not a number")                                  \
  X(WarnPulseWidthTooShort, 0x80F0041D, Warning, "PFM",                                           \
    "PFM update refused: PulseWidth below the cycle time or not a finite number")                 \
  X(WarnMinPauseTooShort, 0x80F0041E, Warning, "PFM PWMSchedule",                                 \
    "update refused: MinPauseWidth negative, positive and below the cycle time, or not a finite " \
    "number")                                                                                     \
  X(WarnGainZero, 0x80F0041F, Warning, "PID PID2DOF PT1 PT2 DT1 DT2 Integrator",                  \
    "accepted with gain 0: the output stays 0")                                                   \
  X(WarnMaxPowerNotPositive, 0x80F00420, Warning, "PWMSchedule",                                  \
    "power limitation requested with MaxPower <= 0: the schedule runs on without it, or with "    \
    "the power parameters it had")                                                                \
  X(WarnChannelPowerNotPositive, 0x80F00421, Warning, "PWMSchedule",                              \
    "power limitation requested with a channel power <= 0 (or not a number): the schedule runs "  \
    "on without it, or with the power parameters it had")                                         \
  X(WarnPowerArrayMissing, 0x80F00422, Warning, "PWMSchedule",                                    \
    "power limitation requested without an array of channel powers (PowerAddress 0): the "        \
    "schedule runs on without it, or with the power parameters it had")                           \
  X(WarnDerivativeFilterTooShort, 0x80F00424, Warning, "PID PID2DOF",                             \
    "PID accepted with DerivativeTime > 0 and FilterTime below the cycle time: no derivative "    \
    "part")                                                                                       \
  X(WarnMinPulseNotBelowPeriod, 0x80F00426, Warning, "PWM PWMSchedule",                           \
    "PWM update refused: MinPulseWidth >= Period, or not a number")                               \
  X(WarnMinPulseTooShort, 0x80F00427, Warning, "PWM PWMSchedule",                                 \
    "PWM update refused: MinPulseWidth negative (-inf included), or positive and below the "      \
    "cycle time")                                                                                 \
  X(WarnPeriodTooShort, 0x80F00428, Warning, "PWM PWMSchedule",                                   \
    "PWM update refused: Period not above the cycle time, longer than 3.4e31 s (+inf "            \
    "included), or not a number")                                                                 \
  X(WarnSettlingTimeInvalid, 0x80F0042B, Warning, "StepTuning",                                   \
    "step tuning update refused: SettlingTime <= 0 or not a number, or a window of 65536 "        \
    "cycles or more")                                                                             \
  X(WarnMaxStepTimeNegative, 0x80F0042C, Warning, "StepTuning",                                   \
    "step tuning update refused: MaxStepTime < 0 or not a number")                                \
  X(WarnStepHeightZero, 0x80F0042D, Warning, "StepTuning",                                        \
    "step tuning started with StepHeight = 0: no run takes place")                                \
  X(WarnActValueBand, 0x80F0042E, Warning, "StepTuning",                                          \
    "step tuning update refused: a band is given and MinActValue is not below MaxActValue "       \
    "(either not a number included)")                                                             \
  X(WarnMinPauseNotBelowPeriod, 0x80F0042F, Warning, "PWMSchedule",                               \
    "PWM schedule update refused: MinPauseWidth >= Period, or not a number")                      \
  X(WarnModeInvalid, 0x80F00430, Warning, "PWM PWMSchedule TransferFcn",                          \
    "update refused: Mode or SystemType is neither 0 nor 1")                                      \
  X(WarnDenominatorNegligible, 0x80F00433, Warning, "TransferFcn",                                \
    "transfer function update refused: a denominator coefficient is not finite, every one is 0, " \
    "or the denominator has a root at s = 2 / cycle time to REAL precision")                      \
  X(WarnNoConstantCoefficient, 0x80F00434, Warning, "TransferFcn",                                \
    "transfer function update refused: both polynomials have a root at the origin to LREAL "      \
    "precision, their constant term no larger than another term at 2^-52 times the cycle's "      \
    "frequency scale (2 / cycle time in s, 1 in z)")                                              \
  X(WarnNoStaticGain, 0x80F00435, Warning, "TransferFcn",                                         \
    "transfer function without static gain: no output other than 0 can be preset")                \
  X(WarnParameterNotFinite, 0x80F00436, Warning,                                                  \
    "PID PID2DOF OscillationTuning PT1 PT2 DT1 DT2 Integrator TransferFcn LevelController PFM",   \
    "update refused: a parameter is NaN, infinite where the block's page takes no infinity (as "  \
    "no limit), or so large that what the block derives from it is not finite")                   \
  X(WarnInputNotFinite, 0x80F00437, Warning,                                                      \
    "PID PID2DOF OscillationTuning StepTuning PT1 PT2 DT1 DT2 Integrator TransferFcn TimeDelay "  \
    "Limiter "                                                                                    \
    "LevelController PWM PFM PWMSchedule",                                                        \
    "an input used in this call is not a finite number (NaN or infinite), or so large that the "  \
    "block's sums would leave the REAL range (PID, step tuning): the filters, the time delay "    \
    "and the limiter run on the last finite In, the controllers and tuners skip the sample and "  \
    "hold their outputs, the pulse blocks take NaN as 0 %, the level controller keeps its "       \
    "level; the code shown before comes back after it")                                           \
  X(WarnProportionalWeightInvalid, 0x80F00439, Warning, "PID2DOF",                                \
    "PID update refused: ProportionalWeight outside [0, 1] or not a number")                      \
  X(WarnDerivativeWeightInvalid, 0x80F0043A, Warning, "PID2DOF",                                  \
    "PID update refused: DerivativeWeight outside [0, 1] or not a number")                        \
  X(WarnErrorDeadBandNegative, 0x80F0043B, Warning, "PID2DOF",                                    \
    "PID update refused: ErrorDeadBand < 0 or not a finite number")                               \
  X(WarnOutputOutOfRange, 0x80F0043C, Warning, "TransferFcn",                                     \
    "the output is beyond the REAL range and put out as an infinity (an unstable filter, or a "   \
    "large gain on a large input); cleared when it is back in range")                             \
  X(WarnNoCycleTime, 0x80F00450, Warning,                                                         \
    "PID PID2DOF OscillationTuning StepTuning RobustTuning PT1 PT2 DT1 DT2 Integrator "           \
    "TransferFcn Limiter LevelController PWM PFM",                                                \
    "Update edge while the task's cycle time is 0 (not set): not taken, no cyclic work until "    \
    "there is a cycle time or Update falls; the set in use goes on")                              \
  X(WarnRelayRecordMissing, 0x80F00448, Warning, "RobustTuning",                                  \
    "robust setting update refused: no test to rest a setting on (StepTuning and "                \
    "OscillationTuning 0, or OscillationTuning 0 for an integrating process); the old "           \
    "setting stays")                                                                              \
  X(WarnRelayResultMissing, 0x80F00449, Warning, "RobustTuning",                                  \
    "robust setting update refused: the relay tuner's record holds no result (never run, "        \
    "running, aborted or refused) or figures that are not positive finite numbers")               \
  X(WarnStepRecordMissing, 0x80F0044A, Warning, "RobustTuning",                                   \
    "robust setting update refused: the relay's figures need the step test's Ks for a "           \
    "process that does not integrate (StepTuning 0)")                                             \
  X(WarnStepResultMissing, 0x80F0044B, Warning, "RobustTuning",                                   \
    "robust setting update refused: the step tuner's record holds no result (never run, "         \
    "running, aborted or refused), figures that are not positive finite numbers, or alone a "     \
    "model on which no stable setting exists")                                                    \
  X(WarnTunersDisagree, 0x80F0044C, Warning, "RobustTuning",                                      \
    "robust setting update refused: the relay's swing is beyond Ks x the relay step, so the two " \
    "tests did not see one linear process")                                                       \
  X(WarnOutNoiseShareInvalid, 0x80F0044D, Warning, "RobustTuning",                                \
    "robust setting update refused: MaxOutNoise < 0 or not a finite number")                      \
  X(WarnTuningQualityLow, 0x80F0044E, Warning, "RobustTuning",                                    \
    "robust setting formed, but from a tuner result of Quality below 50 %: a relay period of a "  \
    "few cycles or a disturbance may be what was measured; check the setting before use")         \
  X(WarnOutNoiseAboveShare, 0x80F0044F, Warning, "RobustTuning",                                  \
    "robust setting formed, but the measured noise moves Out by more than MaxOutNoise even with " \
    "the longest filter the setting allows, or as a PI: filter the measurement")                  \
  X(ErrSetupFailed, 0xC0F00003, Error, "TimeDelay PWMSchedule",                                   \
    "setup failed: a memory request was refused or gave an unusable block (misaligned, or at "    \
    "address 0)")                                                                                 \
  X(ErrPidSampleTime, 0xC0F00004, Error, "PID", "PID step got a sample time <= 0")                \
  X(ErrPidGainNegative, 0xC0F00005, Error, "PID PID2DOF", "PID: Gain < 0 or not a finite number") \
  X(ErrPidIntegrationTimeNegative, 0xC0F00006, Error, "PID PID2DOF",                              \
    "PID: IntegrationTime < 0 or not a finite number")                                            \
  X(ErrPidDerivativeTimeNegative, 0xC0F00007, Error, "PID PID2DOF",                               \
    "PID: DerivativeTime < 0 or not a finite number")                                             \
  X(ErrPidFilterTimeNegative, 0xC0F00008, Error, "PID PID2DOF",                                   \
    "PID: FilterTime < 0 or not a finite number")                                                 \
  X(ErrDelayTimeNegative, 0xC0F00009, Error, "TimeDelay",                                         \
    "time delay: DelayTime < 0 or not a number")                                                  \
  X(ErrPidOutputLimits, 0xC0F0000B, Error, "PID PID2DOF", "PID: MinOut >= MaxOut, or one is NaN") \
  X(ErrDelayTimeTooLong, 0xC0F0000C, Error, "TimeDelay",                                          \
    "time delay: DelayTime longer than 10000 cycles")                                             \
  X(ErrTimeConstant1Invalid, 0xC0F00415, Error, "PT1 PT2 DT1 DT2",                                \
    "TimeConstant (TimeConstant1) negative, positive and below the cycle time, or not a finite "  \
    "number")                                                                                     \
  X(ErrTimeConstant2Invalid, 0xC0F00416, Error, "PT2 DT2",                                        \
    "TimeConstant2 negative, positive and below the cycle time, or not a finite number")          \
  X(ErrLevelThresholdsZero, 0xC0F00417, Error, "LevelController",                                 \
    "level controller: all four thresholds are 0")                                                \
  X(ErrLevelOnThresholdsEqual, 0xC0F00418, Error, "LevelController",                              \
    "level controller: three distinct levels with Level1On = Level3On")                           \
  X(ErrLevelOutputsZero, 0xC0F00419, Error, "LevelController",                                    \
    "level controller: all three output levels are 0")                                            \
  X(ErrOutputLimits, 0xC0F0041A, Error, "Limiter OscillationTuning",                              \
    "output limits invalid (limiter: MinOut > MaxOut, MinOut = MaxOut != 0, or either not a "     \
    "number; oscillation tuning: MaxOut <= MinOut, or either not a finite number)")               \
  X(ErrRiseRateNegative, 0xC0F0041B, Error, "Limiter",                                            \
    "limiter: RiseRateLimit < 0 or not a number")                                                 \
  X(ErrFallRateNegative, 0xC0F0041C, Error, "Limiter",                                            \
    "limiter: FallRateLimit < 0 or not a number")                                                 \
  X(ErrPulseWidthTooShort, 0xC0F0041D, Error, "PFM",                                              \
    "PFM: PulseWidth below the cycle time or not a finite number")                                \
  X(ErrMinPauseTooShort, 0xC0F0041E, Error, "PFM PWMSchedule",                                    \
    "MinPauseWidth negative, positive and below the cycle time, or not a finite number")          \
  X(ErrMinPulseNotBelowPeriod, 0xC0F00424, Error, "PWM PWMSchedule",                              \
    "PWM: MinPulseWidth >= Period, or not a number")                                              \
  X(ErrMinPulseTooShort, 0xC0F00425, Error, "PWM PWMSchedule",                                    \
    "PWM: MinPulseWidth negative (-inf included), or positive and below the cycle time")          \
  X(ErrPeriodTooShort, 0xC0F00426, Error, "PWM PWMSchedule",                                      \
    "PWM: Period not above the cycle time, longer than 3.4e31 s (+inf included), or not a "       \
    "number")                                                                                     \
  X(ErrChannelCount, 0xC0F00427, Error, "PWMSchedule",                                            \
    "PWM schedule: NumberOfChannels is 0 or above 500")                                           \
  X(ErrOscillationTooFast, 0xC0F0042A, Error, "OscillationTuning",                                \
    "the relay oscillation is too fast: it is the task's own, in a run that saw no noise, "       \
    "outliers or disturbance: its period is a few cycle times (below ten, locked to the task), "  \
    "or below 27.5 and no dead time of the process shows at this cycle (the value turns within "  \
    "a cycle time of each switch); use a faster task or the step test")                           \
  X(ErrSettlingTimeInvalid, 0xC0F0042B, Error, "StepTuning",                                      \
    "step tuning: SettlingTime <= 0 or not a number, or a window of 65536 cycles or more")        \
  X(ErrMaxStepTimeNegative, 0xC0F0042C, Error, "StepTuning",                                      \
    "step tuning: MaxStepTime < 0 or not a number")                                               \
  X(ErrProcessNotAtRest, 0xC0F0042D, Error, "StepTuning",                                         \
    "step tuning: the process is not at rest at the end of the settling window: its rest line "   \
    "drifts by 0.6 units per second or more, and over the window by more than its noise")         \
  X(ErrActValueBand, 0xC0F0042E, Error, "StepTuning",                                             \
    "step tuning: a band is given and MinActValue is not below MaxActValue (either not a "        \
    "number included)")                                                                           \
  X(ErrStepInvalid, 0xC0F0042F, Error, "StepTuning",                                              \
    "step tuning: step abandoned (MaxStepTime ran out before the response could be measured, "    \
    "or ActValue left the band)")                                                                 \
  X(ErrMinPauseNotBelowPeriod, 0xC0F00430, Error, "PWMSchedule",                                  \
    "PWM schedule: MinPauseWidth >= Period, or not a number")                                     \
  X(ErrModeInvalid, 0xC0F00431, Error, "PWM PWMSchedule TransferFcn",                             \
    "Mode or SystemType is neither 0 nor 1")                                                      \
  X(ErrDutyCycleArrayMissing, 0xC0F00432, Error, "PWMSchedule",                                   \
    "PWM schedule: no array of duty cycles (DutyCycleAddress 0)")                                 \
  X(ErrDenominatorNegligible, 0xC0F00433, Error, "TransferFcn",                                   \
    "transfer function: a denominator coefficient is not finite, every one is 0, or the "         \
    "denominator has a root at s = 2 / cycle time to REAL precision")                             \
  X(ErrNoConstantCoefficient, 0xC0F00434, Error, "TransferFcn",                                   \
    "transfer function: both polynomials have a root at the origin to LREAL precision, their "    \
    "constant term no larger than another term at 2^-52 times the cycle's frequency scale "       \
    "(2 / cycle time in s, 1 in z)")                                                              \
  X(ErrParameterNotFinite, 0xC0F00436, Error,                                                     \
    "PID PID2DOF OscillationTuning PT1 PT2 DT1 DT2 Integrator TransferFcn TimeDelay "             \
    "LevelController "                                                                            \
    "PFM",                                                                                        \
    "a parameter is NaN, infinite where the block's page takes no infinity (as no limit), or so " \
    "large that what the block derives from it is not finite")                                    \
  X(ErrProportionalWeightInvalid, 0xC0F00439, Error, "PID2DOF",                                   \
    "PID: ProportionalWeight outside [0, 1] or not a number")                                     \
  X(ErrDerivativeWeightInvalid, 0xC0F0043A, Error, "PID2DOF",                                     \
    "PID: DerivativeWeight outside [0, 1] or not a number")                                       \
  X(ErrErrorDeadBandNegative, 0xC0F0043B, Error, "PID2DOF",                                       \
    "PID: ErrorDeadBand < 0 or not a finite number")                                              \
  X(ErrMeasurementMissing, 0xC0F0043E, Error, "OscillationTuning StepTuning",                     \
    "tuning ended: the measurement (ActValue) was not a finite number for so long that the "      \
    "result would rest on too little; results cleared")                                           \
  X(ErrInverseResponse, 0xC0F00444, Error, "StepTuning",                                          \
    "step tuning: the response first moved the wrong way (an inverse response), which the T-sum " \
    "rule does not fit; results cleared; tune this process with the relay or by hand")            \
  X(ErrResponseDisturbed, 0xC0F00445, Error, "StepTuning",                                        \
    "step tuning: the response is not one settling step response (it moved again after it had "   \
    "begun to settle, or was moving before the step): a load change or other disturbance during " \
    "the test; results cleared; repeat the test when the process is quiet")                       \
  X(ErrOscillationFromNoise, 0xC0F00438, Error, "OscillationTuning",                              \
    "the relay oscillation was made by measurement noise, not by the process: its amplitude is "  \
    "not well above the noise (correlated noise included) or the widened band, its cycles kept "  \
    "lasting differently, no band cleared the noise, or it is faster than the process's dead "    \
    "time allows (switches made by noise before the process answered); filter the measurement "   \
    "or widen the relay levels")                                                                  \
  X(ErrNoCycleTime, 0xC0F00450, Error,                                                            \
    "PID PID2DOF OscillationTuning StepTuning RobustTuning PT1 PT2 DT1 DT2 Integrator "           \
    "TransferFcn TimeDelay Limiter LevelController PWM PFM PWMSchedule",                          \
    "called while the task's cycle time is 0 (not set): no parameters taken, no cyclic work; "    \
    "cleared by the first call with a cycle time (the PWM schedule: by the next enable)")         \
  X(ErrRelayRecordMissing, 0xC0F00448, Error, "RobustTuning",                                     \
    "robust setting: no test to rest a setting on (StepTuning and OscillationTuning 0, or "       \
    "OscillationTuning 0 for an integrating process, which needs the relay test)")                \
  X(ErrRelayResultMissing, 0xC0F00449, Error, "RobustTuning",                                     \
    "robust setting: the relay tuner's record holds no result (never run, running, aborted or "   \
    "refused) or figures that are not positive finite numbers")                                   \
  X(ErrStepRecordMissing, 0xC0F0044A, Error, "RobustTuning",                                      \
    "robust setting: the relay's figures need the step test's Ks for a process that does "        \
    "not integrate (StepTuning 0)")                                                               \
  X(ErrStepResultMissing, 0xC0F0044B, Error, "RobustTuning",                                      \
    "robust setting: the step tuner's record holds no result (never run, running, aborted or "    \
    "refused), figures that are not positive finite numbers, or alone a model on which no "       \
    "stable setting exists")                                                                      \
  X(ErrTunersDisagree, 0xC0F0044C, Error, "RobustTuning",                                         \
    "robust setting: the relay's swing is beyond Ks x the relay step, or no stable setting fits " \
    "the figures: the two tests did not see one linear process")                                  \
  X(ErrOutNoiseShareInvalid, 0xC0F0044D, Error, "RobustTuning",                                   \
    "robust setting: MaxOutNoise < 0 or not a finite number")                                     \
  X(ErrRunTimeBound, 0xC0F00440, Error, "OscillationTuning",                                      \
    "tuning ended at the run's time bound: a cycle of the repeated run lasted more than eight "   \
    "times the first run's longest, or a cycle lasted 2^20 cycle times (the oscillation stopped " \
    "or never began); check that the relay levels drive the process across SetValue; results "    \
    "cleared")                                                                                    \
  X(ErrOscillationFromOutliers, 0xC0F00441, Error, "OscillationTuning",                           \
    "the relay oscillation rests on outliers (single samples far off the signal, spikes): its "   \
    "cycles kept lasting or swinging differently, or it is faster than the process's dead time "  \
    "allows; check the sensor's wiring, screening and earthing, or filter the measurement; "      \
    "results cleared")                                                                            \
  X(ErrOscillationFromDisturbance, 0xC0F00442, Error, "OscillationTuning",                        \
    "the relay oscillation is far below one the process makes (Quality below 25 %; a period "     \
    "below ten cycle times not locked to the task, or below 27.5 whose value turned later than "  \
    "a cycle time after a switch, or either in a run that saw noise, outliers or a disturbance; " \
    "cycles that kept differing; or, once the band was widened for them, one too small for the "  \
    "band or faster than the process's dead time allows): most likely a periodic or correlated "  \
    "disturbance (mains hum sampled by the task, coloured noise) switched the relay; screen or "  \
    "filter the measurement, or widen the relay levels; results cleared")

/* The named codes: KorvanErrStepInvalid and so on. The enumeration's type is int; every value
 * is the code as a DINT (int32_t), so compare it with StatusCode directly. */
/* The comma goes before each name: C89 takes no comma after the last enumerator. */
#define KORVAN_STATUS_ENUMERATOR(name, value, severity, blocks, meaning) \
  , Korvan##name = (int32_t)(value)
/* The cast in each enumerator matters for warnings and errors. As a plain constant, 0x80F00001 is
   2163212289, above the largest int, and an enumerator in C has to fit int. Cast to int32_t it
   becomes 2163212289 - 4294967296 = -2131755007, the same 32 bits read as a DINT. Information
   codes have bit 31 clear and stay positive: 0x40F00415 is 1089471509. */
typedef enum KorvanStatus {
  /* There is no comma after the 0 because each list entry brings its own in front: the first
     expands to ", KorvanInfoTimeConstant1Zero = (int32_t)(0x40F00415)". KorvanStatusNone has to
     come first for this to work, since a leading comma needs an enumerator before it. It is
     written here by hand, as 0 has no entry in the list; the lookups below treat 0 separately for
     the same reason. */
  KorvanStatusNone = 0 KORVAN_STATUS_CODES(KORVAN_STATUS_ENUMERATOR)
} KorvanStatus;
#undef KORVAN_STATUS_ENUMERATOR

/* How many codes the list holds. */
#define KORVAN_STATUS_COUNT_ONE(name, value, severity, blocks, meaning) +1
/* Every entry expands to "+1" whatever its arguments are, so the initializer reads 0 +1 +1 ... and
   a list of three entries would give 3. The leading 0 only starts the sum; KorvanStatusNone is not
   counted. The result is a compile-time constant, fit for an array length. It sits in an
   enumeration of its own so that KorvanStatus holds nothing but codes and the zero value. It is a
   count, not an upper bound for codes, which are neither small nor consecutive. */
enum { KorvanStatusCount = 0 KORVAN_STATUS_CODES(KORVAN_STATUS_COUNT_ONE) };
#undef KORVAN_STATUS_COUNT_ONE

/* The values 0 to 3 equal the top two bits of a code read as unsigned: 0x40F00415 >> 30 is 1,
   0x80F00001 >> 30 is 2, 0xC0F00003 >> 30 is 3, and 0 gives 0. Keep these numbers if the
   enumeration is extended. KorvanStatusSeverity does not compute the shift; it takes the severity
   word of the list entry and pastes it to the prefix KorvanSeverity, so the names Information,
   Warning and Error are tied to the list as well and cannot be renamed here alone. */
typedef enum KorvanSeverity {
  /* KorvanStatusSeverity gives this for the code 0 alone. A value that is merely absent from the
     list gives KorvanSeverityUnknown, even where its top two bits are 00, as with the value 5. A
     test for "nothing to report" can therefore rely on this constant without also letting
     unexpected numbers pass. */
  KorvanSeverityNone = 0,        /* StatusCode 0: nothing to report */
  /* Of the three severities a listed code can have, this is the only one whose codes are positive
     as DINT. A test for StatusCode < 0 thus passes over information codes and catches warnings and
     errors, while a test for StatusCode != 0 catches all three. */
  KorvanSeverityInformation = 1, /* the block runs; Active TRUE, Error FALSE */
  /* A warning cannot be turned into the matching error by setting bit 30. For time constant 1 that
     happens to work, 0x80F00415 becoming 0xC0F00415, but 0x80F00426 (MinPulseWidth not below
     Period) would become 0xC0F00426, which is the error for a Period that is too short; the
     matching error is 0xC0F00424. Use the named constants for both. */
  KorvanSeverityWarning = 2,     /* the block runs, with the parameters in use; Active TRUE */
  /* This is the highest severity a listed code can have, so among listed codes the enumeration can
     be compared by size: severity >= KorvanSeverityWarning selects warnings and errors.
     KorvanSeverityUnknown is larger still and passes such a test too, so code that must tell the
     two apart has to test for equality with this constant. */
  KorvanSeverityError = 3,       /* the block is stopped; Active FALSE, Error TRUE */
  /* The value 4 needs three bits, so it can never be mistaken for the two severity bits of a code.
     It is a result of the lookup only and is not used as a severity word in the list. */
  KorvanSeverityUnknown = 4      /* not a code of this library */
} KorvanSeverity;

/* The meaning of a code in plain words; 0 and unknown codes get a text too, never NULL. */
static inline const char* KorvanStatusText(int32_t code) {
  /* The cases are the enumerators, which hold the codes as signed 32-bit values, so a StatusCode
     read from a record matches directly, negative ones included. The whole value is compared,
     never the low half: 0x80F00448 and 0xC0F00448 reach different cases, and so does 0x40F00448,
     which reports a setting that was formed. The text returned is a string literal: it lasts for
     the whole run of the program, and the caller must neither free nor change it. */
  switch (code) {
/* One entry becomes one case: for ErrPidSampleTime the macro yields "case KorvanErrPidSampleTime:
   return" followed by the entry's meaning, so 0xC0F00004 gives "PID step got a sample time <= 0".
   Meanings written as several quoted pieces are joined by the compiler into one string, which is
   why a piece that ends between two words carries its own space. Commas inside the quotes are
   harmless; a comma outside them would split the macro's argument. The macro is defined only
   around its use and removed straight after it. */
#define KORVAN_STATUS_TEXT_CASE(name, value, severity, blocks, meaning) \
  case Korvan##name:                                                    \
    return meaning;
    /* The whole list is expanded here, so a new entry gets its text with no edit to this function.
       Each generated case ends in a return, and nothing falls through to the next one. Case values
       must differ within a switch, which makes the compiler refuse a list in which two entries
       share a value; the enumeration alone would accept that, since two enumerators may be equal. */
    KORVAN_STATUS_CODES(KORVAN_STATUS_TEXT_CASE)
#undef KORVAN_STATUS_TEXT_CASE
    case 0:
      /* The list has no entry for 0, so this case is written by hand. Without it the normal
         condition of a block would drop to the default and be described as a code foreign to the
         library. */
      return "no status: nothing to report";
    default:
      /* A value ends up here unless all 32 bits match an entry: 0x40F00001 does, although its low
         half is in use as a warning, 0x80F00001. The list is compiled into the program that
         includes this header, so a program built with a shorter list also gets this text for codes
         that were added later. Returning a text rather than NULL lets callers hand the result to a
         print function without a check. */
      return "not a status code of this library";
  }
}

/* The constant's name without its prefix ("ErrStepInvalid"); "None" for 0, "Unknown" else. */
static inline const char* KorvanStatusName(int32_t code) {
  /* The same generated switch as in KorvanStatusText, with the entry's identifier as the result in
     place of its meaning. Names identify a code where meanings may not: a condition can have
     nearly the same wording as a warning and as an error, while the names start with Warn and Err. */
  switch (code) {
/* The # operator turns the first argument into text exactly as it is spelled in the list:
   0x80F0041F selects KorvanWarnGainZero and returns "WarnGainZero". The constant and its text come
   from the same word, so they cannot drift apart, and renaming an entry changes both. A program
   that stores or compares these texts is affected by such a rename just as one that uses the
   constant is, but the compiler reports only the latter. */
#define KORVAN_STATUS_NAME_CASE(name, value, severity, blocks, meaning) \
  case Korvan##name:                                                    \
    return #name;
    /* The expansion needs the macro above to be defined at this point, because KORVAN_STATUS_CODES
       calls whatever macro it is given once per entry. Only the first argument is used here; the
       other four are accepted because the list passes five to every macro. */
    KORVAN_STATUS_CODES(KORVAN_STATUS_NAME_CASE)
#undef KORVAN_STATUS_NAME_CASE
    case 0:
      /* For a listed code, putting "Korvan" in front of the result gives the constant's full name.
         That does not hold for this text: the constant for 0 is KorvanStatusNone, not KorvanNone. */
      return "None";
    default:
      /* All unlisted values share this text, so the number itself is lost. A message that is meant
         to help with such a value has to print the code beside the name, preferably in
         hexadecimal, where the severity bits and the low half can be read off. */
      return "Unknown";
  }
}

/* The blocks that raise a listed code, by name without the prefix and separated by spaces
 * ("PT1 PT2 DT1 DT2"); "" for 0 and for a value the list does not hold. */
static inline const char* KorvanStatusRaisedBy(int32_t code) {
  /* The result is a single string to be split at the spaces, not an array. Look for whole words in
     it: a plain substring search for "PID" also succeeds in "PID2DOF", the only block listed for
     0x80F00439, and one for "PWM" succeeds in "PWMSchedule", the only block listed for 0xC0F00427. */
  switch (code) {
/* The fourth argument is returned as the list gives it. Where an entry splits its blocks over
   several literals, the space at the end of a piece is what separates two names after the compiler
   has joined them: without the one in "TransferFcn TimeDelay " followed by "Limiter ", the result
   would contain "TimeDelayLimiter", which is no block. The last piece has no trailing space, so
   splitting yields no empty name at the end. */
#define KORVAN_STATUS_BLOCKS_CASE(name, value, severity, blocks, meaning) \
  case Korvan##name:                                                      \
    return blocks;
    /* The names returned are the ones used for the blocks in KORVAN_BLOCKS of korvan_records.h,
       such as "PT1" or "PWMSchedule", so a program can go from a code to the records of the blocks
       concerned. Both lists are kept by hand: a block that is renamed or added there needs the
       same spelling in the entries here. */
    KORVAN_STATUS_CODES(KORVAN_STATUS_BLOCKS_CASE)
#undef KORVAN_STATUS_BLOCKS_CASE
    default:
      /* There is no separate case for 0 in this lookup, because no block has to be named for it,
         and it takes this path together with unlisted values. An empty result therefore does not
         tell the two apart; KorvanStatusSeverity does, with KorvanSeverityNone for 0 and
         KorvanSeverityUnknown for the rest. The result is still a valid string, so a loop that
         splits it at spaces runs on it without a NULL check. */
      return "";
  }
}

/* The severity of a listed code; KorvanSeverityUnknown for a value the list does not hold. */
static inline KorvanSeverity KorvanStatusSeverity(int32_t code) {
  /* The severity is looked up in the list and not taken from the top bits, so that a number the
     library does not know is not given a severity it merely seems to have. 0x40F00001 has the bits
     of an information code, and a shift would report 1; here it matches no case and yields
     KorvanSeverityUnknown. */
  switch (code) {
/* The severity word is pasted to the prefix, so an entry marked Error returns KorvanSeverityError.
   A misspelled word names no enumerator and stops the build. A valid word that contradicts the
   value's top bits still compiles, and the word decides the result, so both have to be changed
   together when an entry moves from one severity to another. */
#define KORVAN_STATUS_SEVERITY_CASE(name, value, severity, blocks, meaning) \
  case Korvan##name:                                                        \
    return KorvanSeverity##severity;
    /* One case is generated for each entry, though only three different results occur. For
       0xC0F00003 the path is case KorvanErrSetupFailed, then KorvanSeverityError, which
       KorvanSeverityText turns into "error". */
    KORVAN_STATUS_CODES(KORVAN_STATUS_SEVERITY_CASE)
#undef KORVAN_STATUS_SEVERITY_CASE
    case 0:
      /* Written by hand, like the zero cases in the text and name lookups. Without it a block with
         nothing to report would be classed as KorvanSeverityUnknown, which is numerically above
         KorvanSeverityError, and a test for severity >= KorvanSeverityWarning would take it for a
         problem. */
      return KorvanSeverityNone;
    default:
      /* Callers have to expect this result for any value from outside, for example a StatusCode
         read from a record that was never initialized. It says only that the number is not in the
         list and tells nothing about whether a block is running. */
      return KorvanSeverityUnknown;
  }
}

/* "information", "warning", "error", "none" or "unknown". */
static inline const char* KorvanSeverityText(KorvanSeverity severity) {
  /* This takes a severity, not a status code; for a code the two calls are chained as
     KorvanSeverityText(KorvanStatusSeverity(code)), which gives "warning" for 0x80F0041F. In C a
     status code passed here directly would be accepted by the compiler, since enumerations and
     integers convert freely, and would come out as "unknown", because no listed code is as small
     as the values of this enumeration. */
  switch (severity) {
    case KorvanSeverityNone:
      /* The texts of this function are in lower case, to stand inside a sentence, while
         KorvanStatusName returns "None" and "Unknown" with a capital. A comparison against one
         function's text does not match the other's. */
      return "none";
    case KorvanSeverityInformation:
      return "information";
    case KorvanSeverityWarning:
      return "warning";
    case KorvanSeverityError:
      return "error";
    /* Unknown shares its result with the default but is still named, so that each enumerator
       appears in the switch and a reader can see that it was not forgotten. */
    case KorvanSeverityUnknown:
    /* An enumeration variable can hold a number that is none of its enumerators, such as 7 after a
       cast from an integer. The default catches those, so that every path returns a string and the
       function never runs off its end without a value. */
    default:
      return "unknown";
  }
}

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_STATUS_H */
