// KorvanOscillationTuning: relay-feedback autotuner. During a run the block is a two-point
// controller with hysteresis around the set point; from four recorded oscillation cycles it
// takes the period and amplitude, the critical gain by the relay's describing function, and PID
// parameters with fixed factors. A poorly centred or coarsely sampled first oscillation is run
// once more with the relay centred on the mean output.
//
// Measurement noise that crosses the relay's band makes the relay switch on noise, and what it
// records is then no limit cycle of the process. The block measures the noise from the reversals
// of the process value, from sample to sample and at longer lags for noise correlated over many
// samples, widens a band the noise or another disturbance can cross, takes single samples far off
// the signal out of its record, and refuses an oscillation that a disturbance made rather than
// report results from it. Every run ends: a cycle that lasts far longer than the ones before it
// ends the run, and so do the bounds on widening the band and on recording again.
//
// The process runs on while the measurement is missing: a call whose ActValue is not finite uses
// no value but counts its time, so that the periods measured are those of the process.
//
// The process value is handled as x = Direction x ActValue, so that an inverted process looks
// like a direct one. Arithmetic in REAL unless a line says LREAL.
#include "dsys/arithmetic.hpp"

#include <cmath>
#include <limits>

#include "blocks/pid/tuning.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan::blocks {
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
// Noise correlated over many samples changes little from one sample to the next, and its
// reversals show only part of it (a third for white noise through a lag of ten samples). Taken
// every 2, 4 ... 32 samples, x reverses as white noise makes it once the lag is longer than the
// noise's correlation, and the smaller change of each reversal is then 0.842 standard deviations on
// average; the smaller one leaves out most of what the oscillation's own slope adds. A lag counts
// where the shortest cycle of the recording lasts 24 of it, so that the oscillation turns in few of
// its samples, and where its reversals are noise's as from sample to sample. Its estimate is taken
// only a quarter above the one from sample to sample, which white noise, alike at every lag, does
// not reach.
constexpr USINT kNoiseLags = 5;
constexpr REAL kMinLagsPerCycle = 24.0F;
constexpr REAL kSmallerReversalPerDeviation = 0.842F;
constexpr LREAL kCorrelatedOverSampleNoise = 1.25;
// A band narrower than twice the noise lets the relay switch on noise: it is widened to 2.5
// times the noise and the recording begins again. A run begins its recording again at most
// three times for a band and three times for a cycle of another length.
constexpr LREAL kNoiseBandShare = 2.0;
constexpr LREAL kWidenedBandShare = 2.5;
constexpr USINT kMaxRestarts = 3;
// With noise seen, an oscillation is the process's own only if its amplitude is well above the
// noise and, once the band was widened, well above the band (the describing function holds for
// a narrow band), and if its three evaluated cycles last and swing alike. The extremes of a cycle
// take in the noise's peaks: at eight times the noise they made the amplitude of a process without
// dead time up to 40 % too large, at twelve times a fifth.
constexpr REAL kMinAmplitudeOverNoise = 12.0F;
constexpr REAL kMinAmplitudeOverBand = 7.0F;
constexpr REAL kMaxCycleDurationRatio = 1.25F;
constexpr REAL kMaxCycleSwingRatio = 1.5F;
// Cycles that differ because one of them is both less than half as long and less than half as wide
// as another were made by a disturbance crossing the band (mains hum, coloured noise): the short
// cycle's smaller excursion from the set point is the disturbance's. Half of it stands for the
// disturbance's standard deviation (a sine's peak is 1.4 of them, a noise's usual peak 2), and the
// band is widened to at least twice its width and to 2.5 of them.
constexpr REAL kChatterRatio = 2.0F;
constexpr REAL kDisturbanceExcursionShare = 0.5F;
constexpr REAL kDisturbanceBandGrowth = 2.0F;
// A sample that jumps away from the one before it by more than twice the band's width, four times
// the change before that and six standard deviations of the noise seen, and that the next sample
// leaves again more than half way back, is an outlier: it is taken out of the extremes and of the
// cycle ends, and the relay level it switched is restored.
constexpr REAL kOutlierJumpOverBand = 4.0F;
constexpr REAL kOutlierJumpOverChange = 4.0F;
constexpr REAL kOutlierReturn = 0.5F;
constexpr LREAL kOutlierJumpOverNoise = 6.0;
// The first samples of a recording say too little of its noise to tell an outlier.
constexpr UDINT kOutlierWarmUp = 16;
// A measurement missing for more than a sixteenth of a cycle may have hidden its extreme or its
// crossing: the result would rest on too little.
constexpr REAL kMissingPerCycle = 16.0F;
// A run ends when a cycle lasts more than eight times the longest cycle of the first run, or,
// before the first run was evaluated, after 2^20 cycle times.
constexpr REAL kMaxCycleGrowth = 8.0F;
constexpr REAL kCyclesBeforeFirstEvaluation = 1048576.0F;
// A relay oscillation the process makes has a Quality near 100 % once centred; far below it (as a
// relay switched by mains hum at 16 samples a period, 13 %) the result is refused.
constexpr LREAL kMinQuality = 0.25;
// The repeated run is centred on the last cycle's mean output, but no further than a quarter of
// the relay's half span from the mean output of all the cycles evaluated, so that one cycle made by
// a disturbance cannot move the relay to where the process never reaches the set point.
constexpr REAL kCentreShare = 0.25F;
// A relay oscillation of the process turns a dead time after each switch, and its half period is
// longer than the dead time. Where the process took more than 1.5 half periods to answer the run's
// start (to move from where it started by more than six times the noise, which noise alone does
// not do, and no more than the amplitude), relay switches that noise made while the process had
// not yet answered are still circling the loop: the oscillation is a faster mode that they keep
// going, not the process's critical one. The first departures by 1, 2, 4 ... 2048 start bands
// are kept.
constexpr USINT kDepartures = 12;
constexpr REAL kMaxDepartureOverHalfPeriod = 1.5F;
constexpr REAL kDepartureOverNoise = 6.0F;
static_assert(sizeof Instance::LagValues / sizeof(REAL) == kNoiseLags);
static_assert(sizeof Instance::DepartureTimes / sizeof(REAL) == kDepartures);

