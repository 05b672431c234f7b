// KorvanIntegrator: K / s by the forward rectangle rule, so that Out is the sum of K dt In over
// the previous calls. A PresetOut edge sets the integral, Hold freezes it. The one-state step is
// computed here; only a gain that is not a finite number is refused.
#include "dsys/arithmetic.hpp"

#include "blocks/preset.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan::blocks {
namespace {

struct Integrator {
  using Instance = KorvanIntegratorInstance;

  // Any finite gain is taken; a NaN or infinite one would put NaN into the integral for good.
  static CodePair CheckUpdateParameters(const Instance* inst) {
    return AllFinite(inst->Gain) ? kAccepted : kParameterNotFinite;
  }

  // The coefficients in the normalised form {K dt, 0} / {-1, 1}. A new gain keeps the integral;
  // only gain 0 clears it, so that its output is 0 from the update on.
  static void UpdateParameters(Instance* inst) {
    inst->GainUsed = inst->Gain;
    if (inst->GainUsed != 0.0F) {
      inst->NormDenominator[0] = -1.0;
      inst->NormDenominator[1] = 1.0;
      inst->NormNumerator[0] =
          static_cast<LREAL>(inst->GainUsed) * static_cast<LREAL>(inst->CycleTime);
      inst->NormNumerator[1] = 0.0;
    } else {
      for (int i = 0; i < 2; ++i) {
        inst->NormNumerator[i] = 0.0;
        inst->NormDenominator[i] = 0.0;
      }
      inst->State = 0.0;
    }
  }

  // Gain 0 is accepted with a warning: the output stays 0.
  static DINT AcceptedCode(const Instance* inst) { return inst->Gain == 0.0F ? kWarnGainZero : 0; }

  static constexpr BadSample kOnBadSample = BadSample::LastGood;

  // While Hold is set In is not used; a preset edge uses OutPreset.
  static Sample SampleOf(const Instance* inst) {
    return SampleWithPreset(inst, inst->Hold ? 0.0F : inst->In);
  }

  // Out is the integral before this step's input, so a preset shows in the step of its edge; during
  // Hold a preset goes into the integral and shows once Hold falls.
  static void CyclicCode(Instance* inst) {
    if (TakePresetEdge(inst)) {
      inst->OutPresetUsed = inst->OutPreset;
      inst->State = static_cast<LREAL>(inst->OutPresetUsed);
    }
    if (!inst->Hold) {
      inst->Out = static_cast<REAL>(inst->State);
      inst->State = -inst->NormDenominator[0] * inst->State +
                    inst->NormNumerator[0] * static_cast<LREAL>(inst->LastGoodIn);
    }
  }

  // K / s: Numerator {K, 0}, Denominator {0, 1}; the other elements keep the 0 of the last reset.
  static void WriteSysRefPara(Instance* inst) {
    const REAL numerator[] = {inst->GainUsed, 0.0F};
    const REAL denominator[] = {0.0F, 1.0F};
    PublishContinuous(inst->SystemReferenceRecord, numerator, denominator);
  }

  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan::blocks

extern "C" void KorvanIntegrator(KorvanIntegratorInstance* inst) {
  korvan::RunVariantB<korvan::blocks::Integrator>(inst);
}
