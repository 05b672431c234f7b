// Frame variant C: parameters checked only on the rising edge of Enable, refused sets reported as
// errors only; a parameter change needs a new enable. The block's traits struct (VariantCBlock in
// frame/contract.hpp) names the operations of variant A but StoreMemories: the block has no edge
// memory but Enable's.
#pragma once

#include "frame/contract.hpp"
#include "frame/operations.hpp"

namespace korvan {

template <class Block>
void CheckEnableOnlyParameters(typename Block::Instance* inst) {
  const CodePair refused = Block::CheckParameters(inst);
  if (refused.Error != 0) {
    SetError(inst, refused.Error);
    return;
  }
  Block::UpdateParameters(inst);
  inst->ParametersValid = true;
  SetActive(inst);
}

template <VariantCBlock Block>
void RunVariantC(typename Block::Instance* inst) {
  if (inst->Enable) {
    if (!inst->EnableOld) {
      if (!TakeCycleTime(inst)) {
        return;
      }
      CheckEnableOnlyParameters<Block>(inst);
    }
    KeepLastGoodInput<Block>(inst);
    if (inst->ParametersValid && TakesSample<Block>(inst)) {
      Block::CyclicCode(inst);
    }
    inst->EnableOld = inst->Enable;
  } else {
    if (inst->EnableOld) {
      Block::ResetInternalData(inst);
    }
    ResetOutputs(inst);
  }
}

}  // namespace korvan
