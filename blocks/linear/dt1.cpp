// KorvanDT1: derivative element with a first-order lag, K s / (1 + T s), discretised with the
// bilinear substitution at the task cycle time. T = 0 makes it a plain differentiator, computed
// as the difference quotient of two calls. It has no preset: its static gain is 0.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanDT1Instance;

CodePair KorvanDT1_CheckUpdateParameters(const Instance* inst) {
  return CheckLinearElementParameters(inst);
}

// Gain 0 warns (the output stays 0); T = 0 informs (a difference quotient).
DINT KorvanDT1_AcceptedCode(const Instance* inst) { return AcceptedTimeConstantCode(inst); }

// The normalisation finds b0 = 0: GainInverseValid FALSE, GainInverse 0.
void KorvanDT1_UpdateParameters(Instance* inst) {
  inst->GainUsed = inst->Gain;
  inst->TimeConstantUsed = inst->TimeConstant;
  // K s / (1 + T s).
  const LREAL k = inst->GainUsed;
  const LREAL t = inst->TimeConstantUsed;
  TakeContinuousModel(inst, {0.0, k}, {1.0, t});
}

void KorvanDT1_CyclicCode(Instance* inst) { DerivativeCyclicCode(inst); }

// Kept in every enabled call, whether the step ran or not, for the difference quotient.
// K s / (1 + T s), or all zero for K = 0.
void KorvanDT1_WriteSysRefPara(Instance* inst) { PublishLinearElement(inst); }

struct DT1 {
  using Instance = KorvanDT1Instance;
  static constexpr auto CheckParameters = KorvanDT1_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanDT1_UpdateParameters;
  static constexpr auto AcceptedCode = KorvanDT1_AcceptedCode;
  static constexpr auto SampleOf = InSample<Instance>;
  static constexpr BadSample kOnBadSample = BadSample::LastGood;
  static constexpr auto CyclicCode = KorvanDT1_CyclicCode;
  static constexpr auto StoreMemories = StoreInOld<Instance>;
  static constexpr auto WriteSysRefPara = KorvanDT1_WriteSysRefPara;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanDT1(KorvanDT1Instance* inst) { korvan::RunVariantB<korvan::DT1>(inst); }
