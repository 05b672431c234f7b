// KorvanStepTuning: step-response autotuner for self-regulating processes. A run watches the
// process at rest for a settling window and fits a line to it (rest level, drift, noise), then
// applies a step to Out and integrates the response until it has left the noise of the rest and
// the sum time constant T-sum has settled, and gives PID parameters by the T-sum rule with a
// quality figure. Arithmetic in REAL unless a line says LREAL.
#include "dsys/arithmetic.hpp"

#include <cmath>

#include "blocks/pid/step_identification.hpp"
#include "blocks/pid/tuning.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanStepTuningInstance;

// The rest window's line fit and the step's response area are sums in REAL: a measurement of
// 1e20 or more could take them beyond its range (the area of a long step at a long cycle), and is
// no sample, as one that is not finite.
constexpr REAL kLargestMeasurement = 1e20F;

bool MeasurementUsable(REAL value) { return std::fabs(value) < kLargestMeasurement; }

enum : DINT {
  kStateStopped = 0,
  kStateReady = 1,
  kStateSettling = 2,
  kStateStep = 3,
  kStateCalculatePidParameters = 4,
};

// The window is counted in a UINT: a window of 2^16 samples or more cannot be counted.
constexpr REAL kWindowSampleLimit = static_cast<REAL>(KORVAN_MAX_SETTLING_SAMPLES) + 1.0F;
// The line fit starts from a covariance that trusts the initial line not at all.
constexpr REAL kInitialCovariance = 1.0E10F;
constexpr REAL kNoForgetting = 1.0F;
// A process at rest drifts by less than this, in units of the process value per second.
constexpr LREAL kMaxRestDrift = 0.6;
// The response has settled once the step has lasted five T-sum, and T-sum is resolved by more
// than nine samples; at a time limit, three T-sum still give usable results.
constexpr REAL kSettledSumTimes = 5.0F;
constexpr REAL kMinSumTimeSamples = 9.0F;
constexpr REAL kUsableSumTimes = 3.0F;
// The response has left the noise of the rest once it lies further from the rest line than
// twice the largest residual of the rest.
constexpr LREAL kNoiseBandResiduals = 2.0;
// Quality: the time-limit factor lies in [0.7, 1]; the drift penalty is at most 0.4 and the
// noise penalty at most 0.1; the figure reported lies in [25, 100] %.
constexpr REAL kMinTimeFactor = 0.7F;
constexpr REAL kMaxDriftPenalty = 0.4F;
constexpr REAL kMaxNoisePenalty = 0.1F;
constexpr REAL kMinQualityFactor = 0.25F;
constexpr REAL kPercent = 100.0F;
constexpr REAL kMinQuality = 25.0F;

REAL WindowQuotient(REAL settlingTime, REAL cycleTime) { return settlingTime / cycleTime; }

// The second condition also refuses a settling time that is not a number.
CodePair KorvanStepTuning_CheckUpdateParameters(const Instance* inst) {
  if (inst->SettlingTime <= 0.0F ||
      !(WindowQuotient(inst->SettlingTime, inst->CycleTime) < kWindowSampleLimit)) {
    return {kErrSettlingTimeInvalid, kWarnSettlingTimeInvalid};
  }
  // +inf is taken: a step time limit that is never reached, as 0 gives (and the quality rates
  // it as 0 does).
  if (!(inst->MaxStepTime >= 0.0F)) {
    return {kErrMaxStepTimeNegative, kWarnMaxStepTimeNegative};
  }
  // The band is only compared with: an infinite bound is no bound on that side.
  if (!(inst->MinActValue == 0.0F && inst->MaxActValue == 0.0F) &&
      !(inst->MinActValue < inst->MaxActValue)) {
    return {kErrActValueBand, kWarnActValueBand};
  }
  return kAccepted;
}

