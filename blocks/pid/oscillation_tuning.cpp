// KorvanOscillationTuning: relay-feedback autotuner. During a run the block is a two-point
// controller with hysteresis around the set point; from four recorded oscillation cycles it
// takes the period and amplitude, the critical gain by the relay's describing function, and PID
// parameters with fixed factors. A poorly centred or coarsely sampled first oscillation is run
// once more with the relay centred on the mean output.
//
// Measurement noise that crosses the relay's band makes the relay switch on noise, and what it
// records is then no limit cycle of the process. The block measures the noise from the reversals
// of the process value, widens a band the noise can cross, and refuses an oscillation that the
// noise made rather than report results from it.
//
// The process value is handled as x = Direction x ActValue, so that an inverted process looks
// like a direct one. Arithmetic in REAL unless a line says LREAL.
#include "dsys/arithmetic.hpp"

#include <cmath>
#include <limits>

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

// The process value of a relay oscillation turns at its extremes only, twice a cycle. Noise
// turns it in many samples, by 1.27 standard deviations on average for white noise: where at
// least eight samples and a third of all reverse, the reversals are noise and measure it.
constexpr UDINT kMinNoiseReversals = 8;
constexpr LREAL kNoiseReversalShare = 3.0;
constexpr LREAL kReversalPerDeviation = 1.27;
// A reversal counts with at most eight band widths, so that one outlier does not make the noise;
// noise larger still is met by widening the band more than once.
constexpr LREAL kMaxReversalOverBand = 16.0;
// A band narrower than twice the noise lets the relay switch on noise: it is widened to 2.5
// times the noise and the recording begins again. A run begins its recording again at most
// three times for a band and three times for a cycle of another length.
constexpr LREAL kNoiseBandShare = 2.0;
constexpr LREAL kWidenedBandShare = 2.5;
constexpr USINT kMaxRestarts = 3;
// With noise seen, an oscillation is the process's own only if its amplitude is well above the
// noise and, once the band was widened, well above the band (the describing function holds for
// a narrow band), and if its three evaluated cycles last and swing alike.
constexpr REAL kMinAmplitudeOverNoise = 8.0F;
constexpr REAL kMinAmplitudeOverBand = 7.0F;
constexpr REAL kMaxCycleDurationRatio = 1.25F;
constexpr REAL kMaxCycleSwingRatio = 1.5F;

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

// A run refused for what it recorded: no results, Out 0 until Start falls.
void EndWithoutResults(Instance* inst, DINT code) {
  inst->TuningDone = false;
  ClearTuningResults(inst);
  inst->Out = 0.0F;
  inst->TuningActive = false;
  inst->TuningState = kStateReady;
  SetError(inst, code);
}

void KorvanOscillationTuning_SamplingInvalid(Instance* inst) {
  EndWithoutResults(inst, kErrOscillationTooFast);
}

void KorvanOscillationTuning_NoiseOscillation(Instance* inst) {
  EndWithoutResults(inst, kErrOscillationFromNoise);
}

// The recording of four cycles (re)starts; the noise is measured anew with it.
void BeginRecording(Instance* inst) {
  inst->CycleIndex = 0;
  const REAL sp = Normalised(inst, inst->SetValueUsed);
  inst->Minima[0] = sp;
  inst->Maxima[0] = sp;
  ClearCycleTimes(inst);
  inst->OutSum = 0.0F;
  inst->SumTime = 0.0;
  inst->Samples = 0;
  inst->Reversals = 0;
  inst->ReversalSum = 0.0;
}

// Counts the samples of the recording and the reversals of direction among them.
void TrackNoise(Instance* inst, REAL x) {
  const LREAL change = static_cast<LREAL>(x) - inst->PrevValue;
  inst->PrevValue = x;
  // A recording of 2^32 samples has said what it can: the counts stop there.
  if (inst->Samples == std::numeric_limits<UDINT>::max()) {
    return;
  }
  inst->Samples = inst->Samples + 1U;
  if (change == 0.0) {
    return;
  }
  const SINT direction = change > 0.0 ? SINT{1} : SINT{-1};
  if (inst->ChangeDirection != 0 && direction != inst->ChangeDirection) {
    inst->Reversals = inst->Reversals + 1U;
    const LREAL cap = kMaxReversalOverBand * inst->Hysteresis;
    inst->ReversalSum = inst->ReversalSum + std::fmin(std::fabs(change), cap);
  }
  inst->ChangeDirection = direction;
}

// The standard deviation of the noise the recording shows; 0 where it shows none.
LREAL NoiseOfRecording(const Instance* inst) {
  if (inst->Reversals < kMinNoiseReversals ||
      static_cast<LREAL>(inst->Reversals) * kNoiseReversalShare < inst->Samples) {
    return 0.0;
  }
  return inst->ReversalSum / inst->Reversals / kReversalPerDeviation;
}

bool WithinRatio(REAL a, REAL b, REAL ratio) { return std::fmax(a, b) <= ratio * std::fmin(a, b); }

// Whether cycle k, just ended, lasted and swung like the evaluated cycles before it.
bool CycleIsAlike(const Instance* inst, USINT k) {
  const REAL duration = inst->CycleEnds[k] - inst->CycleEnds[k - 1];
  const REAL swing = inst->Maxima[k] - inst->Minima[k];
  for (USINT j = 1; j < k; ++j) {
    if (!WithinRatio(duration, inst->CycleEnds[j] - inst->CycleEnds[j - 1],
                     kMaxCycleDurationRatio) ||
        !WithinRatio(swing, inst->Maxima[j] - inst->Minima[j], kMaxCycleSwingRatio)) {
      return false;
    }
  }
  return true;
}

