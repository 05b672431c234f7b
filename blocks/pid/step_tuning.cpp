// KorvanStepTuning: step-response autotuner for self-regulating processes. A run watches the
// process at rest for a settling window and fits a line to it (rest level, drift, noise), then
// applies a step to Out and integrates the response until it has left the noise of the rest and
// the sum time constant T-sum has settled, and gives PID parameters by the T-sum rule with a
// quality figure. Its clock counts every cycle, measured or not; spikes are taken out; and the
// whole response, kept in a coarse record, must be one that lags and dead time can give, or the
// run ends with a code that says what it saw. Arithmetic in REAL unless a line says LREAL.
#include "dsys/arithmetic.hpp"

#include <cmath>
#include <cstddef>

#include "blocks/pid/step_identification.hpp"
#include "blocks/pid/tuning.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan::blocks {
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
// A residual below this share of the level is the rounding of REAL values, not noise.
constexpr REAL kRoundingShare = 1.0F / 65536.0F;
// An isolated outlier lies beyond both neighbours by more than eight times the rest's mean
// difference between samples (white or uniform noise at most three to four times), and in the
// step by more than 2 % of the response.
constexpr REAL kOutlierSpreads = 8.0F;
constexpr REAL kOutlierShare = 0.02F;
// At an end the response lies within a quarter of its size of its mean over the last complete
// stretch of the record: far looser than any settled response needs, far tighter than one on its
// way or on its way back.
constexpr REAL kSettledShare = 0.25F;
// A response that has come back towards the rest by more than 0.5 % of its size since the last
// stretch (beyond the noise of the stretch's mean) is on its way back.
constexpr REAL kBackShare = 0.005F;
// A response that went the other way first by more than the noise band and 5 % of its size is an
// inverse one (a small undershoot does the T-sum rule no harm).
constexpr REAL kInverseShare = 0.05F;
constexpr REAL kInverseNoiseBands = 2.0F;
// A turn back of the record's increments beyond 1 % of the response and twice the noise of a
// stretch's mean is a disturbance, and so is a second rise beyond 1 % and four times that noise.
constexpr REAL kShapeShare = 0.01F;
constexpr REAL kShapeNoiseBands = 2.0F;
constexpr REAL kValleyNoiseBands = 4.0F;
// The stretches before the one in progress that a noisy rest's response is the mean over.
constexpr UDINT kRecentStretches = 2;
// The stretches over which a turn back is still going on.
constexpr UDINT kRecentTurnStretches = 4;
// White noise has a largest residual of about 2.65 times its mean difference between samples.
constexpr REAL kWhiteNoiseRatio = 2.65F;
// The ratio of one increment to the one before may grow by at most 40 % from one stretch to the
// next (noise makes it wander by up to a third), where all three increments exceed 2 % of the
// response and four times the noise of a stretch's mean.
constexpr REAL kRatioGrowth = 1.4F;
constexpr REAL kRatioFloorShare = 0.02F;
constexpr REAL kRatioFloorNoiseBands = 4.0F;
// A stretch without a measurement longer than a tenth of T-sum could have hidden a tenth of the
// rise; the area that the last value fills in for it would be off by too much.
constexpr REAL kGapSumTimeShare = 0.1F;
// Quality: the time-limit factor lies in [0.7, 1]; the drift penalty is at most 0.4 and the
// noise penalty at most 0.1; the figure reported lies in [25, 100] %.
constexpr REAL kMinTimeFactor = 0.7F;
constexpr REAL kMaxDriftPenalty = 0.4F;
constexpr REAL kMaxNoisePenalty = 0.1F;
constexpr REAL kMinQualityFactor = 0.25F;
constexpr REAL kPercent = 100.0F;
constexpr REAL kMinQuality = 25.0F;

REAL WindowQuotient(REAL settlingTime, REAL cycleTime) { return settlingTime / cycleTime; }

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