// A run in progress goes on with the new set (a new window length acts at once on a window
// under way); a block stopped by drift is made ready again.
void KorvanStepTuning_UpdateParameters(Instance* inst) {
  inst->SettlingTimeUsed = inst->SettlingTime;
  inst->MinActValueUsed = inst->MinActValue;
  inst->MaxActValueUsed = inst->MaxActValue;
  inst->MaxStepTimeUsed = inst->MaxStepTime;
  // A measurement that is no sample leaves the last good one as the previous value.
  if (MeasurementUsable(inst->ActValue)) {
    inst->PrevActValue = inst->ActValue;
  }
  // The check keeps the quotient in [0, 65536): the conversion is defined.
  inst->WindowSamples = static_cast<UINT>(WindowQuotient(inst->SettlingTimeUsed, inst->CycleTime));
  inst->ParametersValid = true;
  inst->TuningState = (inst->TuningPhase == kStateStopped || inst->TuningPhase == kStateReady)
                          ? kStateReady
                          : inst->TuningPhase;
}

void EndRunWithoutResults(Instance* inst) {
  inst->Out = 0.0F;
  inst->TuningActive = false;
  inst->TuningState = kStateReady;
  inst->TuningDone = false;
  inst->StepTime = 0.0F;
  ClearTuningResults(inst);
}

void KorvanStepTuning_TuningAborted(Instance* inst) {
  EndRunWithoutResults(inst);
  SetWarning(inst, kInfoTuningAborted);
}

void KorvanStepTuning_TuningInvalid(Instance* inst) {
  EndRunWithoutResults(inst);
  SetError(inst, kErrStepInvalid);
}

// On a start edge. Out is not changed: the process settles at the output it has.
void KorvanStepTuning_Ready(Instance* inst) {
  if (inst->StepHeight == 0.0F) {
    SetWarning(inst, kWarnStepHeightZero);
    return;
  }
  inst->TuningActive = true;
  inst->StepHeightUsed = inst->StepHeight;
  ClearAbortInformation(inst);
  inst->TuningDone = false;
  ClearTuningResults(inst);
  inst->Covariance[0] = 0.0F;
  inst->Covariance[1] = 0.0F;
  inst->Covariance[2] = 0.0F;
  inst->LineParameters[0] = 0.0F;
  inst->LineParameters[1] = 0.0F;
  inst->StepTime = 0.0F;
  inst->SettlingSamples = 0;
  inst->SumTimeConstant = 0.0F;
  inst->ResponseArea = 0.0F;
  inst->ProcessGain = 0.0F;
  inst->MaxResidual = 0.0F;
  inst->SettledValue = 0.0F;
  inst->TuningState = kStateSettling;
}

// The line is fitted against the sample number; the noise is measured only in the second half
// of the window, after the fit has converged.
void KorvanStepTuning_Settling(Instance* inst) {
  const UINT k = static_cast<UINT>(inst->SettlingSamples + 1U);
  inst->SettlingSamples = k;
  const UINT n = inst->WindowSamples;
  if (k == 1) {
    inst->Covariance[0] = kInitialCovariance;
    inst->Covariance[1] = 0.0F;
    inst->Covariance[2] = kInitialCovariance;
    // The line through the last two samples.
    inst->LineParameters[0] = inst->ActValue - inst->PrevActValue;
    inst->LineParameters[1] = inst->PrevActValue;
    inst->MaxResidual = 0.0F;
  }
  RecLQIdentPoly(static_cast<REAL>(k), inst->ActValue, inst->LineParameters, inst->Covariance,
                 kNoForgetting, &inst->Residual);
  inst->DriftRate = inst->LineParameters[0] / inst->CycleTime;
  if (k >= n / 2U && std::fabs(inst->Residual) > inst->MaxResidual) {
    inst->MaxResidual = std::fabs(inst->Residual);
  }
  if (k >= n) {
    if (static_cast<LREAL>(std::fabs(inst->DriftRate)) < kMaxRestDrift) {
      // The fitted line's value at the last sample of the window.
      inst->SettledValue = inst->LineParameters[0] * static_cast<REAL>(k) + inst->LineParameters[1];
      inst->ResponseArea = 0.0F;
      inst->TuningState = kStateStep;
    } else {
      // Stopped until the next take-over or enable; Out is left as it is.
      SetError(inst, kErrProcessNotAtRest);
      inst->TuningActive = false;
      inst->TuningState = kStateStopped;
    }
    inst->SettlingSamples = 0;
  }
  if (!inst->Start) {
    KorvanStepTuning_TuningAborted(inst);
  }
}