// At the end of cycle k, once the run has seen noise: a band that the noise can cross is
// widened, and a cycle that lasts or swings otherwise than the evaluated ones before it (what is
// left of a transient, a switch on noise, an outlier) begins the recording again. A run that would
// need more of either than allowed, or a band beyond REAL, ends without results. Returns whether
// the cycle counts.
bool CycleCounts(Instance* inst, USINT k) {
  const LREAL noise = NoiseOfRecording(inst);
  constexpr LREAL kLargest = std::numeric_limits<REAL>::max();
  if (noise > 0.0) {
    inst->NoiseLevel = static_cast<REAL>(noise < kLargest ? noise : kLargest);
  }
  if (inst->NoiseLevel == 0.0F) {
    return true;
  }
  if (inst->Hysteresis < kNoiseBandShare * noise) {
    const LREAL band = kWidenedBandShare * noise;
    if (inst->BandWidenings >= kMaxRestarts || band > kLargest) {
      KorvanOscillationTuning_NoiseOscillation(inst);
      return false;
    }
    inst->Hysteresis = static_cast<REAL>(band);
    inst->BandWidenings = static_cast<USINT>(inst->BandWidenings + 1U);
  } else if (k >= 2 && !CycleIsAlike(inst, k)) {
    if (inst->CycleRestarts >= kMaxRestarts) {
      KorvanOscillationTuning_NoiseOscillation(inst);
      return false;
    }
    inst->CycleRestarts = static_cast<USINT>(inst->CycleRestarts + 1U);
  } else {
    return true;
  }
  BeginRecording(inst);
  return false;
}

void StartRun(Instance* inst) {
  inst->TuningActive = true;
  inst->RelayHigh = inst->MaxOutUsed;
  inst->RelayLow = inst->MinOutUsed;
  inst->RelayAmplitude = (inst->RelayHigh - inst->RelayLow) / 2.0F;
  inst->Attempt = 1;
  inst->StartActValue = inst->ActValue;
  // SetValue itself, not the copy taken over: the band follows the error the run starts from.
  const LREAL delta = (static_cast<LREAL>(inst->SetValue) - inst->StartActValue) * kHysteresisShare;
  inst->Hysteresis =
      std::fabs(delta) > kMinHysteresisBound ? static_cast<REAL>(std::fabs(delta)) : kMinHysteresis;
  ClearAbortInformation(inst);
  inst->TuningDone = false;
  ClearTuningResults(inst);
  inst->ElapsedTime = 0.0F;
  inst->AmplitudeRatio = 0.0F;
  inst->CriticalPeriod = 0.0F;
  inst->MeanAmplitude = 0.0F;
  inst->MeanCenter = 0.0F;
  inst->MeanMax = 0.0F;
  inst->MeanMin = 0.0F;
  inst->MeanOut = 0.0F;
  inst->CriticalGain = 0.0F;
  for (USINT j = 0; j <= kLastCycle; ++j) {
    inst->Maxima[j] = 0.0F;
    inst->Minima[j] = 0.0F;
    inst->CycleEnds[j] = 0.0F;
  }
  BeginRecording(inst);
  inst->PrevValue = Normalised(inst, inst->ActValue);
  inst->ChangeDirection = 0;
  inst->NoiseLevel = 0.0F;
  inst->BandWidenings = 0;
  inst->CycleRestarts = 0;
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

  TrackNoise(inst, x);

  // A cycle runs from one downward crossing of the lower band to the next, with an excursion
  // above the upper band in between.
  const LREAL cycleEnd = static_cast<LREAL>(sp) - kCycleEndBand * h;
  bool lastCycleDone = false;
  if (inst->Maxima[k] > sp + h && inst->Minima[k] < cycleEnd && x < cycleEnd) {
    inst->CycleEnds[k] = inst->ElapsedTime;
    if (!CycleCounts(inst, k)) {
      // The recording begins again while the relay goes on, or the run was refused.
      if (inst->TuningState != kStateOscillation) {
        return;
      }
    } else if (k == kLastCycle) {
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
    const REAL band = inst->Hysteresis;
    if (inst->NormError > band) {
      inst->Out = LimitToOutputRange(inst, inst->RelayHigh);
    } else if (inst->NormError < -band) {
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
  BeginRecording(inst);
  inst->Attempt = static_cast<USINT>(inst->Attempt + 1U);
  inst->TuningState = kStateOscillation;
}

// Once the run has seen noise, an oscillation that is small against the noise, or against a band
// that was widened, is taken as made by the noise. Without noise nothing is.
bool MadeByNoise(const Instance* inst) {
  const REAL noise = inst->NoiseLevel;
  if (noise == 0.0F) {
    return false;
  }
  const REAL amplitude = inst->MeanAmplitude;
  return amplitude < kMinAmplitudeOverNoise * noise ||
         (inst->BandWidenings > 0 && amplitude < kMinAmplitudeOverBand * inst->Hysteresis);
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
  if (MadeByNoise(inst)) {
    KorvanOscillationTuning_NoiseOscillation(inst);
  } else if (inst->CriticalPeriod < inst->CycleTime * kMinSamplesPerPeriod) {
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