// A run that ends without results for a reason of the process or the measurement.
void KorvanStepTuning_TuningInvalid(Instance* inst, DINT code) {
  EndRunWithoutResults(inst);
  SetError(inst, code);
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
  static_assert(offsetof(Instance, DriftRate) < offsetof(Instance, OlderActValue) &&
                    offsetof(Instance, NoisyRest) + sizeof(BOOL) <= offsetof(Instance, Enable),
                "the run's measures are the last internal fields");
  static_assert(sizeof(inst->StepRecord) == kRecordStretches * sizeof(REAL));
  ZeroSpan(&inst->OlderActValue, &inst->Enable);
  inst->TuningState = kStateSettling;
}

// The rest window's line and the step's response, with what a measurement may lack. A cycle whose
// measurement is missing (not finite, or too large) still counts: the window's sample numbers and
// the step's time are real time. It adds nothing to the line or the noise, whose sums are over
// measured samples only; the step's area and record take the last measured value for it, which
// a gap short against T-sum (the rule at the end) leaves accurate.
//
// A measured sample is judged once the next one has come: one that lies beyond both of its
// neighbours by far more than the rest's noise (and, in the step, a share of the response) is an
// isolated outlier, a spike, and is taken back out of the noise, the line's sums, the area and
// the record, replaced by its nearer neighbour. The last sample of the window is judged by the
// first of the step, and the sample that ends the step by the one the results are taken from.

bool Measured(const Instance* inst) { return MeasurementUsable(inst->ActValue); }

REAL Larger(REAL a, REAL b) { return a > b ? a : b; }

// The mean difference between consecutive measured samples of the rest: the scale of its noise
// that one spike hardly moves.
REAL RestSpread(const Instance* inst) {
  return inst->SpreadPairs > 0U ? inst->SpreadSum / static_cast<REAL>(inst->SpreadPairs) : 0.0F;
}

// What an outlier between the neighbours a and c must exceed: many times the rest's spread, the
// rounding of the values, and in the step a share of the response, so that no smooth response
// ever has one.
REAL OutlierThreshold(const Instance* inst, REAL a, REAL c) {
  REAL threshold =
      kOutlierSpreads * RestSpread(inst) + kRoundingShare * Larger(std::fabs(a), std::fabs(c));
  if (inst->TuningState >= kStateStep) {
    threshold += kOutlierShare *
                 Larger(std::fabs(a - inst->SettledValue), std::fabs(c - inst->SettledValue));
  }
  return threshold;
}

// Takes the pending sample b, an outlier between a and c, back out of what it went into, and
// returns the value that stands for it.
REAL TakeOutOutlier(Instance* inst, REAL a, REAL b, REAL c) {
  inst->Outliers = inst->Outliers + 1U;
  const REAL replacement = b > a ? Larger(a, c) : (a < c ? a : c);
  if (inst->PendingRegressor > 0.0F) {
    // A rest sample: its residual, its place in the sums and its differences.
    inst->MaxResidual = inst->PrevMaxResidual;
    AddToLineSums(inst->LineSums, inst->PendingRegressor, b - inst->LineOrigin, false);
    if (inst->SpreadPairs > 0U) {
      inst->SpreadSum = inst->SpreadSum - std::fabs(b - a);
      inst->SpreadPairs = inst->SpreadPairs - 1U;
    }
  } else {
    // A step sample, for its own cycle and the missing ones that held it. The record is corrected
    // in the stretch of its last cycle.
    const REAL cycles = static_cast<REAL>(inst->MissingSamples) + 1.0F;
    const REAL change = (replacement - b) * cycles;
    inst->ResponseArea = inst->ResponseArea + change * inst->CycleTime;
    inst->StepRecord[(inst->RecordCycles - 1U) / inst->RecordSpacing] += change;
  }
  return replacement;
}