REAL Normalised(const Instance* inst, REAL value) {
  return static_cast<REAL>(inst->Direction) * value;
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

// What the run has seen decides the code of an oscillation refused as a disturbance's: cycles that
// a disturbance made by crossing the band, the noise of the reversals, or outliers.
DINT DisturbanceCode(const Instance* inst) {
  if (inst->BandForDisturbance) {
    return kErrOscillationFromDisturbance;
  }
  if (inst->NoiseLevel > 0.0F) {
    return kErrOscillationFromNoise;
  }
  return inst->Outliers > 0U ? kErrOscillationFromOutliers : kErrOscillationFromDisturbance;
}

void KorvanOscillationTuning_NoiseOscillation(Instance* inst) {
  EndWithoutResults(inst, DisturbanceCode(inst));
}

REAL CycleStart(const Instance* inst, USINT k) {
  return k > 0 ? inst->CycleEnds[k - 1] : inst->RecordingStart;
}

REAL CycleDuration(const Instance* inst, USINT j) {
  return inst->CycleEnds[j] - inst->CycleEnds[j - 1];
}

// The run's time bound for cycle k, which has just begun: eight times the longest cycle of the
// first run, or, before the first run was evaluated, 2^20 cycle times. Only cycles that passed the
// evaluation set the bound: those that a disturbance made can be far shorter than the process's.
void SetCycleDeadline(Instance* inst, USINT k) {
  const REAL bound = inst->LongestCycle > 0.0F ? kMaxCycleGrowth * inst->LongestCycle
                                               : kCyclesBeforeFirstEvaluation * inst->CycleTime;
  inst->CycleDeadline = CycleStart(inst, k) + bound;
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
  inst->EvaluatedOutSum = 0.0F;
  inst->Samples = 0;
  inst->Reversals = 0;
  inst->ReversalSum = 0.0;
  for (USINT i = 0; i < kNoiseLags; ++i) {
    inst->LagSamples[i] = 0;
    inst->LagReversals[i] = 0;
    inst->LagReversalSums[i] = 0.0F;
  }
  inst->RecordingStart = inst->ElapsedTime;
  SetCycleDeadline(inst, 0);
  inst->LongestMissing = 0.0F;
  inst->TurnDelay = 0.0F;
  // A sample that jumped away before the recording began again has nothing left to take out.
  inst->OutlierCandidate = false;
}

// At each lag of 2^(i+1) samples whose turn this sample is: counts it and its reversal, and sums
// the smaller change of the reversal, capped as from sample to sample.
void TrackLaggedNoise(Instance* inst, REAL x) {
  UDINT lag = 2;
  for (USINT i = 0; i < kNoiseLags && (inst->Samples & (lag - 1U)) == 0U; ++i, lag <<= 1U) {
    const REAL change = x - inst->LagValues[i];
    inst->LagValues[i] = x;
    inst->LagSamples[i] = inst->LagSamples[i] + 1U;
    const REAL before = inst->LagChanges[i];
    if ((change > 0.0F && before < 0.0F) || (change < 0.0F && before > 0.0F)) {
      inst->LagReversals[i] = inst->LagReversals[i] + 1U;
      const REAL cap = static_cast<REAL>(kMaxReversalOverBand) * inst->Hysteresis;
      const REAL smaller = std::fmin(std::fmin(std::fabs(change), std::fabs(before)), cap);
      inst->LagReversalSums[i] = inst->LagReversalSums[i] + smaller;
    }
    if (change != 0.0F) {
      inst->LagChanges[i] = change;
    }
  }
}

// Counts the samples of the recording and the reversals of direction among them.
void TrackNoise(Instance* inst, REAL x) {
  const LREAL change = static_cast<LREAL>(x) - inst->PrevValue;
  inst->ValueBefore = inst->PrevValue;
  inst->PrevValue = x;
  // A recording of 2^32 samples has said what it can: the counts stop there.
  if (inst->Samples == std::numeric_limits<UDINT>::max()) {
    return;
  }
  inst->Samples = inst->Samples + 1U;
  TrackLaggedNoise(inst, x);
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

// Whether `reversals` among `samples` are noise's: at least eight, and a third of them.
bool ReversalsOfNoise(UDINT reversals, UDINT samples) {
  return reversals >= kMinNoiseReversals &&
         static_cast<LREAL>(reversals) * kNoiseReversalShare >= samples;
}

// The shortest whole cycle of the recording so far, in cycle times: cycle 0 only while it is the
// one cycle ended, as it begins wherever the recording began.
REAL ShortestRecordedCycle(const Instance* inst) {
  const USINT last = inst->CycleIndex < kLastCycle ? inst->CycleIndex : kLastCycle;
  REAL shortest = inst->ElapsedTime - CycleStart(inst, last);
  for (USINT j = last > 0 ? 1 : 0; j < last; ++j) {
    shortest = std::fmin(shortest, CycleDuration(inst, j));
  }
  return shortest / inst->CycleTime;
}

// The standard deviation of the noise that the reversals from one sample to the next show; 0 where
// they show none.
LREAL SampleNoiseOfRecording(const Instance* inst) {
  if (!ReversalsOfNoise(inst->Reversals, inst->Samples)) {
    return 0.0;
  }
  return inst->ReversalSum / inst->Reversals / kReversalPerDeviation;
}

// The standard deviation of the noise the recording shows, correlated noise included, from
// `sample`, the noise from sample to sample; 0 where that is 0.
LREAL NoiseOfRecording(const Instance* inst, LREAL sample) {
  if (sample == 0.0) {
    return 0.0;
  }
  // In REAL, as the sums are: the lags' work stays cheap on a target without a double unit.
  REAL correlated = 0.0F;
  const REAL shortest = ShortestRecordedCycle(inst);
  REAL lag = 2.0F;
  for (USINT i = 0; i < kNoiseLags && kMinLagsPerCycle * lag <= shortest; ++i, lag = 2.0F * lag) {
    const UDINT reversals = inst->LagReversals[i];
    if (ReversalsOfNoise(reversals, inst->LagSamples[i])) {
      const REAL reversal = inst->LagReversalSums[i] / static_cast<REAL>(reversals);
      correlated = std::fmax(correlated, reversal / kSmallerReversalPerDeviation);
    }
  }
  const bool seen = static_cast<LREAL>(correlated) > kCorrelatedOverSampleNoise * sample;
  return seen ? static_cast<LREAL>(correlated) : sample;
}

// ---- Outliers ---------------------------------------------------------------------------------

// Whether x jumps away from the last sample: by more than twice the band's width, four times the
// change before it and six standard deviations of the noise seen, once the recording has shown its
// noise. A smooth signal never does; a step does, and so does a spike.
bool JumpsAway(const Instance* inst, REAL x) {
  // In REAL, where the steady call stays cheap: a difference beyond REAL is infinite, and so a
  // jump, and two finite values never give NaN.
  const REAL jump = std::fabs(x - inst->PrevValue);
  const REAL before = std::fabs(inst->PrevValue - inst->ValueBefore);
  if (inst->Samples < kOutlierWarmUp || jump <= kOutlierJumpOverBand * inst->Hysteresis ||
      jump <= kOutlierJumpOverChange * before) {
    return false;
  }
  const LREAL recorded = NoiseOfRecording(inst, SampleNoiseOfRecording(inst));
  const LREAL noise = std::fmax(static_cast<LREAL>(inst->NoiseLevel), recorded);
  return static_cast<LREAL>(jump) > kOutlierJumpOverNoise * noise;
}

// Whether x, after a sample that jumped away, comes more than half way back: that sample was a
// spike, not a step.
bool ReturnsFromJump(const Instance* inst, REAL x) {
  const REAL back = std::fabs(x - inst->ValueBefore);
  const REAL jump = std::fabs(inst->PrevValue - inst->ValueBefore);
  return back < kOutlierReturn * jump;
}

// Keeps what a sample that jumps away may change, so that it can be undone at the next sample.
void NoteJump(Instance* inst, REAL x, USINT k) {
  inst->OutlierCandidate = JumpsAway(inst, x);
  if (inst->OutlierCandidate) {
    inst->CandidateCycle = k;
    inst->CandidateMax = inst->Maxima[k];
    inst->CandidateMaxTime = inst->MaxTimes[k];
    inst->CandidateMin = inst->Minima[k];
    inst->CandidateMinTime = inst->MinTimes[k];
    inst->CandidateOut = inst->Out;
  }
}

// The last sample was an outlier: it sets no extreme, ends no cycle and switches no relay level
// (the process had the switched level for one cycle, and the mean output keeps it).
void TakeOutOutlier(Instance* inst) {
  const USINT k = inst->CandidateCycle;
  if (inst->CycleIndex != k && inst->CycleIndex == kLastCycle) {
    inst->OutSum = 0.0F;
    inst->SumTime = 0.0;
  }
  if (inst->CycleIndex != k) {
    inst->CycleIndex = k;
    SetCycleDeadline(inst, k);
  }
  inst->Maxima[k] = inst->CandidateMax;
  inst->MaxTimes[k] = inst->CandidateMaxTime;
  inst->Minima[k] = inst->CandidateMin;
  inst->MinTimes[k] = inst->CandidateMinTime;
  inst->Out = inst->CandidateOut;
  inst->PrevValue = inst->ValueBefore;
  if (inst->Outliers < std::numeric_limits<UDINT>::max()) {
    inst->Outliers = inst->Outliers + 1U;
  }
  inst->OutlierCandidate = false;
}

// ---- Cycles -----------------------------------------------------------------------------------

bool WithinRatio(REAL a, REAL b, REAL ratio) { return std::fmax(a, b) <= ratio * std::fmin(a, b); }

REAL CycleSwing(const Instance* inst, USINT j) { return inst->Maxima[j] - inst->Minima[j]; }

// Whether cycle k, just ended, lasted and swung like the evaluated cycles before it.
bool CycleIsAlike(const Instance* inst, USINT k) {
  const REAL duration = CycleDuration(inst, k);
  const REAL swing = CycleSwing(inst, k);
  for (USINT j = 1; j < k; ++j) {
    if (!WithinRatio(duration, CycleDuration(inst, j), kMaxCycleDurationRatio) ||
        !WithinRatio(swing, CycleSwing(inst, j), kMaxCycleSwingRatio)) {
      return false;
    }
  }
  return true;
}

// The evaluated cycle up to k that is both less than half as long and less than half as wide as
// another, or 0: a disturbance that crossed the band made it.
USINT CycleOfDisturbance(const Instance* inst, USINT k) {
  for (USINT j = 1; j <= k; ++j) {
    for (USINT other = 1; other <= k; ++other) {
      if (kChatterRatio * CycleDuration(inst, j) < CycleDuration(inst, other) &&
          kChatterRatio * CycleSwing(inst, j) < CycleSwing(inst, other)) {
        return j;
      }
    }
  }
  return 0;
}

// Whether the run has seen noise or outliers: then every cycle must be like the ones before it. A
// noise-free oscillation may still settle in its first cycles and is taken as it comes.
bool Disturbed(const Instance* inst) { return inst->NoiseLevel > 0.0F || inst->Outliers > 0U; }

// Widens the band to `band`, unless the run has widened it as often as allowed or the band would
// leave REAL: then the run ends without results.
bool WidenBand(Instance* inst, LREAL band) {
  if (inst->BandWidenings >= kMaxRestarts || band > std::numeric_limits<REAL>::max()) {
    KorvanOscillationTuning_NoiseOscillation(inst);
    return false;
  }
  inst->Hysteresis = static_cast<REAL>(band);
  inst->BandWidenings = static_cast<USINT>(inst->BandWidenings + 1U);
  // The cycles of the narrower band say nothing of how long the wider band's will last.
  inst->LongestCycle = 0.0F;
  return true;
}

// At the end of cycle k. A cycle in which the measurement was missing too long ends the run. A band
// that the noise can cross is widened; cycles that differ because a disturbance crossed the band
// widen it too; other cycles that last or swing otherwise than the evaluated ones before them (what
// is left of a transient, a switch on noise, an outlier) begin the recording again. A run that
// would need more of either than allowed, or a band beyond REAL, ends without results. Returns
// whether the cycle counts.
bool CycleCounts(Instance* inst, USINT k) {
  const REAL duration = inst->ElapsedTime - CycleStart(inst, k);
  if (inst->LongestMissing * kMissingPerCycle > duration) {
    EndWithoutResults(inst, kErrMeasurementMissing);
    return false;
  }
  inst->LongestMissing = 0.0F;
  const LREAL sampleNoise = SampleNoiseOfRecording(inst);
  const LREAL noise = NoiseOfRecording(inst, sampleNoise);
  constexpr LREAL kLargest = std::numeric_limits<REAL>::max();
  if (noise > 0.0) {
    const REAL level = static_cast<REAL>(noise < kLargest ? noise : kLargest);
    inst->NoiseLevel = inst->BandForDisturbance ? std::fmax(inst->NoiseLevel, level) : level;
  }
  // The band follows the noise from sample to sample: noise correlated over many samples moves x
  // little while the oscillation crosses the band, and a band widened for it would bias the result.
  if (inst->NoiseLevel > 0.0F && inst->Hysteresis < kNoiseBandShare * sampleNoise) {
    if (!WidenBand(inst, kWidenedBandShare * sampleNoise)) {
      return false;
    }
  } else if (k >= 2 &&
             (CycleOfDisturbance(inst, k) != 0 || (Disturbed(inst) && !CycleIsAlike(inst, k)))) {
    // Noise the reversals showed explains cycles of their own; where they showed none, or the band
    // was widened for such cycles already, a disturbance made them.
    const USINT j = CycleOfDisturbance(inst, k);
    if (j != 0 && (inst->NoiseLevel == 0.0F || inst->BandForDisturbance)) {
      const REAL sp = Normalised(inst, inst->SetValueUsed);
      const REAL excursion = std::fmin(inst->Maxima[j] - sp, sp - inst->Minima[j]);
      const REAL level = kDisturbanceExcursionShare * excursion;
      inst->NoiseLevel = std::fmax(inst->NoiseLevel, level);
      inst->BandForDisturbance = true;
      const LREAL band = std::fmax(kDisturbanceBandGrowth * static_cast<LREAL>(inst->Hysteresis),
                                   kWidenedBandShare * static_cast<LREAL>(level));
      if (!WidenBand(inst, band)) {
        return false;
      }
    } else if (inst->CycleRestarts >= kMaxRestarts) {
      KorvanOscillationTuning_NoiseOscillation(inst);
      return false;
    } else {
      inst->CycleRestarts = static_cast<USINT>(inst->CycleRestarts + 1U);
    }
  } else {
    return true;
  }
  BeginRecording(inst);
  return false;
}

// ---- States -----------------------------------------------------------------------------------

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
  inst->LongestCycle = 0.0F;
  BeginRecording(inst);
  inst->PrevValue = Normalised(inst, inst->ActValue);
  inst->ValueBefore = inst->PrevValue;
  inst->ChangeDirection = 0;
  for (USINT i = 0; i < kNoiseLags; ++i) {
    inst->LagValues[i] = inst->PrevValue;
    inst->LagChanges[i] = 0.0F;
  }
  inst->NoiseLevel = 0.0F;
  inst->BandWidenings = 0;
  inst->CycleRestarts = 0;
  inst->BandForDisturbance = false;
  inst->Outliers = 0;
  inst->MissingTime = 0.0F;
  inst->SwitchTime = 0.0F;
  for (USINT j = 0; j < kDepartures; ++j) {
    inst->DepartureTimes[j] = 0.0F;
  }
  inst->Departures = 0;
  inst->NextDeparture = inst->Hysteresis;
  const bool below = inst->ActValue <= inst->SetValueUsed;
  if (inst->Direction > 0) {
    inst->Out = below ? inst->MaxOutUsed : inst->MinOutUsed;
  } else {
    inst->Out = below ? inst->MinOutUsed : inst->MaxOutUsed;
  }
  inst->TuningState = kStateOscillation;
}

// What a Start edge needs to begin a run: a finite ActValue and SetValue. An edge that meets a
// missing one waits for the next call that has both.
bool StartSampleFinite(const Instance* inst) { return AllFinite(inst->ActValue, inst->SetValue); }

// While Start is held after a finished run nothing happens: Out and TuningDone keep their values.
void KorvanOscillationTuning_StateReady(Instance* inst) {
  if (inst->Start && !inst->StartOld && StartSampleFinite(inst)) {
    StartRun(inst);
  }
  if (!inst->Start) {
    inst->TuningDone = false;
    inst->Out = inst->MinOutUsed;
  }
}

// An extreme of the cycle that x reaches while the relay holds `level`, which drives x back: the
// time since the relay switched to it is how long x went on before it turned. A run with outliers
// is never judged by it, as a relay level an outlier switched is restored without its time.
void NoteTurn(Instance* inst, REAL level) {
  if (inst->Out == LimitToOutputRange(inst, level)) {
    inst->TurnDelay = std::fmax(inst->TurnDelay, inst->ElapsedTime - inst->SwitchTime);
  }
}

// The first times x moves away from where the run started by 1, 2, 4 ... 2048 times the band the
// run started with: when the process answered its first relay level. The distance is the same in
// ActValue.
void TrackDeparture(Instance* inst) {
  const REAL distance = std::fabs(inst->ActValue - inst->StartActValue);
  while (inst->Departures < kDepartures && distance > inst->NextDeparture) {
    inst->DepartureTimes[inst->Departures] = inst->ElapsedTime;
    inst->Departures = static_cast<USINT>(inst->Departures + 1U);
    inst->NextDeparture = 2.0F * inst->NextDeparture;
  }
}

// The part of a step of state 2 that takes the sample x: the extremes, the noise, the cycle's end
// and the relay. Returns whether the run goes on in state 2 or 3.
bool TakeSample(Instance* inst, REAL x) {
  if (inst->MissingTime > 0.0F) {
    inst->LongestMissing = std::fmax(inst->LongestMissing, inst->MissingTime);
    inst->MissingTime = 0.0F;
  }
  if (inst->OutlierCandidate && ReturnsFromJump(inst, x)) {
    TakeOutOutlier(inst);
  }
  // A start keeps the index within the four cycles; the bound keeps a record that was not
  // zero-filled inside its arrays too.
  const USINT k = inst->CycleIndex < kLastCycle ? inst->CycleIndex : kLastCycle;
  const REAL sp = Normalised(inst, inst->SetValueUsed);
  const REAL h = inst->Hysteresis;
  NoteJump(inst, x, k);

  if (x > inst->Maxima[k]) {
    inst->Maxima[k] = x;
    inst->MaxTimes[k] = inst->ElapsedTime;
    NoteTurn(inst, inst->RelayLow);
  }
  if (x < inst->Minima[k]) {
    inst->Minima[k] = x;
    inst->MinTimes[k] = inst->ElapsedTime;
    NoteTurn(inst, inst->RelayHigh);
  }

  TrackNoise(inst, x);
  TrackDeparture(inst);

  // A cycle runs from one downward crossing of the lower band to the next, with an excursion
  // above the upper band in between.
  const LREAL cycleEnd = static_cast<LREAL>(sp) - kCycleEndBand * h;
  bool lastCycleDone = false;
  if (inst->Maxima[k] > sp + h && inst->Minima[k] < cycleEnd && x < cycleEnd) {
    inst->CycleEnds[k] = inst->ElapsedTime;
    if (!CycleCounts(inst, k)) {
      // The recording begins again while the relay goes on, or the run was refused.
      if (inst->TuningState != kStateOscillation) {
        return false;
      }
    } else if (k == kLastCycle) {
      inst->TuningState = kStateCheckOscillationParameter;
      lastCycleDone = true;
    } else {
      const USINT next = static_cast<USINT>(k + 1U);
      inst->CycleIndex = next;
      SetCycleDeadline(inst, next);
      inst->Minima[next] = static_cast<REAL>(static_cast<LREAL>(sp) - kNewCycleBand * h);
      inst->Maxima[next] = static_cast<REAL>(static_cast<LREAL>(sp) + kNewCycleBand * h);
    }
  }

  inst->NormError = (inst->SetValueUsed - inst->ActValue) * static_cast<REAL>(inst->Direction);
  if (!lastCycleDone) {
    const REAL band = inst->Hysteresis;
    const REAL before = inst->Out;
    if (inst->NormError > band) {
      inst->Out = LimitToOutputRange(inst, inst->RelayHigh);
    } else if (inst->NormError < -band) {
      inst->Out = LimitToOutputRange(inst, inst->RelayLow);
    }
    if (inst->Out != before) {
      inst->SwitchTime = inst->ElapsedTime;
    }
  }
  return true;
}

// Whether the measurement, missing now, has been missing for so long that the run ends: for more
// than a sixteenth of the first run's longest cycle, or for more than ten cycle times and longer
// than the run had it before.
bool MissingTooLong(const Instance* inst) {
  const REAL missing = inst->MissingTime;
  if (inst->LongestCycle > 0.0F) {
    return missing * kMissingPerCycle > inst->LongestCycle;
  }
  return missing > kMinSamplesPerPeriod * inst->CycleTime && missing > inst->ElapsedTime - missing;
}

// A step of the relay oscillation. A missing measurement leaves the relay where it is and counts
// the cycle's time.
void KorvanOscillationTuning_StateOscillation(Instance* inst) {
  if (std::isfinite(inst->ActValue)) {
    if (!TakeSample(inst, Normalised(inst, inst->ActValue))) {
      return;
    }
  } else {
    inst->MissingTime = inst->MissingTime + inst->CycleTime;
    if (MissingTooLong(inst)) {
      EndWithoutResults(inst, kErrMeasurementMissing);
      return;
    }
  }

  // The mean output is taken over the last recorded cycle only, and for the centre of a repeated
  // run over all the cycles evaluated. Output levels near the REAL range at a long cycle can take
  // the sum beyond it: it then stops, and the mean is that of the samples summed.
  if (inst->CycleIndex == kLastCycle) {
    const REAL sum = inst->OutSum + inst->Out * inst->CycleTime;
    if (std::isfinite(sum)) {
      inst->SumTime = inst->SumTime + inst->CycleTime;
      inst->OutSum = sum;
      inst->MeanOut = static_cast<REAL>(inst->OutSum / inst->SumTime);
    }
  }
  if (inst->CycleIndex > 0) {
    const REAL sum = inst->EvaluatedOutSum + inst->Out * inst->CycleTime;
    if (std::isfinite(sum)) {
      inst->EvaluatedOutSum = sum;
    }
  }

  if (inst->TuningState == kStateOscillation && inst->ElapsedTime > inst->CycleDeadline) {
    EndWithoutResults(inst, inst->MissingTime > 0.0F ? kErrMeasurementMissing : kErrRunTimeBound);
    return;
  }
  if (!inst->Start) {
    KorvanOscillationTuning_TuningAborted(inst);
  }
}

// Means over the evaluated cycles j = 3, 2, 1. Extremes near the REAL range can take the sums
// beyond it: the means are then formed in LREAL, where they always fit.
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
  if (!AllFinite(inst->MeanAmplitude, inst->MeanCenter, inst->MeanMin, inst->MeanMax)) {
    LREAL wide[4] = {};
    for (USINT j = kLastCycle; j >= 1; --j) {
      const LREAL high = inst->Maxima[j];
      const LREAL low = inst->Minima[j];
      wide[0] = wide[0] + (high - low) / 2.0;
      wide[1] = wide[1] + (high + low) / 2.0;
      wide[2] = wide[2] + low;
      wide[3] = wide[3] + high;
    }
    inst->MeanAmplitude = static_cast<REAL>(wide[0] / kEvaluatedCycles);
    inst->MeanCenter = static_cast<REAL>(wide[1] / kEvaluatedCycles);
    inst->MeanMin = static_cast<REAL>(wide[2] / kEvaluatedCycles);
    inst->MeanMax = static_cast<REAL>(wide[3] / kEvaluatedCycles);
  }
  if (inst->MeanAmplitude != 0.0F) {
    inst->AmplitudeRatio = ((inst->RelayHigh - inst->RelayLow) / 2.0F) / inst->MeanAmplitude;
    inst->CriticalGain =
        static_cast<REAL>((inst->AmplitudeRatio * kDescribingFunctionNumerator) * kInversePi);
  } else {
    inst->AmplitudeRatio = 0.0F;
    inst->CriticalGain = 0.0F;
  }
}

