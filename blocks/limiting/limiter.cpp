// KorvanLimiter: passes In to Out within a value band and with bounded rise and fall rates.
// All arithmetic in REAL.
#include "dsys/arithmetic.hpp"

#include <cstddef>

#include "blocks/limit.hpp"
#include "blocks/preset.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanLimiterInstance;

// The bound used on a side without a rate limit or band: the REAL nearest to 3.4E+38, not the
// largest REAL, so that OutOld + rate x dt stays finite next to it.
constexpr REAL kNoLimit = 3.4E+38F;

// Written so that a value that is not a number fails its check. Infinities are taken where they
// mean "no limit": a band bound of -inf or +inf, a rate limit of +inf; the step only compares Out
// with such a bound, so Out stays as finite as In.
CodePair KorvanLimiter_CheckUpdateParameters(const Instance* inst) {
  if (!(inst->MinOut <= inst->MaxOut) || (inst->MinOut == inst->MaxOut && inst->MinOut != 0.0F)) {
    return {kErrOutputLimits, kWarnOutputLimits};
  }
  if (!(inst->RiseRateLimit >= 0.0F)) {
    return {kErrRiseRateNegative, kWarnRiseRateNegative};
  }
  if (!(inst->FallRateLimit >= 0.0F)) {
    return {kErrFallRateNegative, kWarnFallRateNegative};
  }
  return kAccepted;
}

// New limits act from the present output: OutOld and the bounds carry on.
void KorvanLimiter_UpdateParameters(Instance* inst) {
  inst->MinOutUsed = inst->MinOut;
  inst->MaxOutUsed = inst->MaxOut;
  inst->RiseRateLimitUsed = inst->RiseRateLimit;
  inst->FallRateLimitUsed = inst->FallRateLimit;
}

bool BandOn(const Instance* inst) { return inst->MinOutUsed != inst->MaxOutUsed; }

void KorvanLimiter_CyclicCode(Instance* inst) {
  const REAL dt = inst->CycleTime;
  const bool bandOn = BandOn(inst);
  const REAL in = inst->LastGoodIn;
  inst->LimitedIn = bandOn ? LimitTo(in, inst->MinOutUsed, inst->MaxOutUsed) : in;

  if (inst->RiseRateLimitUsed > 0.0F) {
    inst->UpperBound = inst->OutOld + inst->RiseRateLimitUsed * dt;
  } else {
    inst->UpperBound = bandOn ? inst->MaxOutUsed : kNoLimit;
  }
  if (inst->FallRateLimitUsed > 0.0F) {
    inst->LowerBound = inst->OutOld - inst->FallRateLimitUsed * dt;
  } else {
    inst->LowerBound = bandOn ? inst->MinOutUsed : -kNoLimit;
  }

  // When an update has moved the band while a rate limit holds Out outside it, the bounds cross;
  // the lower bound wins and Out returns at the limited rate instead of jumping.
  inst->Out = LimitTo(inst->LimitedIn, inst->LowerBound, inst->UpperBound);
  inst->OutOld = inst->Out;

  if (TakePresetEdge(inst)) {
    inst->Out =
        bandOn ? LimitTo(inst->OutPreset, inst->MinOutUsed, inst->MaxOutUsed) : inst->OutPreset;
    inst->OutOld = inst->Out;
  }
}

// In, and OutPreset on a preset edge.
Sample KorvanLimiter_Sample(const Instance* inst) { return SampleWithPreset(inst, inst->In); }

// CycleTime is left alone: it is read anew on every parameter path before any use.
void KorvanLimiter_ResetInternalData(Instance* inst) {
  ZeroSpan(&inst->ParametersValid, &inst->Enable);
}

struct Limiter {
  using Instance = KorvanLimiterInstance;
  static constexpr auto CheckParameters = KorvanLimiter_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanLimiter_UpdateParameters;
  static constexpr auto SampleOf = KorvanLimiter_Sample;
  static constexpr BadSample kOnBadSample = BadSample::LastGood;
  static constexpr auto CyclicCode = KorvanLimiter_CyclicCode;
  static constexpr auto ResetInternalData = KorvanLimiter_ResetInternalData;
  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
};

// The reset clears the internals from ParametersValid to Enable and leaves CycleTime alone:
// CycleTime must be the only internal field before ParametersValid.
static_assert(offsetof(Instance, CycleTime) + sizeof(Instance::CycleTime) ==
                  offsetof(Instance, ParametersValid) &&
              offsetof(Instance, ParametersValid) < offsetof(Instance, Enable));

}  // namespace
}  // namespace korvan

extern "C" void KorvanLimiter(KorvanLimiterInstance* inst) {
  korvan::RunVariantA<korvan::Limiter>(inst);
}
