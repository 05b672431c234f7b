// KorvanPT2: second-order lag K / ((1 + T1 s)(1 + T2 s)), two lags in series, discretised with the
// bilinear substitution at the task cycle time. With one time constant 0 it is a first-order lag
// run by the second-order filter, with both 0 a pure gain. A PresetOut edge starts it from a given
// output.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanPT2Instance;

CodePair KorvanPT2_CheckUpdateParameters(const Instance* inst) {
  return CheckLinearElementParameters(inst);
}

// Gain 0 warns (the output stays 0); T1 = 0, else T2 = 0, informs.
DINT KorvanPT2_AcceptedCode(const Instance* inst) { return AcceptedTimeConstantCode(inst); }

// K / ((1 + T1 s)(1 + T2 s)) = K / (1 + (T1 + T2) s + T1 T2 s^2), the sum and the product in
// REAL, as the published model has them.
void KorvanPT2_UpdateParameters(Instance* inst) {
  inst->GainUsed = inst->Gain;
  inst->TimeConstant1Used = inst->TimeConstant1;
  inst->TimeConstant2Used = inst->TimeConstant2;
  const LREAL k = inst->GainUsed;
  const REAL sum = inst->TimeConstant1Used + inst->TimeConstant2Used;
  const REAL product = inst->TimeConstant1Used * inst->TimeConstant2Used;
  TakeContinuousModel(inst, {k, 0.0, 0.0}, {1.0, sum, product});
}

void KorvanPT2_CyclicCode(Instance* inst) { LagCyclicCode(inst); }

// K / (1 + (T1 + T2) s + T1 T2 s^2), or all zero for K = 0.
void KorvanPT2_WriteSysRefPara(Instance* inst) { PublishLinearElement(inst); }

struct PT2 {
  using Instance = KorvanPT2Instance;
  static constexpr auto CheckParameters = KorvanPT2_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanPT2_UpdateParameters;
  static constexpr auto AcceptedCode = KorvanPT2_AcceptedCode;
  static constexpr auto SampleOf = LagSample<Instance>;
  static constexpr BadSample kOnBadSample = BadSample::LastGood;
  static constexpr auto CyclicCode = KorvanPT2_CyclicCode;
  static constexpr auto WriteSysRefPara = KorvanPT2_WriteSysRefPara;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanPT2(KorvanPT2Instance* inst) { korvan::RunVariantB<korvan::PT2>(inst); }
