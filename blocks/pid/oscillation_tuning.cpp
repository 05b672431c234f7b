// KorvanOscillationTuning: relay-feedback autotuner. During a run the block is a two-point
// controller with hysteresis around the set point; from four recorded oscillation cycles it
// takes the period and amplitude, the critical gain by the relay's describing function, and PID
// parameters with fixed factors. A poorly centred or coarsely sampled first oscillation is run
// once more with the relay centred on the mean output.
//
// The process value is handled as x = Direction x ActValue, so that an inverted process looks
// like a direct one. Arithmetic in REAL unless a line says LREAL.
#include <cmath>

#include "blocks/pid/tuning.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanOscillationTuningInstance;

enum : USINT {
  kStateReady = 1,
  kStateOscillation = 2,
  kStateCheckOscillationParameter = 3,
  kStateCalculatePidParameters = 4,
};

// Four cycles are recorded; cycle 0 holds the start-up transient and is not evaluated.
constexpr USINT kLastCycle = 3;
// The hysteresis is 0.5 % of the error at the start of the run, but at least 0.2 units.
constexpr LREAL kHysteresisShare = 0.005;
constexpr LREAL kMinHysteresisBound = 0.2;
constexpr REAL kMinHysteresis = 0.2F;
// A cycle ends below 99 % of the lower band; the next one counts extremes beyond 98 % of it,
// so that the sample that ended a cycle is not taken as the next cycle's minimum.
constexpr LREAL kCycleEndBand = 0.99;
constexpr LREAL kNewCycleBand = 0.98;
// Ku = 4 d / (pi a), the describing function of an ideal relay.
constexpr REAL kDescribingFunctionNumerator = 4.0F;
constexpr LREAL kInversePi = 0.3183098861837907;
// Below 110 samples per period the quality falls in proportion; below 10 the run is refused.
constexpr REAL kSamplesForFullQuality = 110.0F;
constexpr REAL kMinSamplesPerPeriod = 10.0F;
// A first run of this quality or less is repeated around the mean output.
constexpr LREAL kRepeatBelowQuality = 0.8;
// Closed-loop rules from Ku and Tu: Kp = 0.6 Ku, Ti = 0.5 Tu, Td = 0.12 Tu, Tf = Td / 10.
constexpr LREAL kGainShare = 0.6;
constexpr REAL kIntegrationShare = 0.5F;
constexpr LREAL kDerivativeShare = 0.12;
constexpr REAL kFilterDivisor = 10.0F;
constexpr REAL kPercent = 100.0F;

REAL Normalised(const Instance* inst, REAL value) {
  return static_cast<REAL>(inst->Direction) * value;
}

// The limits are the relay's levels and are put out, so they must be finite numbers; so must the
// set point the oscillation is centred on.
CodePair KorvanOscillationTuning_CheckUpdateParameters(const Instance* inst) {
  if (!AllFinite(inst->MinOut, inst->MaxOut) || inst->MaxOut <= inst->MinOut) {
    return {kErrOutputLimits, kWarnOutputLimits};
  }
  // Limits so far apart that the relay's span is beyond the REAL range are refused with it.
  if (!AllFinite(inst->SetValue, inst->MaxOut - inst->MinOut)) {
    return kParameterNotFinite;
  }
  return kAccepted;
}

// A take-over ends a run in progress; with StartOld cleared, a Start held TRUE starts a new run
// in the same call.
void KorvanOscillationTuning_UpdateParameters(Instance* inst) {
  inst->SetValueUsed = inst->SetValue;
  inst->MinOutUsed = inst->MinOut;
  inst->MaxOutUsed = inst->MaxOut;
  inst->Direction = inst->Invert ? -1 : 1;
  inst->TuningState = kStateReady;
  inst->StartOld = false;
  inst->TuningDone = false;
  inst->TuningActive = false;
}

REAL LimitToOutputRange(const Instance* inst, REAL value) {
  return LimitTo(value, inst->MinOutUsed, inst->MaxOutUsed);
}

void ClearCycleTimes(Instance* inst) {
  for (USINT j = 0; j <= kLastCycle; ++j) {
    inst->MaxTimes[j] = 0.0F;
    inst->MinTimes[j] = 0.0F;
  }
}