// Judges the pending sample (PrevActValue) by this call's measurement; TRUE if it was an outlier.
bool JudgePending(Instance* inst) {
  if (inst->MeasuredSamples == 0U) {
    return false;
  }
  const REAL a = inst->OlderActValue;
  const REAL b = inst->PrevActValue;
  const REAL c = inst->ActValue;
  const bool outlier =
      inst->MeasuredSamples >= 2U && IsolatedOutlier(a, b, c, OutlierThreshold(inst, a, c));
  const REAL judged = outlier ? TakeOutOutlier(inst, a, b, c) : b;
  if (inst->PendingRegressor == 0.0F) {
    const REAL response = judged - inst->SettledValue;
    inst->ResponseMax = Larger(inst->ResponseMax, response);
    inst->ResponseMin = response < inst->ResponseMin ? response : inst->ResponseMin;
  }
  inst->OlderActValue = outlier ? a : b;
  return outlier;
}

// A run whose measurement has been missing for longer than half the rest window at a stretch
// has too little to go on.
bool MissingTooLong(const Instance* inst) {
  return inst->MissingSamples > static_cast<UDINT>(inst->WindowSamples / 2U);
}

// The least-squares line replaces the recursive one at a rest with noise: the recursive fit in
// REAL keeps only one direction of its covariance after the first sample and follows the noise.
// Without noise both give the same line, and the recursive one is kept.
void TakeRestLine(Instance* inst) {
  LREAL slope = 0.0;
  LREAL intercept = 0.0;
  if (inst->NoisyRest && LineOfSums(inst->LineSums, &slope, &intercept)) {
    inst->LineParameters[0] = static_cast<REAL>(slope);
    inst->LineParameters[1] = static_cast<REAL>(intercept + inst->LineOrigin);
    inst->DriftRate = inst->LineParameters[0] / inst->CycleTime;
  }
}