// Symmetry: 1 when the oscillation is centred on the set point. Differences of extremes near the
// REAL range are formed in LREAL; an oscillation without extent has no symmetry (0).
REAL Symmetry(const Instance* inst, REAL sp) {
  REAL symmetry;
  if (sp >= inst->MeanCenter) {
    symmetry = (inst->MeanMax - sp) / (inst->MeanMax - inst->MeanCenter);
  } else {
    symmetry = (sp - inst->MeanMin) / (inst->MeanCenter - inst->MeanMin);
  }
  if (std::isfinite(symmetry)) {
    return symmetry;
  }
  const LREAL center = inst->MeanCenter;
  const LREAL wide = sp >= inst->MeanCenter
                         ? (inst->MeanMax - static_cast<LREAL>(sp)) / (inst->MeanMax - center)
                         : (static_cast<LREAL>(sp) - inst->MeanMin) / (center - inst->MeanMin);
  return std::isfinite(wide) ? static_cast<REAL>(wide) : 0.0F;
}

// Accepts the run, or repeats it once with a relay centred on the mean output of the last cycle,
// kept near the mean output of all the cycles evaluated. ElapsedTime runs on, and Out keeps its
// value until the relay switches.
void KorvanOscillationTuning_CheckQuality(Instance* inst) {
  if (static_cast<LREAL>(inst->QualityFactor) > kRepeatBelowQuality || inst->Attempt > 1) {
    inst->TuningState = kStateCalculatePidParameters;
    return;
  }
  REAL centre = inst->MeanOut;
  // The sum runs from the sample that ended cycle 0 to the one that ended cycle 3.
  const REAL summed = inst->CycleEnds[kLastCycle] - inst->CycleEnds[0] + inst->CycleTime;
  const REAL evaluated = inst->EvaluatedOutSum / summed;
  if (std::isfinite(evaluated)) {
    const REAL reach = kCentreShare * inst->RelayAmplitude;
    centre = LimitTo(centre, evaluated - reach, evaluated + reach);
  }
  // The repeated run's cycles are timed against the first run's.
  for (USINT j = 1; j <= kLastCycle; ++j) {
    inst->LongestCycle = std::fmax(inst->LongestCycle, CycleDuration(inst, j));
  }
  const REAL headroom = inst->MaxOutUsed - centre;
  const REAL footroom = centre - inst->MinOutUsed;
  const REAL d = headroom < footroom ? headroom : footroom;
  inst->RelayAmplitude = d;
  inst->RelayHigh = LimitToOutputRange(inst, centre + d);
  inst->RelayLow = LimitToOutputRange(inst, centre - d);
  BeginRecording(inst);
  inst->Attempt = static_cast<USINT>(inst->Attempt + 1U);
  inst->TuningState = kStateOscillation;
}

