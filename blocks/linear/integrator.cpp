// KorvanIntegrator: K / s by the forward rectangle rule, so that Out is the sum of K dt In over
// the previous calls. A PresetOut edge sets the integral, Hold freezes it. The one-state step is
// computed here; only a gain that is not a finite number is refused.
#include "dsys/arithmetic.hpp"

#include "blocks/preset.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanIntegratorInstance;

// Any finite gain is taken; a NaN or infinite one would put NaN into the integral for good.
CodePair KorvanIntegrator_CheckUpdateParameters(const Instance* inst) {
  return AllFinite(inst->Gain) ? kAccepted : kParameterNotFinite;
}

// Gain 0 is accepted with a warning: the output stays 0.
DINT KorvanIntegrator_AcceptedCode(const Instance* inst) {
  return inst->Gain == 0.0F ? kWarnGainZero : 0;
}

// The coefficients in the normalised form {K dt, 0} / {-1, 1}. A new gain keeps the integral;
// only gain 0 clears it, so that its output is 0 from the update on.
void KorvanIntegrator_UpdateParameters(Instance* inst) {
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

// While Hold is set In is not used; a preset edge uses OutPreset.
Sample KorvanIntegrator_Sample(const Instance* inst) {
  return SampleWithPreset(inst, inst->Hold ? 0.0F : inst->In);
}

// Out is the integral before this step's input, so a preset shows in the step of its edge; during
// Hold a preset goes into the integral and shows once Hold falls.
void KorvanIntegrator_CyclicCode(Instance* inst) {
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
void KorvanIntegrator_WriteSysRefPara(Instance* inst) {
  const REAL numerator[] = {inst->GainUsed, 0.0F};
  const REAL denominator[] = {0.0F, 1.0F};
  PublishContinuous(inst->SystemReferenceRecord, numerator, denominator);
}

struct Integrator {
  using Instance = KorvanIntegratorInstance;
  static constexpr auto CheckParameters = KorvanIntegrator_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanIntegrator_UpdateParameters;
  static constexpr auto AcceptedCode = KorvanIntegrator_AcceptedCode;
  static constexpr auto SampleOf = KorvanIntegrator_Sample;
  static constexpr BadSample kOnBadSample = BadSample::LastGood;
  static constexpr auto CyclicCode = KorvanIntegrator_CyclicCode;
  static constexpr auto WriteSysRefPara = KorvanIntegrator_WriteSysRefPara;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanIntegrator(KorvanIntegratorInstance* inst) {
  korvan::RunVariantB<korvan::Integrator>(inst);
}