bool BandOn(const Instance* inst) {
  return inst->MinActValueUsed != 0.0F || inst->MaxActValueUsed != 0.0F;
}

// Until the response has left the noise band of the rest line, T-sum is formed from noise and
// meets the end rules by chance. A value that is not a number counts as inside the band: it keeps
// the step going and never gives results.
bool ResponseLeftTheNoise(const Instance* inst) {
  const LREAL response =
      std::fabs(static_cast<LREAL>(inst->ActValue) - static_cast<LREAL>(inst->SettledValue));
  return response > kNoiseBandResiduals * static_cast<LREAL>(inst->MaxResidual);
}

// The abort runs last, so that it overrides an invalid step found in the same call.
void KorvanStepTuning_Step(Instance* inst) {
  inst->Out = inst->StepHeightUsed;
  inst->StepTime = inst->StepTime + inst->CycleTime;
  inst->SumTimeConstant = Calc_T_sum(inst->ActValue, inst->SettledValue, inst->StepTime,
                                     inst->CycleTime, &inst->ResponseArea);
  const bool responding = ResponseLeftTheNoise(inst);
  if (responding && inst->StepTime >= kSettledSumTimes * inst->SumTimeConstant &&
      inst->SumTimeConstant > kMinSumTimeSamples * inst->CycleTime) {
    inst->TuningState = kStateCalculatePidParameters;
  } else if (inst->MaxStepTimeUsed > 0.0F && inst->StepTime > inst->MaxStepTimeUsed) {
    // An infinite sample leaves the response area, and so T-sum, infinite for good; the rule
    // would hold for T-sum = -inf and give settings that are not numbers.
    if (responding && std::isfinite(inst->SumTimeConstant) &&
        inst->StepTime >= kUsableSumTimes * inst->SumTimeConstant) {
      inst->TuningState = kStateCalculatePidParameters;
    } else {
      KorvanStepTuning_TuningInvalid(inst);
    }
  }
  if (BandOn(inst) &&
      (inst->ActValue > inst->MaxActValueUsed || inst->ActValue < inst->MinActValueUsed)) {
    KorvanStepTuning_TuningInvalid(inst);
  }
  if (!inst->Start) {
    KorvanStepTuning_TuningAborted(inst);
  }
}

REAL LimitPenalty(REAL penalty, REAL largest) { return LimitTo(penalty, 0.0F, largest); }

// Rates the identification: a time limit that cut the step short, the drift of the rest line
// over the step phase and the noise of the rest, each against the size of the response.
void KorvanStepTuning_CheckQuality(Instance* inst) {
  const REAL response = std::fabs(inst->ActValue - inst->SettledValue);
  REAL q = 1.0F;
  if (inst->MaxStepTimeUsed > 0.0F) {
    const REAL r = (inst->MaxStepTimeUsed / inst->SumTimeConstant) / kSettledSumTimes;
    q = r < kMinTimeFactor ? kMinTimeFactor : (r < 1.0F ? r : 1.0F);
  }
  // A response of size 0 takes the largest penalties.
  const REAL drift = std::fabs(inst->LineParameters[0]) * (inst->StepTime / inst->CycleTime);
  const REAL driftPenalty =
      response != 0.0F ? LimitPenalty(drift / response, kMaxDriftPenalty) : kMaxDriftPenalty;
  q = static_cast<REAL>(static_cast<LREAL>(q) - driftPenalty);
  const REAL noisePenalty = response != 0.0F
                                ? LimitPenalty(inst->MaxResidual / response, kMaxNoisePenalty)
                                : kMaxNoisePenalty;
  q = q - noisePenalty;
  // Tested from the top, so that a q that is not a number reports the lowest figure.
  if (q >= 1.0F) {
    inst->Quality = kPercent;
  } else if (q >= kMinQualityFactor) {
    inst->Quality = q * kPercent;
  } else {
    inst->Quality = kMinQuality;
  }
}