// The line is fitted against the sample number; the noise is measured only in the second half
// of the window, after the fit has converged.
void KorvanStepTuning_Settling(Instance* inst) {
  const UINT k = static_cast<UINT>(inst->SettlingSamples + 1U);
  inst->SettlingSamples = k;
  const UINT n = inst->WindowSamples;
  if (Measured(inst)) {
    JudgePending(inst);
    if (inst->MeasuredSamples == 0U) {
      inst->Covariance[0] = kInitialCovariance;
      inst->Covariance[1] = 0.0F;
      inst->Covariance[2] = kInitialCovariance;
      // The line through the last two samples.
      inst->LineParameters[0] = inst->ActValue - inst->PrevActValue;
      inst->LineParameters[1] = inst->PrevActValue;
      inst->MaxResidual = 0.0F;
      inst->LineOrigin = inst->ActValue;
    } else {
      inst->SpreadSum = inst->SpreadSum + std::fabs(inst->ActValue - inst->OlderActValue);
      inst->SpreadPairs = inst->SpreadPairs + 1U;
    }
    RecLQIdentPoly(static_cast<REAL>(k), inst->ActValue, inst->LineParameters, inst->Covariance,
                   kNoForgetting, &inst->Residual);
    inst->DriftRate = inst->LineParameters[0] / inst->CycleTime;
    inst->PrevMaxResidual = inst->MaxResidual;
    if (k >= n / 2U && std::fabs(inst->Residual) > inst->MaxResidual) {
      inst->MaxResidual = std::fabs(inst->Residual);
    }
    AddToLineSums(inst->LineSums, static_cast<REAL>(k), inst->ActValue - inst->LineOrigin, true);
    inst->PendingRegressor = static_cast<REAL>(k);
    inst->MeasuredSamples = inst->MeasuredSamples + 1U;
    inst->MissingSamples = 0;
  } else {
    inst->MissingSamples = inst->MissingSamples + 1U;
  }
  if (MissingTooLong(inst)) {
    KorvanStepTuning_TuningInvalid(inst, kErrMeasurementMissing);
  } else if (k >= n) {
    const REAL rise = inst->LineParameters[0] * static_cast<REAL>(k);
    inst->NoisyRest =
        inst->Outliers > 0U ||
        inst->MaxResidual > kRoundingShare * std::fabs(rise + inst->LineParameters[1]);
    TakeRestLine(inst);
    // Drifting: fast, and over the window by more than the noise could make a line rise.
    const bool drifting =
        static_cast<LREAL>(std::fabs(inst->DriftRate)) >= kMaxRestDrift &&
        std::fabs(inst->LineParameters[0] * static_cast<REAL>(k)) > inst->MaxResidual;
    if (!drifting) {
      // The fitted line's value at the last sample of the window.
      inst->SettledValue = inst->LineParameters[0] * static_cast<REAL>(k) + inst->LineParameters[1];
      inst->ResponseArea = 0.0F;
      inst->RecordSpacing = 1;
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

// The response over the stretch in progress and the two before it, a sixteenth to an eighth of
// the step: at a noisy rest the response is judged by this mean, not by one sample, which noise
// would pick the end by.
REAL RecentResponse(const Instance* inst) {
  const UDINT spacing = inst->RecordSpacing;
  const UDINT full = inst->RecordCycles / spacing;
  const UDINT from = full > kRecentStretches ? full - kRecentStretches : 0U;
  REAL sum = 0.0F;
  for (UDINT j = from; j <= full && j < kRecordStretches; ++j) {
    sum += inst->StepRecord[j];
  }
  return sum / static_cast<REAL>(inst->RecordCycles - from * spacing);
}

// Until the response has left the noise band of the rest line, T-sum is formed from noise and
// meets the end rules by chance.
bool ResponseLeftTheNoise(const Instance* inst, REAL value) {
  const LREAL response =
      inst->NoisyRest
          ? std::fabs(static_cast<LREAL>(inst->Response))
          : std::fabs(static_cast<LREAL>(value) - static_cast<LREAL>(inst->SettledValue));
  return response > kNoiseBandResiduals * static_cast<LREAL>(inst->MaxResidual);
}

// How far noise can move the mean of a stretch of the record: the noise band over the root of
// the stretch's independent samples. Noise whose samples hang together (through a filter, say)
// has a larger ratio of largest residual to mean difference than white noise, and a stretch
// holds fewer independent samples by its square.
REAL StretchNoise(const Instance* inst) {
  const REAL spread = RestSpread(inst);
  const REAL ratio = spread > 0.0F ? inst->MaxResidual / (kWhiteNoiseRatio * spread) : 1.0F;
  const REAL correlated = ratio > 1.0F ? ratio * ratio : 1.0F;
  const REAL independent = static_cast<REAL>(inst->RecordSpacing) / correlated;
  return kShapeNoiseBands * inst->MaxResidual / std::sqrt(independent > 1.0F ? independent : 1.0F);
}

// How far the response has come back from the peak of the record's stretches towards the rest,
// beyond 1 % of its size and twice the noise of a stretch's mean (0 if not), and whether it may
// still be coming back: over the last four stretches by more than 0.5 % of its size, noise or
// not (a turn back is over only once the response has stopped coming back).
struct TurnBack {
  REAL amount;
  bool ongoing;
};

TurnBack TurnBackOf(const Instance* inst, REAL response) {
  const UDINT full = inst->RecordCycles / inst->RecordSpacing;
  const REAL spacing = static_cast<REAL>(inst->RecordSpacing);
  const REAL direction = response > 0.0F ? 1.0F : -1.0F;
  const REAL size = std::fabs(response);
  const REAL noise = StretchNoise(inst);
  REAL peak = direction * response;
  for (UDINT j = 0; j < full; ++j) {
    peak = Larger(peak, direction * inst->StepRecord[j] / spacing);
  }
  const REAL beyond = peak - direction * response - (kShapeShare * size + noise);
  const REAL lately =
      full > kRecentTurnStretches
          ? direction *
                (inst->StepRecord[full - 1U] - inst->StepRecord[full - 1U - kRecentTurnStretches]) /
                spacing
          : 0.0F;
  const bool ongoing = lately < -kBackShare * size;
  return {beyond > 0.0F ? beyond : 0.0F, ongoing};
}

// A response that has settled lies near its mean over the last complete stretch of the record;
// one that is still on its way does not. Nor does one on its way back towards the rest: the
// response of lags and dead time never turns back, an inverse response does after its first
// excursion, and one that is still coming back may yet cross to the other side.
bool ResponseSettled(const Instance* inst) {
  const UDINT full = inst->RecordCycles / inst->RecordSpacing;
  if (full == 0U) {
    return true;  // nothing to compare with yet
  }
  const REAL spacing = static_cast<REAL>(inst->RecordSpacing);
  const REAL last = inst->StepRecord[full - 1U] / spacing;
  const REAL response = inst->Response;
  const REAL size = std::fabs(response);
  const REAL direction = response > 0.0F ? 1.0F : -1.0F;
  if (std::fabs(response - last) > kSettledShare * size ||
      direction * (response - last) < -(kBackShare * size + StretchNoise(inst))) {
    return false;
  }
  const TurnBack back = TurnBackOf(inst, response);
  return !(back.amount > 0.0F && back.ongoing);
}

// The step response of lags and dead time is a sum of delayed exponential lags: its increments
// over equal stretches are log-concave, they rise to one peak and fall after it, each ratio of
// one to the one before no larger than the ratio before it, and never below zero. A load change
// or a process that was moving already breaks that: a second rise (a valley between two peaks),
// a fall that slows down, or a turn back. The tolerances are the noise of a stretch's mean and a
// share of the response; the ratios are judged only where the increments are well above both.
// Before the step has ended (`whole` FALSE) only a turn back is judged, and only one that is
// over: an inverse response may still be on its way back.
bool ResponseDisturbed(const Instance* inst, REAL response, bool whole) {
  const UDINT full = inst->RecordCycles / inst->RecordSpacing;
  if (full < 3U) {
    return false;
  }
  const REAL spacing = static_cast<REAL>(inst->RecordSpacing);
  const REAL size = std::fabs(response);
  const REAL direction = response > 0.0F ? 1.0F : -1.0F;
  // A turn back that is over: the response settled short of a peak it had reached.
  const TurnBack back = TurnBackOf(inst, response);
  if (back.amount > 0.0F && !back.ongoing) {
    return true;
  }
  if (!whole) {
    return false;
  }
  const UDINT count = full - 1U;
  REAL increments[kRecordStretches - 1U] = {};
  for (UDINT j = 0; j < count; ++j) {
    increments[j] = direction * (inst->StepRecord[j + 1U] - inst->StepRecord[j]) / spacing;
  }
  // A valley is the deepest of many differences of maxima: noise reaches deeper than in one.
  if (DeepestValley(increments, count) >
      kShapeShare * size + kValleyNoiseBands * StretchNoise(inst)) {
    return true;
  }
  const REAL floor = kRatioFloorShare * size + kRatioFloorNoiseBands * StretchNoise(inst);
  for (UDINT j = 2; j < count; ++j) {
    if (increments[j - 2U] > floor && increments[j - 1U] > floor && increments[j] > floor &&
        increments[j] * increments[j - 2U] >
            kRatioGrowth * increments[j - 1U] * increments[j - 1U]) {
      return true;
    }
  }
  return false;
}

// A response that went the other way first, or one that is not one step response, or 0.
DINT RefusedByTheShape(const Instance* inst, REAL response, bool whole) {
  const REAL opposite = response > 0.0F ? -inst->ResponseMin : inst->ResponseMax;
  if (opposite >
      Larger(kInverseNoiseBands * inst->MaxResidual, kInverseShare * std::fabs(response))) {
    return kErrInverseResponse;
  }
  return ResponseDisturbed(inst, response, whole) ? kErrResponseDisturbed : 0;
}

// One cycle of the step, measured or not. The value is the measured one, or the last measured
// one for a missing measurement, which decides nothing: the ends wait for a measurement, apart
// from the time limit and the rule on missing measurements.
void KorvanStepTuning_StepCycle(Instance* inst) {
  const bool measured = Measured(inst);
  inst->Out = inst->StepHeightUsed;
  inst->StepTime = inst->StepTime + inst->CycleTime;
  const REAL value = measured ? inst->ActValue : inst->PrevActValue;
  const REAL sumTime =
      Calc_T_sum(value, inst->SettledValue, inst->StepTime, inst->CycleTime, &inst->ResponseArea);
  // The area runs on over a missing measurement, but T-sum is not judged on the held sample:
  // on a noisy rest it is judged on the mean response, and one held sample near the rest level
  // would divide the area by almost nothing.
  if (measured) {
    inst->SumTimeConstant = sumTime;
  }
  RecordResponse(value - inst->SettledValue, inst->StepRecord, &inst->RecordSpacing,
                 &inst->RecordCycles);
  if (measured) {
    inst->PendingRegressor = 0.0F;
    inst->MeasuredSamples = inst->MeasuredSamples + 1U;
    inst->MissingSamples = 0;
    if (inst->NoisyRest) {
      inst->Response = RecentResponse(inst);
      // T-sum with the area over the mean response in place of one sample's.
      const REAL area = inst->ResponseArea;
      const REAL response = inst->Response;
      inst->SumTimeConstant = (area > 0.0F && response > 0.0F) || (area < 0.0F && response < 0.0F)
                                  ? inst->StepTime - area / response
                                  : inst->StepTime;
    } else {
      inst->Response = value - inst->SettledValue;
    }
  } else {
    inst->MissingSamples = inst->MissingSamples + 1U;
    inst->LongestGap =
        inst->MissingSamples > inst->LongestGap ? inst->MissingSamples : inst->LongestGap;
  }
  const bool responding = ResponseLeftTheNoise(inst, value);
  if (measured && responding && inst->StepTime >= kSettledSumTimes * inst->SumTimeConstant &&
      inst->SumTimeConstant > kMinSumTimeSamples * inst->CycleTime && ResponseSettled(inst)) {
    inst->TuningState = kStateCalculatePidParameters;
  } else if (inst->MaxStepTimeUsed > 0.0F && inst->StepTime > inst->MaxStepTimeUsed) {
    // An infinite sample leaves the response area, and so T-sum, infinite for good; the rule
    // would hold for T-sum = -inf and give settings that are not numbers.
    if (responding && std::isfinite(inst->SumTimeConstant) &&
        inst->StepTime >= kUsableSumTimes * inst->SumTimeConstant && ResponseSettled(inst)) {
      inst->TuningState = kStateCalculatePidParameters;
    } else {
      KorvanStepTuning_TuningInvalid(inst, kErrStepInvalid);
    }
  }
  // A response that has settled after a turn back or on the wrong side can leave T-sum at nine
  // cycles or less, or below zero, for good, and the end rule would wait for ever: once the step
  // has lasted five T-sum it is judged at the end of every stretch.
  if (inst->TuningState == kStateStep && measured && responding &&
      inst->StepTime >= kSettledSumTimes * inst->SumTimeConstant &&
      inst->RecordCycles % inst->RecordSpacing == 0U && ResponseSettled(inst)) {
    const DINT refused = RefusedByTheShape(inst, inst->Response, false);
    if (refused != 0) {
      KorvanStepTuning_TuningInvalid(inst, refused);
    }
  }
  if (measured && BandOn(inst) &&
      (inst->ActValue > inst->MaxActValueUsed || inst->ActValue < inst->MinActValueUsed)) {
    KorvanStepTuning_TuningInvalid(inst, kErrStepInvalid);
  }
  if (MissingTooLong(inst)) {
    KorvanStepTuning_TuningInvalid(inst, kErrMeasurementMissing);
  }
  // The abort runs last, so that it overrides an invalid step found in the same call.
  if (!inst->Start) {
    KorvanStepTuning_TuningAborted(inst);
  }
}

REAL LimitPenalty(REAL penalty, REAL largest) { return LimitTo(penalty, 0.0F, largest); }

// Rates the identification: a time limit that cut the step short, the drift of the rest line
// over the step phase and the noise of the rest, each against the size of the response.
void KorvanStepTuning_CheckQuality(Instance* inst, REAL responseFound) {
  const REAL response = std::fabs(responseFound);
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

// The dead time and lag of the model Ks e^(-L s) / (1 + T s) whose step response has the same
// area (T-sum = L + T) and the same spread as the one measured: the spread of a response is the
// variance of its derivative taken as a distribution in time, T^2 for this model. The second
// moment comes from the record; its stretches' means integrate t y(t) to within a term of the
// stretch length squared, which is added back. In LREAL: once per run.
void FitDeadTimeAndLag(Instance* inst, REAL response) {
  const LREAL final = response;
  const LREAL cycle = inst->CycleTime;
  const LREAL stretch = static_cast<LREAL>(inst->RecordSpacing) * cycle;
  const LREAL duration = static_cast<LREAL>(inst->RecordCycles) * cycle;
  LREAL moment = 0.0;  // the integral of t y(t) over the step
  for (UDINT j = 0; j * inst->RecordSpacing < inst->RecordCycles; ++j) {
    const LREAL start = static_cast<LREAL>(j) * stretch;
    const LREAL end = start + stretch < duration ? start + stretch : duration;
    moment += 0.5 * (start + end) * static_cast<LREAL>(inst->StepRecord[j]) * cycle;
  }
  moment += stretch * stretch / 12.0 * final;
  const LREAL sumTime = inst->SumTimeConstant;
  const LREAL spread =
      final != 0.0 ? 2.0 * (final * duration * duration / 2.0 - moment) / final - sumTime * sumTime
                   : 0.0;
  const LREAL lag = spread > 0.0 ? std::sqrt(spread) : 0.0;
  inst->LagTime = static_cast<REAL>(lag < sumTime ? lag : sumTime);
  inst->DeadTime = static_cast<REAL>(sumTime) - inst->LagTime;
}

// What the whole run says against its result, or 0: a measurement missing for long against
// T-sum, a response that first went the other way, a response that is not one step response.
DINT RefusedByTheRun(const Instance* inst, REAL response) {
  if (static_cast<REAL>(inst->LongestGap) * inst->CycleTime >
      kGapSumTimeShare * inst->SumTimeConstant) {
    return kErrMeasurementMissing;
  }
  return RefusedByTheShape(inst, response, true);
}

// Out stays at the step height until Start falls.
void KorvanStepTuning_CalculatePidParameters(Instance* inst) {
  const REAL response = inst->NoisyRest ? inst->Response : inst->ActValue - inst->SettledValue;
  inst->ProcessGain = static_cast<REAL>(std::fabs(static_cast<LREAL>(response)) /
                                        std::fabs(static_cast<LREAL>(inst->StepHeightUsed)));
  FitDeadTimeAndLag(inst, response);
  const DINT refused = RefusedByTheRun(inst, response);
  if (refused != 0) {
    KorvanStepTuning_TuningInvalid(inst, refused);
    return;
  }
  T_Sum_Settings(inst->ProcessGain, inst->SumTimeConstant, &inst->Gain, &inst->IntegrationTime,
                 &inst->DerivativeTime, &inst->FilterTime);
  KorvanStepTuning_CheckQuality(inst, response);
  inst->TuningActive = false;
  inst->TuningDone = true;
}

// The results are taken from a measured sample that confirms the one that ended the step: after
// an outlier, a jump or a missing measurement the step goes on, and ends anew.
bool CalculationSampleFits(Instance* inst) {
  return Measured(inst) && !JudgePending(inst) &&
         std::fabs(inst->ActValue - inst->OlderActValue) <=
             OutlierThreshold(inst, inst->OlderActValue, inst->ActValue);
}

// A start edge with a StepHeight that is not finite waits for a finite one.
bool StartWaits(const Instance* inst) {
  return inst->TuningState == kStateReady && inst->Start && !inst->StartOld &&
         !std::isfinite(inst->StepHeight);
}

struct StepTuning {
  using Instance = KorvanStepTuningInstance;

  // The second condition also refuses a settling time that is not a number.
  static CodePair CheckUpdateParameters(const Instance* inst) {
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
  static void UpdateParameters(Instance* inst) {
    inst->SettlingTimeUsed = inst->SettlingTime;
    inst->MinActValueUsed = inst->MinActValue;
    inst->MaxActValueUsed = inst->MaxActValue;
    inst->MaxStepTimeUsed = inst->MaxStepTime;
    // A measurement that is no sample leaves the last good one as the previous value; in a run it
    // is the sample waiting to be judged, and stays.
    const bool running =
        inst->TuningState >= kStateSettling && inst->TuningState <= kStateCalculatePidParameters;
    if (MeasurementUsable(inst->ActValue) && !running) {
      inst->PrevActValue = inst->ActValue;
    }
    // The check keeps the quotient in [0, 65536): the conversion is defined.
    inst->WindowSamples =
        static_cast<UINT>(WindowQuotient(inst->SettlingTimeUsed, inst->CycleTime));
    inst->ParametersValid = true;
    inst->TuningState = (inst->TuningPhase == kStateStopped || inst->TuningPhase == kStateReady)
                            ? kStateReady
                            : inst->TuningPhase;
  }

  static constexpr BadSample kOnBadSample = BadSample::Substitute;

  // ActValue in every call: the rest window, the step and the stored previous value all use it;
  // StepHeight on the Start edge that begins a run; none once Start is FALSE.
  static Sample SampleOf(const Instance* inst) {
    const bool start = inst->Start && !inst->StartOld && inst->TuningState == kStateReady;
    const Sample sample =
        Measured(inst) ? SampleOfValues(start ? inst->StepHeight : 0.0F) : Sample::NotFinite;
    return TunerSample(inst, sample);
  }

  // The phase the run is in, which a take-over restores: it follows the state in every call. A
  // missing measurement runs the step as well: the run's time goes on.
  static void CyclicCode(Instance* inst) {
    const bool measured = Measured(inst);
    switch (inst->TuningState) {
      case kStateReady:
        inst->TuningActive = false;
        if (inst->Start && !inst->StartOld) {
          if (!StartWaits(inst)) {
            KorvanStepTuning_Ready(inst);
          }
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
        if (measured) {
          JudgePending(inst);
        }
        KorvanStepTuning_StepCycle(inst);
        break;
      case kStateCalculatePidParameters:
        if (CalculationSampleFits(inst)) {
          KorvanStepTuning_CalculatePidParameters(inst);
          inst->TuningState = kStateReady;
        } else {
          // A missing measurement leaves the results waiting for the next one.
          const bool waiting = !measured;
          inst->TuningState = kStateStep;
          KorvanStepTuning_StepCycle(inst);
          if (waiting && inst->TuningState == kStateStep) {
            inst->TuningState = kStateCalculatePidParameters;
          }
        }
        break;
      default:
        break;
    }
    inst->TuningPhase = inst->TuningState;
    if (measured) {
      inst->PrevActValue = inst->ActValue;
    }
  }

  static void StoreMemories(Instance* inst) {
    if (!StartWaits(inst)) {
      StoreStartMemory(inst);
    }
  }

  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanStepTuning(KorvanStepTuningInstance* inst) {
  korvan::RunVariantA<korvan::blocks::StepTuning>(inst);
}
