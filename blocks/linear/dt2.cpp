// KorvanDT2: derivative element with two lags, K s / ((1 + T1 s)(1 + T2 s)), discretised with the
// bilinear substitution at the task cycle time. With one time constant 0 it is a DT1 run by the
// second-order filter; with both 0 a plain differentiator, computed as the difference quotient of
// two calls. It has no preset: its static gain is 0.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanDT2Instance;

CodePair KorvanDT2_CheckUpdateParameters(const Instance* inst) {
  return CheckLinearElementParameters(inst);
}

// Gain 0 warns (the output stays 0); T1 = 0, else T2 = 0, informs.
DINT KorvanDT2_AcceptedCode(const Instance* inst) { return AcceptedTimeConstantCode(inst); }

// The normalisation finds b0 = 0: GainInverseValid FALSE, GainInverse 0.
void KorvanDT2_UpdateParameters(Instance* inst) {
  inst->GainUsed = inst->Gain;
  inst->TimeConstant1Used = inst->TimeConstant1;
  inst->TimeConstant2Used = inst->TimeConstant2;
  // K s / ((1 + T1 s)(1 + T2 s)), the sum and the product of the time constants in REAL, as the
  // published model has them.
  const LREAL k = inst->GainUsed;
  const REAL sum = inst->TimeConstant1Used + inst->TimeConstant2Used;
  const REAL product = inst->TimeConstant1Used * inst->TimeConstant2Used;
  TakeContinuousModel(inst, {0.0, k, 0.0}, {1.0, sum, product});
}

void KorvanDT2_CyclicCode(Instance* inst) { DerivativeCyclicCode(inst); }

// Kept in every enabled call, whether the step ran or not, for the difference quotient.
// K s / (1 + (T1 + T2) s + T1 T2 s^2), or all zero for K = 0.
void KorvanDT2_WriteSysRefPara(Instance* inst) { PublishLinearElement(inst); }

struct DT2 {
  using Instance = KorvanDT2Instance;
  static constexpr auto CheckParameters = KorvanDT2_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanDT2_UpdateParameters;
  static constexpr auto AcceptedCode = KorvanDT2_AcceptedCode;
  static constexpr auto SampleOf = InSample<Instance>;
  static constexpr BadSample kOnBadSample = BadSample::LastGood;
  static constexpr auto CyclicCode = KorvanDT2_CyclicCode;
  static constexpr auto StoreMemories = StoreInOld<Instance>;
  static constexpr auto WriteSysRefPara = KorvanDT2_WriteSysRefPara;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanDT2(KorvanDT2Instance* inst) { korvan::RunVariantB<korvan::DT2>(inst); }