// Once the run has seen noise or a disturbance, an oscillation that is small against it, or
// against a band that was widened, is taken as made by it. Without either nothing is.
bool MadeByNoise(const Instance* inst) {
  const REAL noise = inst->NoiseLevel;
  if (noise == 0.0F) {
    return false;
  }
  const REAL amplitude = inst->MeanAmplitude;
  return amplitude < kMinAmplitudeOverNoise * noise ||
         (inst->BandWidenings > 0 && amplitude < kMinAmplitudeOverBand * inst->Hysteresis);
}

// Whether the evaluated cycles last the same whole number of cycle times: an oscillation the
// relay and the process make is locked to the task that samples it, a disturbance of its own
// frequency (mains hum) drifts against it, unless its period is close to a whole number of cycles.
bool LockedToTheTask(const Instance* inst) {
  const REAL first = std::nearbyint(CycleDuration(inst, 1) / inst->CycleTime);
  for (USINT j = 2; j <= kLastCycle; ++j) {
    if (std::nearbyint(CycleDuration(inst, j) / inst->CycleTime) != first) {
      return false;
    }
  }
  return true;
}

// Whether the run saw neither noise nor outliers nor cycles that a disturbance made.
bool SawNoDisturbance(const Instance* inst) {
  return !Disturbed(inst) && !inst->BandForDisturbance;
}

