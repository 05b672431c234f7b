// KorvanTimeDelay: delays In by DelayTime, rounded to whole task cycles and at most 10000 of
// them, on the delay line; InitialValue is put out while the line fills. The parameters and the
// cycle time are taken at the rising edge of Enable only, so the sample count of a running line
// never changes and its buffer is requested once, in the first cyclic step.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/delay_buffer.hpp"
#include "frame/platform.hpp"
#include "frame/variant_c.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

struct TimeDelay {
  using Instance = KorvanTimeDelayInstance;

  // The block reports errors only; the warning half of the pairs is never read.
  // A delay that is not a number fails the first check; +inf is too long. The initial value is put
  // out as it is, so it must be a finite number.
  static CodePair CheckUpdateParameters(const Instance* inst) {
    if (!(inst->DelayTime >= 0.0F)) {
      return {kErrDelayTimeNegative, 0};
    }
    if (inst->DelayTime > inst->CycleTime * kMaxDelayCycles) {
      return {kErrDelayTimeTooLong, 0};
    }
    if (!AllFinite(inst->InitialValue)) {
      return {kErrParameterNotFinite, 0};
    }
    return kAccepted;
  }

  // The line starts as if filled with InitialValue: a bad sample before the first good one is taken
  // as that value.
  static void UpdateParameters(Instance* inst) {
    inst->DelayTimeUsed = inst->DelayTime;
    inst->InitialValueUsed = inst->InitialValue;
    inst->LastGoodIn = inst->InitialValueUsed;
  }

  static constexpr BadSample kOnBadSample = BadSample::LastGood;

  // A sample that is not finite never enters the line: the last good one takes its place, so that
  // the dead time stays as many cycles long as it was set to.
  static Sample SampleOf(const Instance* inst) { return SampleOfValues(inst->In); }

  // A failure of the line (a refused memory request, or an unusable block) keeps Out and stays
  // shown until disable, even once a later request succeeds; the step is repeated in every call, so
  // a refused request is retried.
  static void CyclicCode(Instance* inst) {
    const DINT status = korvan::TimeDelay(&inst->DelayLine, inst->CycleTime, inst->DelayTimeUsed,
                                          inst->InitialValueUsed, &inst->Out, inst->LastGoodIn);
    if (status != kDelayDone) {
      SetError(inst, kErrSetupFailed);
    }
  }

  // The buffer goes back with the length it was requested by before the record forgets it; a
  // Capacity without a buffer releases nothing.
  static void ResetInternalData(Instance* inst) {
    ReleaseBlock(inst->DelayLine.Capacity * kDelaySampleBytes, inst->DelayLine.Buffer);
    ClearInternals(inst);
  }
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanTimeDelay(KorvanTimeDelayInstance* inst) {
  korvan::RunVariantC<korvan::blocks::TimeDelay>(inst);
}
