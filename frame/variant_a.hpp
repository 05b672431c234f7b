// Frame variant A: parameters checked on the rising edge of Enable and of Update.
//
// One call, in order (KorvanLimiter, blocks/limiting/limiter.cpp, is one):
//   1. the entry hands its record to RunVariantA (this file) with the block's traits;
//   2. enabled, on a rising edge of Enable or Update, the parameter path: TakeCycleTime
//      (frame/operations.hpp) reads GetCycleTime (frame/platform.cpp, the platform's TaskTiming),
//      and without a cycle time the call ends there; then CheckAndTakeOver (this file) runs
//      Block::CheckUpdateParameters, and reports a refused set with SetUpdateStatus
//      (frame/operations.hpp) or takes an accepted one over with Block::UpdateParameters;
//   3. FinishEnabledCall (this file): UpdateDone falls with Update, KeepLastGoodInput
//      (frame/operations.hpp); while a valid set is in use TakesSample (frame/operations.hpp)
//      asks Block::SampleOf and shows a bad sample, and Block::CyclicCode runs; then
//      Block::StoreMemories and the frame's edge memories;
//   4. disabled: Block::ResetInternalData on the falling edge, ResetOutputs (frame/operations.hpp)
//      in every call.
// The block's operations live in its file and its family's header in blocks/, and compute with
// the kernels of dsys/.
//
// The block's traits struct (VariantABlock in frame/contract.hpp) names:
//   Instance                 the instance record;
//   CheckUpdateParameters    the block's checks in order: the code pair of the first that fails,
//                            or kAccepted;
//   UpdateParameters         the take-over of an accepted set;
//   SampleOf, kOnBadSample   whether this call's inputs are finite, and what a bad sample does;
//   CyclicCode               one step of the block's function;
//   ResetInternalData        the reset on disable (ClearInternals, or the block's own when it
//                            keeps or releases something);
//   StoreMemories            the block's own edge memories (NoEdgeMemories when it has none).
#pragma once

#include "frame/contract.hpp"
#include "frame/operations.hpp"

namespace korvan {

// Checks the parameters; a refused set reports its pair, an accepted one is taken over.
template <class Block>
void CheckAndTakeOver(typename Block::Instance* inst) {
  const CodePair refused = Block::CheckUpdateParameters(inst);
  if (refused.Error != 0) {
    SetUpdateStatus(inst, refused.Error, refused.Warning);
    return;
  }
  Block::UpdateParameters(inst);
  inst->ParametersValid = true;
  SetActive(inst);
  inst->UpdateDone = true;
}

template <class Inst>
void NothingHeld(Inst*) {}

// What follows the parameter path in every enabled call that runs on: UpdateDone falls with
// Update, the cyclic step runs while a valid set is in use, and the edge memories are stored,
// Enable last. A sample the block holds runs neither the step nor the block's memories, so that
// an edge of the data path waits for the next good sample; `Held` is what such a call still does.
// A block of the last-good policy keeps its input first, whether a valid set is in use or not.
template <class Block, void (*Step)(typename Block::Instance*) = Block::CyclicCode,
          void (*Held)(typename Block::Instance*) = NothingHeld<typename Block::Instance>>
void FinishEnabledCall(typename Block::Instance* inst) {
  if (inst->UpdateDone && !inst->Update) {
    inst->UpdateDone = false;
  }
  KeepLastGoodInput<Block>(inst);
  if (!inst->ParametersValid) {
    Block::StoreMemories(inst);
  } else if (TakesSample<Block>(inst)) {
    Step(inst);
    Block::StoreMemories(inst);
  } else {
    Held(inst);
  }
  inst->UpdateOld = inst->Update;
  inst->EnableOld = inst->Enable;
}

template <VariantABlock Block>
void RunVariantA(typename Block::Instance* inst) {
  if (inst->Enable) {
    if (!inst->EnableOld || (inst->Update && !inst->UpdateOld)) {
      if (!TakeCycleTime(inst)) {
        return;  // the same edge is seen again in the next call
      }
      CheckAndTakeOver<Block>(inst);
    }
    FinishEnabledCall<Block>(inst);
  } else {
    if (inst->EnableOld) {
      Block::ResetInternalData(inst);
    }
    ResetOutputs(inst);
  }
}

}  // namespace korvan