// Whether the oscillation, in a run that saw noise, outliers or a disturbance, is faster than the
// process's dead time allows: its half period is shorter than the time the process took to answer
// the run's start.
bool FasterModeOfNoise(const Instance* inst) {
  if (SawNoDisturbance(inst)) {
    return false;
  }
  const REAL floor = kDepartureOverNoise * inst->NoiseLevel;
  // The distance of the first departure, the start band, halved back from the next one's.
  REAL distance = inst->NextDeparture;
  for (USINT j = 0; j < inst->Departures; ++j) {
    distance = 0.5F * distance;
  }
  for (USINT j = 0; j < inst->Departures && distance <= inst->MeanAmplitude; ++j) {
    if (distance > floor) {
      const REAL halfPeriod = 0.5F * inst->CriticalPeriod;
      return inst->DepartureTimes[j] > kMaxDepartureOverHalfPeriod * halfPeriod;
    }
    distance = 2.0F * distance;
  }
  return false;
}

void KorvanOscillationTuning_StateCheckOscillationParameter(Instance* inst) {
  // The sample that ended the last cycle may have been an outlier: then the cycle goes on.
  if (inst->OutlierCandidate && std::isfinite(inst->ActValue) &&
      ReturnsFromJump(inst, Normalised(inst, inst->ActValue))) {
    inst->TuningState = kStateOscillation;
    KorvanOscillationTuning_StateOscillation(inst);
    return;
  }
  KorvanOscillationTuning_CalcAverageAmpMinMax(inst);
  const REAL sp = Normalised(inst, inst->SetValueUsed);
  inst->QualityFactor = Symmetry(inst, sp);
  const REAL sampling = (inst->CriticalPeriod / inst->CycleTime) / kSamplesForFullQuality;
  const REAL samplingFactor = sampling < 1.0F ? sampling : 1.0F;
  inst->QualityFactor = inst->QualityFactor * samplingFactor;
  // The figures that judge the evaluated cycles, before a repeat begins the recording again.
  const bool taskOwn = SawNoDisturbance(inst) && inst->TurnDelay <= inst->CycleTime;
  const bool locked = SawNoDisturbance(inst) && LockedToTheTask(inst);
  KorvanOscillationTuning_CheckQuality(inst);
  const bool accepted = inst->TuningState == kStateCalculatePidParameters;
  if (MadeByNoise(inst) || FasterModeOfNoise(inst)) {
    KorvanOscillationTuning_NoiseOscillation(inst);
  } else if (inst->CriticalPeriod < inst->CycleTime * kMinSamplesPerPeriod) {
    if (locked) {
      KorvanOscillationTuning_SamplingInvalid(inst);
    } else {
      EndWithoutResults(inst, kErrOscillationFromDisturbance);
    }
  } else if (static_cast<LREAL>(samplingFactor) < kMinQuality) {
    EndWithoutResults(inst, taskOwn ? kErrOscillationTooFast : kErrOscillationFromDisturbance);
  } else if (accepted && static_cast<LREAL>(inst->QualityFactor) < kMinQuality) {
    EndWithoutResults(inst, kErrOscillationFromDisturbance);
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

struct OscillationTuning {
  using Instance = KorvanOscillationTuningInstance;

  // The limits are the relay's levels and are put out, so they must be finite numbers; so must the
  // set point the oscillation is centred on.
  static CodePair CheckUpdateParameters(const Instance* inst) {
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
  static void UpdateParameters(Instance* inst) {
    inst->SetValueUsed = inst->SetValue;
    inst->MinOutUsed = inst->MinOut;
    inst->MaxOutUsed = inst->MaxOut;
    inst->Direction = inst->Invert ? -1 : 1;
    inst->TuningState = kStateReady;
    inst->StartOld = false;
    inst->TuningDone = false;
    inst->TuningActive = false;
  }

  // A missing measurement runs the step, which counts the cycle's time and uses no value.
  static constexpr BadSample kOnBadSample = BadSample::Substitute;

  // ActValue in every call, SetValue on the Start edge that begins a run; none once Start is FALSE.
  static Sample SampleOf(const Instance* inst) {
    const bool start = inst->Start && !inst->StartOld;
    return TunerSample(inst, SampleOfValues(inst->ActValue, start ? inst->SetValue : 0.0F));
  }

  // Every call counts its cycle time, whether or not its measurement is finite: the process runs
  // on.
  static void CyclicCode(Instance* inst) {
    inst->ElapsedTime = inst->ElapsedTime + inst->CycleTime;
    const bool running =
        inst->TuningState >= kStateOscillation && inst->TuningState <= kStateCalculatePidParameters;
    if (AbortsWithoutSample(inst, std::isfinite(inst->ActValue), running)) {
      KorvanOscillationTuning_TuningAborted(inst);
      return;
    }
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

  // Start is stored as every call's, except a Start edge that met a missing measurement in Ready:
  // it starts the run in the next call that has one.
  static void StoreMemories(Instance* inst) {
    if (inst->Start && !inst->StartOld && inst->TuningState == kStateReady &&
        !StartSampleFinite(inst)) {
      return;
    }
    StoreStartMemory(inst);
  }

  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanOscillationTuning(KorvanOscillationTuningInstance* inst) {
  korvan::RunVariantA<korvan::blocks::OscillationTuning>(inst);
}
