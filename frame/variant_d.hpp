// Frame variant D, two stage: the enable-time parameters are checked, and the block's memory is
// requested, once per enable; then the update-time parameters follow as in variant A.
//
// One call, in order (KorvanPWMSchedule, blocks/pulse/pwm_schedule.cpp, is the one):
//   1. the entry hands its record to RunVariantD (this file) with the block's traits;
//   2. enabled, on the rising edge of Enable, the enable stage: PassesEnableCheck (this file)
//      reads the cycle time with TakeCycleTime (frame/operations.hpp, GetCycleTime in
//      frame/platform.cpp) and runs Block::CheckEnableParameters; then
//      Block::UpdateEnableParameters requests the memory (RequestBlock, frame/platform.cpp);
//      without a valid enable stage the call ends there, as every call does until the next
//      enable;
//   3. on a rising edge of Enable or Update, CheckAndTakeOver (frame/variant_a.hpp):
//      Block::CheckUpdateParameters, then SetUpdateStatus or Block::UpdateParameters;
//   4. FinishEnabledCall (frame/variant_a.hpp), as in variant A: TakesSample, Block::CyclicCode,
//      Block::StoreMemories and the frame's edge memories;
//   5. disabled: on the first disabled call only, Block::ResetInternalData, which gives the
//      memory back, and ResetOutputs (frame/operations.hpp).
//
// The block's traits struct (VariantDBlock in frame/contract.hpp) names the operations of
// variant A and:
//   CheckEnableParameters    the enable-time checks in order: 0, or the error code of the first
//                            that fails;
//   UpdateEnableParameters   takes the enable-time parameters over, requests the memory and sets
//                            EnableParametersValid;
// its ResetInternalData releases the memory. The record has EnableParametersValid next to the
// fields of variant A.
#pragma once

#include "frame/contract.hpp"
#include "frame/operations.hpp"
#include "frame/variant_a.hpp"

namespace korvan {

// The enable-time check. A cycle time that is not positive is left out of CycleTime and gives
// FALSE with kErrNoCycleTime: the block then idles until the next enable.
template <class Block>
bool PassesEnableCheck(typename Block::Instance* inst) {
  if (!TakeCycleTime(inst)) {
    return false;
  }
  const DINT refused = Block::CheckEnableParameters(inst);
  if (refused != 0) {
    SetError(inst, refused);
    return false;
  }
  return true;
}

template <VariantDBlock Block>
void RunVariantD(typename Block::Instance* inst) {
  if (inst->Enable) {
    if (!inst->EnableOld && PassesEnableCheck<Block>(inst)) {
      Block::UpdateEnableParameters(inst);
    }
    if (!inst->EnableParametersValid) {
      // No further attempt and no new status until Enable falls and rises again.
      inst->EnableOld = true;
      return;
    }
    if (!inst->EnableOld || (inst->Update && !inst->UpdateOld)) {
      CheckAndTakeOver<Block>(inst);
    }
    FinishEnabledCall<Block>(inst);
  } else if (inst->EnableOld) {
    // Only the first disabled call resets: later ones leave the record alone.
    Block::ResetInternalData(inst);
    ResetOutputs(inst);
  }
}

}  // namespace korvan
