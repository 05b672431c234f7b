// KorvanLimiter: passes In to Out within a value band and with bounded rise and fall rates.
// All arithmetic in REAL.
#include "dsys/arithmetic.hpp"

#include "blocks/limit.hpp"
#include "blocks/preset.hpp"
#include "frame/variant_a.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

using Instance = KorvanLimiterInstance;

// The bound used on a side without a rate limit or band: the REAL nearest to 3.4E+38, not the
// largest REAL, so that OutOld + rate x dt stays finite next to it.
constexpr REAL kNoLimit = 3.4E+38F;

bool BandOn(const Instance* inst) { return inst->MinOutUsed != inst->MaxOutUsed; }

struct Limiter {
  using Instance = KorvanLimiterInstance;

  // Written so that a value that is not a number fails its check. Infinities are taken where they
  // mean "no limit": a band bound of -inf or +inf, a rate limit of +inf; the step only compares Out
  // with such a bound, so Out stays as finite as In.
  static CodePair CheckUpdateParameters(const Instance* inst) {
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
  static void UpdateParameters(Instance* inst) {
    inst->MinOutUsed = inst->MinOut;
    inst->MaxOutUsed = inst->MaxOut;
    inst->RiseRateLimitUsed = inst->RiseRateLimit;
    inst->FallRateLimitUsed = inst->FallRateLimit;
  }

  static constexpr BadSample kOnBadSample = BadSample::LastGood;

  // In, and OutPreset on a preset edge.
  static Sample SampleOf(const Instance* inst) { return SampleWithPreset(inst, inst->In); }

  static void CyclicCode(Instance* inst) {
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

  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;

  static constexpr auto ResetInternalData = ClearInternalsKeepingCycleTime<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanLimiter(KorvanLimiterInstance* inst) {
  korvan::RunVariantA<korvan::blocks::Limiter>(inst);
}