// Out stays at the step height until Start falls.
void KorvanStepTuning_CalculatePidParameters(Instance* inst) {
  inst->ProcessGain =
      static_cast<REAL>(std::fabs(static_cast<LREAL>(inst->ActValue - inst->SettledValue)) /
                        std::fabs(static_cast<LREAL>(inst->StepHeightUsed)));
  T_Sum_Settings(inst->ProcessGain, inst->SumTimeConstant, &inst->Gain, &inst->IntegrationTime,
                 &inst->DerivativeTime, &inst->FilterTime);
  KorvanStepTuning_CheckQuality(inst);
  inst->TuningActive = false;
  inst->TuningDone = true;
}

// ActValue in every call: the rest window, the step and the stored previous value all use it;
// StepHeight on the Start edge that begins a run; none once Start is FALSE.
Sample KorvanStepTuning_Sample(const Instance* inst) {
  const bool start = inst->Start && !inst->StartOld && inst->TuningState == kStateReady;
  const Sample sample = MeasurementUsable(inst->ActValue)
                            ? SampleOfValues(start ? inst->StepHeight : 0.0F)
                            : Sample::NotFinite;
  return TunerSample(inst, sample);
}

// The phase the run is in, which a take-over restores: it follows the state in every call.
void KorvanStepTuning_CyclicCode(Instance* inst) {
  const bool running =
      inst->TuningState >= kStateSettling && inst->TuningState <= kStateCalculatePidParameters;
  if (AbortsWithoutSample(inst, MeasurementUsable(inst->ActValue), running)) {
    KorvanStepTuning_TuningAborted(inst);
    inst->TuningPhase = inst->TuningState;
    return;
  }
  switch (inst->TuningState) {
    case kStateReady:
      inst->TuningActive = false;
      if (inst->Start && !inst->StartOld) {
        KorvanStepTuning_Ready(inst);
      } else if (!inst->Start && (inst->StartOld || inst->TuningDone)) {
        // Also when Start fell in the calculation step, which does not look at Start: the
        // results and the step must not outlive the Start that asked for them.
        inst->Out = 0.0F;
        inst->TuningDone = false;
      }
      break;
    case kStateSettling:
      KorvanStepTuning_Settling(inst);
      break;
    case kStateStep:
      KorvanStepTuning_Step(inst);
      break;
    case kStateCalculatePidParameters:
      KorvanStepTuning_CalculatePidParameters(inst);
      inst->TuningState = kStateReady;
      break;
    default:
      break;
  }
  inst->TuningPhase = inst->TuningState;
  if (MeasurementUsable(inst->ActValue)) {
    inst->PrevActValue = inst->ActValue;
  }
}

struct StepTuning {
  using Instance = KorvanStepTuningInstance;
  static constexpr auto CheckParameters = KorvanStepTuning_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanStepTuning_UpdateParameters;
  static constexpr auto SampleOf = KorvanStepTuning_Sample;
  static constexpr BadSample kOnBadSample = BadSample::Hold;
  static constexpr auto CyclicCode = KorvanStepTuning_CyclicCode;
  static constexpr auto StoreMemories = StoreStartMemory<Instance>;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanStepTuning(KorvanStepTuningInstance* inst) {
  korvan::RunVariantA<korvan::StepTuning>(inst);
}