void KorvanOscillationTuning_TuningAborted(Instance* inst) {
  inst->Out = 0.0F;
  inst->TuningActive = false;
  inst->TuningState = kStateReady;
  inst->TuningDone = false;
  ClearTuningResults(inst);
  SetWarning(inst, kInfoTuningAborted);
}

void KorvanOscillationTuning_SamplingInvalid(Instance* inst) {
  inst->TuningDone = false;
  ClearTuningResults(inst);
  inst->Out = 0.0F;
  inst->TuningActive = false;
  inst->TuningState = kStateReady;
  SetError(inst, kErrOscillationTooFast);
}

void StartRun(Instance* inst) {
  inst->TuningActive = true;
  inst->RelayHigh = inst->MaxOutUsed;
  inst->RelayLow = inst->MinOutUsed;
  inst->RelayAmplitude = (inst->RelayHigh - inst->RelayLow) / 2.0F;
  inst->Attempt = 1;
  inst->CycleIndex = 0;
  inst->StartActValue = inst->ActValue;
  // SetValue itself, not the copy taken over: the band follows the error the run starts from.
  const LREAL delta = (static_cast<LREAL>(inst->SetValue) - inst->StartActValue) * kHysteresisShare;
  inst->Hysteresis =
      std::fabs(delta) > kMinHysteresisBound ? static_cast<REAL>(std::fabs(delta)) : kMinHysteresis;
  ClearAbortInformation(inst);
  inst->TuningDone = false;
  ClearTuningResults(inst);
  inst->ElapsedTime = 0.0F;
  inst->OutSum = 0.0F;
  inst->SumTime = 0.0;
  inst->AmplitudeRatio = 0.0F;
  inst->CriticalPeriod = 0.0F;
  inst->MeanAmplitude = 0.0F;
  inst->MeanCenter = 0.0F;
  inst->MeanMax = 0.0F;
  inst->MeanMin = 0.0F;
  inst->MeanOut = 0.0F;
  inst->CriticalGain = 0.0F;
  ClearCycleTimes(inst);
  for (USINT j = 0; j <= kLastCycle; ++j) {
    inst->Maxima[j] = 0.0F;
    inst->Minima[j] = 0.0F;
  }
  const REAL sp = Normalised(inst, inst->SetValueUsed);
  inst->Maxima[0] = sp;
  inst->Minima[0] = sp;
  const bool below = inst->ActValue <= inst->SetValueUsed;
  if (inst->Direction > 0) {
    inst->Out = below ? inst->MaxOutUsed : inst->MinOutUsed;
  } else {
    inst->Out = below ? inst->MinOutUsed : inst->MaxOutUsed;
  }
  inst->TuningState = kStateOscillation;
}

// While Start is held after a finished run nothing happens: Out and TuningDone keep their values.
void KorvanOscillationTuning_StateReady(Instance* inst) {
  if (inst->Start && !inst->StartOld) {
    StartRun(inst);
  }
  if (!inst->Start) {
    inst->TuningDone = false;
    inst->Out = inst->MinOutUsed;
  }
}

