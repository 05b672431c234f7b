// Frame variant A: parameters checked on the rising edge of Enable and of Update.
//
// A block describes itself with a traits struct:
//   using Instance = <the instance record>;
//   CheckParameters(const Instance*) -> CodePair   the block's checks in order; kAccepted if none
//   fails UpdateParameters(Instance*)                    the take-over CyclicCode(Instance*) one
//   step of the block's function
// and optionally
//   ResetInternalData(Instance*)                   when the block keeps or releases something
//   StoreMemories(Instance*)                       the block's own edge memories
// The members may be static functions or constexpr function pointers; either way the frame
// calls them directly, resolved at compile time.
#pragma once

#include "frame/operations.hpp"

namespace korvan {

// Checks the parameters; a refused set reports its pair, an accepted one is taken over.
template <class Block>
void CheckUpdateParameters(typename Block::Instance* inst) {
  const CodePair refused = Block::CheckParameters(inst);
  if (refused.Error != 0) {
    SetUpdateStatus(inst, refused.Error, refused.Warning);
    return;
  }
  Block::UpdateParameters(inst);
  inst->ParametersValid = true;
  SetWarning(inst, 0);
  if constexpr (HasUpdateDone<typename Block::Instance>) {
    inst->UpdateDone = true;
  }
}

// What follows the parameter path in every enabled call that runs on: UpdateDone falls with
// Update, the cyclic step runs while a valid set is in use, and the edge memories are stored,
// Enable last.
template <class Block, void (*Step)(typename Block::Instance*) = Block::CyclicCode>
void FinishEnabledCall(typename Block::Instance* inst) {
  if (inst->UpdateDone && !inst->Update) {
    inst->UpdateDone = false;
  }
  if (inst->ParametersValid) {
    Step(inst);
  }
  StoreMemories<Block>(inst);
  inst->UpdateOld = inst->Update;
  inst->EnableOld = inst->Enable;
}

template <class Block>
void RunVariantA(typename Block::Instance* inst) {
  if (inst->Enable) {
    if (!inst->EnableOld || (inst->Update && !inst->UpdateOld)) {
      if (!TakeCycleTime(inst)) {
        return;  // the same edge is seen again in the next call
      }
      CheckUpdateParameters<Block>(inst);
    }
    FinishEnabledCall<Block>(inst);
  } else {
    if (inst->EnableOld) {
      ResetInternalData<Block>(inst);
    }
    ResetOutputs(inst);
  }
}

}  // namespace korvan
