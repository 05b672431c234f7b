// KorvanPFM: turns a demand in percent into pulses of fixed width at a rate proportional to it.
// The demand is integrated; a pulse is released whenever the integral pays for one and the
// shortest pause has passed. 100 % switches the output on for good.
//
// All times are REAL seconds and all arithmetic is REAL in the order written: the patterns users
// see depend on every rounding.
#include "dsys/arithmetic.hpp"

#include <cmath>

#include "blocks/pulse/pulse_units.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanPFMInstance;

// A NaN demand is taken as 0 %: it fails both the test for below 0 and the one for below 100,
// and would otherwise count as full demand and switch the output on for good.
REAL LimitDemand(REAL in) {
  if (std::isnan(in) || in < 0.0F) {
    return 0.0F;
  }
  return in < kFullDuty ? in : kFullDuty;
}

void PauseStep(Instance* inst) {
  inst->PauseTime = inst->PauseTime + inst->CycleTime;
  if (inst->InLimited >= kFullDuty) {
    inst->Accumulator = 0.0F;
    inst->PulseTimeLeft = 0.0F;
    inst->PulseOut = true;
  } else if (inst->Accumulator >= inst->PulseThreshold && inst->PauseTime >= inst->MinPauseUsed) {
    inst->PulseOut = true;
    inst->PulseTimeLeft = inst->PulseWidthUsed;
    inst->Accumulator = inst->Accumulator - inst->PulseThreshold;
  }
}

void PulseStep(Instance* inst) {
  inst->PulseTimeLeft = inst->PulseTimeLeft - inst->CycleTime;
  if (inst->InLimited >= kFullDuty) {
    // Permanent on: when the demand falls, the accumulator restarts from half a pulse price.
    inst->Accumulator = inst->PulseThreshold / 2.0F;
    inst->PulseTimeLeft = 0.0F;
  } else if (inst->PulseTimeLeft <= 0.0F) {
    // A pulse lasts whole cycles; the overrun -PulseTimeLeft beyond the pulse width is charged at
    // the price of a pulse per pulse width, so that the mean on-time stays exact.
    inst->Accumulator =
        inst->Accumulator + inst->PulseTimeLeft * inst->PulseThreshold / inst->PulseWidthUsed;
    inst->PulseOut = false;
    inst->PauseTime = 0.0F;
  }
}

struct PFM {
  using Instance = KorvanPFMInstance;

  // A time that is not a finite number fails its check: it would make the pulse price NaN or
  // infinite, and the accumulator with it. A negative pause is no time: it would cheapen the price.
  static CodePair CheckUpdateParameters(const Instance* inst) {
    const REAL cycleTime = inst->CycleTime;
    if (!AllFinite(inst->PulseWidth) || inst->PulseWidth < cycleTime) {
      return {kErrPulseWidthTooShort, kWarnPulseWidthTooShort};
    }
    if (!AllFinite(inst->MinPauseWidth) || inst->MinPauseWidth < 0.0F ||
        (inst->MinPauseWidth > 0.0F && inst->MinPauseWidth < cycleTime)) {
      return {kErrMinPauseTooShort, kWarnMinPauseTooShort};
    }
    // Times so long that the pulse price is beyond the REAL range.
    if (!AllFinite((inst->PulseWidth + inst->MinPauseWidth) * kFullDuty)) {
      return kParameterNotFinite;
    }
    return kAccepted;
  }

  // The accumulator starts at half a pulse price, so the first pulse after a take-over comes after
  // half the usual wait. The pulse or pause in progress is not touched: it runs to its end.
  static void UpdateParameters(Instance* inst) {
    inst->PulseWidthUsed = inst->PulseWidth;
    // A shortest pause of 0 means one task cycle.
    inst->MinPauseUsed = inst->MinPauseWidth == 0.0F ? inst->CycleTime : inst->MinPauseWidth;
    // Full demand is also the price factor: at full demand the accumulator earns one pulse price
    // in the time of a pulse and its shortest pause.
    inst->PulseThreshold = (inst->PulseWidthUsed + inst->MinPauseUsed) * kFullDuty;
    inst->Accumulator = inst->PulseThreshold / 2.0F;
  }

  static constexpr BadSample kOnBadSample = BadSample::Substitute;

  // A demand that is not a number is 0 %, an infinite one is 0 % or 100 % by its sign.
  static Sample SampleOf(const Instance* inst) { return SampleOfValues(inst->In); }

  // The accumulator has no upper bound: a surplus that the shortest pause held back is paid out at
  // the highest rate once the demand falls.
  static void CyclicCode(Instance* inst) {
    inst->InLimited = LimitDemand(inst->In);
    inst->Accumulator = inst->Accumulator + inst->InLimited * inst->CycleTime;
    if (inst->PulseOut) {
      PulseStep(inst);
    } else {
      PauseStep(inst);
    }
  }

  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
  // The disable clears every internal field, CycleTime included.
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanPFM(KorvanPFMInstance* inst) {
  korvan::RunVariantA<korvan::blocks::PFM>(inst);
}