// There is no time limit: a process that never leaves the band holds the run until Start falls.
void KorvanOscillationTuning_StateOscillation(Instance* inst) {
  // A start keeps the index within the four cycles; the bound keeps a record that was not
  // zero-filled inside its arrays too.
  const USINT k = inst->CycleIndex < kLastCycle ? inst->CycleIndex : kLastCycle;
  const REAL x = Normalised(inst, inst->ActValue);
  const REAL sp = Normalised(inst, inst->SetValueUsed);
  const REAL h = inst->Hysteresis;

  if (x > inst->Maxima[k]) {
    inst->Maxima[k] = x;
    inst->MaxTimes[k] = inst->ElapsedTime;
  }
  if (x < inst->Minima[k]) {
    inst->Minima[k] = x;
    inst->MinTimes[k] = inst->ElapsedTime;
  }

  // A cycle runs from one downward crossing of the lower band to the next, with an excursion
  // above the upper band in between.
  const LREAL cycleEnd = static_cast<LREAL>(sp) - kCycleEndBand * h;
  bool lastCycleDone = false;
  if (inst->Maxima[k] > sp + h && inst->Minima[k] < cycleEnd && x < cycleEnd) {
    if (k == kLastCycle) {
      inst->TuningState = kStateCheckOscillationParameter;
      lastCycleDone = true;
    } else {
      const USINT next = static_cast<USINT>(k + 1U);
      inst->CycleIndex = next;
      inst->Minima[next] = static_cast<REAL>(static_cast<LREAL>(sp) - kNewCycleBand * h);
      inst->Maxima[next] = static_cast<REAL>(static_cast<LREAL>(sp) + kNewCycleBand * h);
    }
  }

  inst->NormError = (inst->SetValueUsed - inst->ActValue) * static_cast<REAL>(inst->Direction);
  if (!lastCycleDone) {
    if (inst->NormError > h) {
      inst->Out = LimitToOutputRange(inst, inst->RelayHigh);
    } else if (inst->NormError < -h) {
      inst->Out = LimitToOutputRange(inst, inst->RelayLow);
    }
  }

  // The mean output is taken over the last recorded cycle only.
  // Output levels near the REAL range at a long cycle can take the sum beyond it: it then stops,
  // and the mean is that of the samples summed.
  if (inst->CycleIndex == kLastCycle) {
    const REAL sum = inst->OutSum + inst->Out * inst->CycleTime;
    if (std::isfinite(sum)) {
      inst->SumTime = inst->SumTime + inst->CycleTime;
      inst->OutSum = sum;
      inst->MeanOut = static_cast<REAL>(inst->OutSum / inst->SumTime);
    }
  }

  if (!inst->Start) {
    KorvanOscillationTuning_TuningAborted(inst);
  }
}

void KorvanOscillationTuning_CalcAverageAmpMinMax(Instance* inst) {
  inst->CriticalPeriod = (inst->MaxTimes[3] - inst->MaxTimes[1]) / 2.0F;
  REAL amplitude = 0.0F;
  REAL center = 0.0F;
  REAL minimum = 0.0F;
  REAL maximum = 0.0F;
  for (USINT j = kLastCycle; j >= 1; --j) {
    amplitude = amplitude + (inst->Maxima[j] - inst->Minima[j]) / 2.0F;
    center = center + (inst->Maxima[j] + inst->Minima[j]) / 2.0F;
    minimum = minimum + inst->Minima[j];
    maximum = maximum + inst->Maxima[j];
  }
  constexpr REAL kEvaluatedCycles = 3.0F;
  inst->MeanAmplitude = amplitude / kEvaluatedCycles;
  inst->MeanCenter = center / kEvaluatedCycles;
  inst->MeanMin = minimum / kEvaluatedCycles;
  inst->MeanMax = maximum / kEvaluatedCycles;
  if (inst->MeanAmplitude != 0.0F) {
    inst->AmplitudeRatio = ((inst->RelayHigh - inst->RelayLow) / 2.0F) / inst->MeanAmplitude;
    inst->CriticalGain =
        static_cast<REAL>((inst->AmplitudeRatio * kDescribingFunctionNumerator) * kInversePi);
  } else {
    inst->AmplitudeRatio = 0.0F;
    inst->CriticalGain = 0.0F;
  }
}

// Accepts the run, or repeats it once with a relay centred on the mean output of the last cycle.
// ElapsedTime runs on, and Out keeps its value until the relay switches.
void KorvanOscillationTuning_CheckQuality(Instance* inst) {
  if (static_cast<LREAL>(inst->QualityFactor) > kRepeatBelowQuality || inst->Attempt > 1) {
    inst->TuningState = kStateCalculatePidParameters;
    return;
  }
  const REAL headroom = inst->MaxOutUsed - inst->MeanOut;
  const REAL footroom = inst->MeanOut - inst->MinOutUsed;
  const REAL d = headroom < footroom ? headroom : footroom;
  inst->RelayAmplitude = d;
  inst->RelayHigh = LimitToOutputRange(inst, inst->MeanOut + d);
  inst->RelayLow = LimitToOutputRange(inst, inst->MeanOut - d);
  inst->CycleIndex = 0;
  const REAL sp = Normalised(inst, inst->SetValueUsed);
  inst->Minima[0] = sp;
  inst->Maxima[0] = sp;
  ClearCycleTimes(inst);
  inst->Attempt = static_cast<USINT>(inst->Attempt + 1U);
  inst->OutSum = 0.0F;
  inst->SumTime = 0.0;
  inst->TuningState = kStateOscillation;
}

