// Frame variant C: parameters checked only on the rising edge of Enable, refused sets reported as
// errors only; a parameter change needs a new enable.
//
// One call, in order (KorvanTimeDelay, blocks/linear/time_delay.cpp, is the one):
//   1. the entry hands its record to RunVariantC (this file) with the block's traits;
//   2. enabled, on the rising edge of Enable, the parameter path: TakeCycleTime
//      (frame/operations.hpp) reads GetCycleTime (frame/platform.cpp), and without a cycle time
//      the call ends there; then CheckAndTakeOverOnEnable (this file) runs
//      Block::CheckUpdateParameters, and reports a refused set with SetError
//      (frame/operations.hpp) or takes an accepted one over with Block::UpdateParameters;
//   3. KeepLastGoodInput (frame/operations.hpp); while a valid set is in use TakesSample
//      (frame/operations.hpp) asks Block::SampleOf, and Block::CyclicCode runs (for the time
//      delay TimeDelay, dsys/delay_line.cpp); then EnableOld;
//   4. disabled: Block::ResetInternalData on the falling edge, ResetOutputs (frame/operations.hpp)
//      in every call.
//
// The block's traits struct (VariantCBlock in frame/contract.hpp) names the operations of
// variant A but StoreMemories: the block has no edge memory but Enable's.
#pragma once

#include "frame/contract.hpp"
#include "frame/operations.hpp"

namespace korvan {

template <class Block>
void CheckAndTakeOverOnEnable(typename Block::Instance* inst) {
  const CodePair refused = Block::CheckUpdateParameters(inst);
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
      CheckAndTakeOverOnEnable<Block>(inst);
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
