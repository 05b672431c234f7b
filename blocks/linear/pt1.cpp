// KorvanPT1: first-order lag K / (1 + T s), discretised with the bilinear substitution at the
// task cycle time. T = 0 makes it a pure gain; a PresetOut edge starts it from a given output.
#include "dsys/arithmetic.hpp"

#include "blocks/linear/linear_element.hpp"
#include "frame/variant_b.hpp"
#include "korvan.h"

namespace korvan {
namespace {

using Instance = KorvanPT1Instance;

CodePair KorvanPT1_CheckUpdateParameters(const Instance* inst) {
  return CheckLinearElementParameters(inst);
}

// Gain 0 warns (the output stays 0); T = 0 informs (a pure gain).
DINT KorvanPT1_AcceptedCode(const Instance* inst) { return AcceptedTimeConstantCode(inst); }

// K / (1 + T s).
void KorvanPT1_UpdateParameters(Instance* inst) {
  inst->GainUsed = inst->Gain;
  inst->TimeConstantUsed = inst->TimeConstant;
  const LREAL k = inst->GainUsed;
  const LREAL t = inst->TimeConstantUsed;
  TakeContinuousModel(inst, {k, 0.0}, {1.0, t});
}

void KorvanPT1_CyclicCode(Instance* inst) { LagCyclicCode(inst); }

// K / (1 + T s), or all zero for K = 0.
void KorvanPT1_WriteSysRefPara(Instance* inst) { PublishLinearElement(inst); }

struct PT1 {
  using Instance = KorvanPT1Instance;
  static constexpr auto CheckParameters = KorvanPT1_CheckUpdateParameters;
  static constexpr auto UpdateParameters = KorvanPT1_UpdateParameters;
  static constexpr auto AcceptedCode = KorvanPT1_AcceptedCode;
  static constexpr auto SampleOf = LagSample<Instance>;
  static constexpr BadSample kOnBadSample = BadSample::LastGood;
  static constexpr auto CyclicCode = KorvanPT1_CyclicCode;
  static constexpr auto WriteSysRefPara = KorvanPT1_WriteSysRefPara;
  static constexpr auto ResetInternalData = ClearInternals<Instance>;
  static constexpr auto StoreMemories = NoEdgeMemories<Instance>;
};

}  // namespace
}  // namespace korvan

extern "C" void KorvanPT1(KorvanPT1Instance* inst) { korvan::RunVariantB<korvan::PT1>(inst); }