void KorvanOscillationTuning_StateCheckOscillationParameter(Instance* inst) {
  KorvanOscillationTuning_CalcAverageAmpMinMax(inst);
  // Symmetry: 1 when the oscillation is centred on the set point.
  const REAL sp = Normalised(inst, inst->SetValueUsed);
  if (sp >= inst->MeanCenter) {
    inst->QualityFactor = (inst->MeanMax - sp) / (inst->MeanMax - inst->MeanCenter);
  } else {
    inst->QualityFactor = (sp - inst->MeanMin) / (inst->MeanCenter - inst->MeanMin);
  }
  const REAL sampling = (inst->CriticalPeriod / inst->CycleTime) / kSamplesForFullQuality;
  inst->QualityFactor = inst->QualityFactor * (sampling < 1.0F ? sampling : 1.0F);
  KorvanOscillationTuning_CheckQuality(inst);
  if (inst->CriticalPeriod < inst->CycleTime * kMinSamplesPerPeriod) {
    KorvanOscillationTuning_SamplingInvalid(inst);
  } else if (!inst->Start) {
    KorvanOscillationTuning_TuningAborted(inst);
  }
}

// Leaves the process at the mean output of the last recorded cycle.
void KorvanOscillationTuning_StateCalculatePidParameters(Instance* inst) {
  inst->GainFound = static_cast<REAL>(inst->CriticalGain * kGainShare);
  inst->IntegrationTimeFound = inst->CriticalPeriod * kIntegrationShare;
  inst->DerivativeTimeFound = static_cast<REAL>(inst->CriticalPeriod * kDerivativeShare);
  inst->Gain = inst->GainFound;
  inst->IntegrationTime = inst->IntegrationTimeFound;
  inst->DerivativeTime = inst->DerivativeTimeFound;
  inst->FilterTime = inst->DerivativeTime / kFilterDivisor;
  inst->Quality = inst->QualityFactor * kPercent;
  inst->TuningDone = true;
  inst->Out = LimitToOutputRange(inst, inst->MeanOut);
  inst->TuningActive = false;
  inst->TuningState = kStateReady;
}

// ActValue in every call, SetValue on the Start edge that begins a run; none once Start is FALSE.
Sample KorvanOscillationTuning_Sample(const Instance* inst) {
  const bool start = inst->Start && !inst->StartOld;
  return TunerSample(inst, SampleOfValues(inst->ActValue, start ? inst->SetValue : 0.0F));
}

void KorvanOscillationTuning_CyclicCode(Instance* inst) {
  const bool running =
      inst->TuningState >= kStateOscillation && inst->TuningState <= kStateCalculatePidParameters;
  if (AbortsWithoutSample(inst, std::isfinite(inst->ActValue), running)) {
    KorvanOscillationTuning_TuningAborted(inst);
    return;
  }
  inst->ElapsedTime = inst->ElapsedTime + inst->CycleTime;
  switch (inst->TuningState) {
    case kStateReady:
      KorvanOscillationTuning_StateReady(inst);
      break;
    case kStateOscillation:
      KorvanOscillationTuning_StateOscillation(inst);
      break;
    case kStateCheckOscillationParameter:
      KorvanOscillationTuning_StateCheckOscillationParameter(inst);
      break;
    case kStateCalculatePidParameters:
      KorvanOscillationTuning_StateCalculatePidParameters(inst);
      break;
    default:
      break;
  }
}

struct OscillationTuning {
  using Instance = KorvanOscillationTuningInstance;
  static constexpr auto CheckParameters = KorvanOscillationTuning_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanOscillationTuning_UpdateParameters;
  static constexpr auto SampleOf = KorvanOscillationTuning_Sample;
  static constexpr BadSample kOnBadSample = BadSample::Hold;
  static constexpr auto CyclicCode = KorvanOscillationTuning_CyclicCode;
  static constexpr auto StoreMemories = StoreStartMemory<Instance>;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanOscillationTuning(KorvanOscillationTuningInstance* inst) {
  korvan::RunVariantA<korvan::OscillationTuning>(inst);
}
