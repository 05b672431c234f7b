// KorvanPWM: turns a duty cycle in percent into a pulse train of fixed period. Pulses and pauses
// are whole task cycles; the on-time a period delivers beyond or short of its plan is carried
// into the next period, so the mean duty cycle stays right. A minimum pulse and pause is kept,
// and the pulse sits at the start or in the middle of the period.
//
// All times are REAL ticks of 0.1 ms (seconds x 10000, a single-precision product) and all
// arithmetic is REAL in the order written: the patterns users see depend on every rounding.
#include "dsys/arithmetic.hpp"

#include <cmath>

#include "blocks/pulse/pulse_period.hpp"
#include "blocks/pulse/pulse_units.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanPWMInstance;

constexpr DINT kModeStart = 0;
constexpr DINT kModeCentred = 1;

// Plans the period that starts now from the demand read at its start.
void StartPeriod(Instance* inst) {
  inst->PeriodTimer = 0.0F;
  // A NaN demand is taken as 0 %. Left to the comparisons below it would fail both the full-on
  // and the full-off test and then lose against dmax in the limiting, which gives an almost
  // fully-on period.
  const REAL demand = std::isnan(inst->DutyCycle) ? 0.0F : inst->DutyCycle;
  // The carry belongs to a steady demand; a changed one starts without it.
  if (demand != inst->DutyCycleUsed) {
    inst->OnTicksResidual = 0.0F;
  }
  if (demand >= kFullDuty) {
    inst->OnTicks = inst->PeriodTicks;
    inst->OffTicks = 0.0F;
    inst->OnTicksResidual = inst->OnTicks;
    return;
  }
  if (demand <= 0.0F) {
    inst->OnTicks = 0.0F;
    inst->OffTicks = inst->PeriodTicks;
    inst->OnTicksResidual = inst->OnTicks;
    return;
  }
  // A demand below the minimum pulse is raised to it, never cut to zero; one above 100 % less the
  // minimum pause is lowered. Where the minimum pulse exceeds half the period, dmin wins.
  const REAL dmin = inst->MinPulseTicks * kFullDuty / inst->PeriodTicks;
  const REAL dmax = inst->MinPulseTicks * (-kFullDuty) / inst->PeriodTicks + kFullDuty;
  const REAL upperLimited = demand < dmax ? demand : dmax;
  inst->DutyCycleUsed = dmin > upperLimited ? dmin : upperLimited;

  const REAL on = inst->PeriodTicks * inst->DutyCycleUsed / kFullDuty;
  const REAL off = inst->PeriodTicks - on;
  inst->OnTicks = on + inst->OnTicksResidual;
  inst->OffTicks = off - inst->OnTicksResidual;
  inst->OnTicksResidual = inst->OnTicks;
}

// Decides the output of this cycle and books each cycle delivered against the plan, so that
// what is left of OnTicksResidual at the end of the period is carried into the next one.
void KorvanPWM_Mode(Instance* inst) {
  bool on;
  if (inst->ModeUsed == kModeCentred) {
    // The pulse starts after half the pause.
    const REAL halfOff = inst->OffTicks / 2.0F;
    on = inst->PeriodTimer >= halfOff && inst->PeriodTimer < inst->OnTicks + halfOff;
  } else {
    on = inst->OnTicks > 0.0F && inst->PeriodTimer < inst->OnTicks;
  }
  inst->PulseOut = on;
  if (on) {
    inst->OnTicksResidual = inst->OnTicksResidual + inst->CycleTime * (-kTicksPerSecond);
  }
}

struct PWM {
  using Instance = KorvanPWMInstance;

  static CodePair CheckUpdateParameters(const Instance* inst) {
    const CodePair period =
        CheckPeriodAndMinPulse(inst->Period, inst->MinPulseWidth, inst->CycleTime);
    if (period.Error != 0) {
      return period;
    }
    if (inst->Mode != kModeStart && inst->Mode != kModeCentred) {
      return {kErrModeInvalid, kWarnModeInvalid};
    }
    return kAccepted;
  }

  // The running period is abandoned: the timer is preset to a full period so that the cyclic step
  // of the same call starts a new one, with no residual.
  static void UpdateParameters(Instance* inst) {
    inst->PeriodTicks = inst->Period * kTicksPerSecond;
    inst->MinPulseTicks = MinPulseInTicks(inst->MinPulseWidth, inst->CycleTime);
    inst->ModeUsed = inst->Mode;
    inst->PeriodTimer = inst->PeriodTicks;
    inst->OnTicks = 0.0F;
    inst->OffTicks = 0.0F;
    inst->OnTicksResidual = 0.0F;
  }

  static constexpr BadSample kOnBadSample = BadSample::Substitute;

  // The demand is read at the period start only; the warning of a bad one lasts the period.
  static Sample SampleOf(const Instance* inst) {
    if (inst->PeriodTimer < inst->PeriodTicks) {
      return Sample::Unread;
    }
    return SampleOfValues(inst->DutyCycle);
  }

  // The timer is set back to zero, not reduced by the period: a period lasts the smallest whole
  // number of cycles that reaches it, so every period has the same number of cycles and the carry
  // alone keeps the mean on-time right.
  static void CyclicCode(Instance* inst) {
    if (inst->PeriodTimer >= inst->PeriodTicks) {
      StartPeriod(inst);
    }
    KorvanPWM_Mode(inst);
    inst->PeriodTimer = inst->PeriodTimer + inst->CycleTime * kTicksPerSecond;
  }

  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
  // The disable clears every internal field, CycleTime included.
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanPWM(KorvanPWMInstance* inst) {
  korvan::RunVariantA<korvan::blocks::PWM>(inst);
}
