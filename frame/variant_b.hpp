// Frame variant B: as variant A, and the block publishes a system reference record that
// consumers may hold locked. A locked record defers every take-over and, on disable, the reset.
//
// One call, in order (KorvanPT1, blocks/linear/pt1.cpp, is one; its operations are those of
// blocks/linear/linear_element.hpp):
//   1. the entry hands its record to RunVariantB (this file) with the block's traits;
//   2. enabled, on a rising edge of Enable or Update, or when the lock that held a take-over back
//      falls (LockFell, frame/sysref.hpp), the parameter path: TakeCycleTime
//      (frame/operations.hpp) reads GetCycleTime (frame/platform.cpp), and without a cycle time
//      the call ends there; then CheckAndTakeOverUnlessLocked (this file) runs
//      Block::CheckUpdateParameters and reports a refused set with SetUpdateStatus
//      (frame/operations.hpp); a held record takes nothing over; else Block::UpdateParameters
//      (for PT1 the model, discretised by BiLin, dsys/bilin.cpp, and normalised by NormCoeffS,
//      dsys/normalise.cpp), SetWarning with Block::AcceptedCode, and the record write is due;
//   3. FinishEnabledCall (frame/variant_a.hpp): UpdateDone falls with Update, KeepLastGoodInput
//      (frame/operations.hpp); while a valid set is in use TakesSample (frame/operations.hpp)
//      asks Block::SampleOf, and CyclicStepWithRecord (this file) runs Block::CyclicCode (for
//      PT1 StateSpace, dsys/state_space.cpp) and EndCyclicStep (frame/sysref.hpp), which writes
//      the record with Block::WriteSysRefPara while it is due and no consumer holds it; a held
//      sample runs EndCyclicStep alone; then Block::StoreMemories and the frame's edge memories;
//   4. disabled: while a consumer holds the record DisabledBusy (frame/operations.hpp); else
//      Block::ResetInternalData on the falling edge (ClearInternals, frame/operations.hpp, which
//      clears the record with ClearSystemReference, frame/sysref.hpp), and ResetOutputs.
//
// The block's traits struct (VariantBBlock in frame/contract.hpp) names the operations of
// variant A and:
//   AcceptedCode             the status of a take-over, read after UpdateParameters: 0, or the
//                            block's information or warning code;
//   WriteSysRefPara          the block's coefficients and SampleTime.
#pragma once

#include "frame/contract.hpp"
#include "frame/operations.hpp"
#include "frame/sysref.hpp"
#include "frame/variant_a.hpp"

namespace korvan {

template <class Block>
void CheckAndTakeOverUnlessLocked(typename Block::Instance* inst) {
  const CodePair refused = Block::CheckUpdateParameters(inst);
  if (refused.Error != 0) {
    SetUpdateStatus(inst, refused.Error, refused.Warning);
  } else if (LoadLock(inst) != 0) {
    // Nothing is taken over: a block with a valid set goes on with it.
    SetWarning(inst, kWarnRecordLocked);
  } else {
    Block::UpdateParameters(inst);
    SetWarning(inst, Block::AcceptedCode(inst));
    inst->ParametersValid = true;
    inst->UpdateDone = true;
    inst->RecordWritePending = true;
  }
  inst->DisabledWhileLocked = false;
}

// The block's own step, then the record handling that ends every cyclic step.
template <class Block>
void CyclicStepWithRecord(typename Block::Instance* inst) {
  Block::CyclicCode(inst);
  EndCyclicStep<Block>(inst);
}

template <VariantBBlock Block>
void RunVariantB(typename Block::Instance* inst) {
  if (inst->Enable) {
    // The last two conditions take up a take-over that a lock held back, once the lock falls.
    if (!inst->EnableOld || (inst->Update && !inst->UpdateOld) ||
        (inst->Update && !inst->UpdateDone && LockFell(inst)) ||
        (!inst->CheckedWhileUnlocked && LockFell(inst))) {
      if (!TakeCycleTime(inst)) {
        return;
      }
      CheckAndTakeOverUnlessLocked<Block>(inst);
      if (LoadLock(inst) == 0) {
        inst->CheckedWhileUnlocked = true;
      }
    }
    FinishEnabledCall<Block, CyclicStepWithRecord<Block>, EndCyclicStep<Block>>(inst);
  } else {
    inst->CheckedWhileUnlocked = false;
    const bool resetDue = inst->EnableOld || inst->DisabledWhileLocked;
    if (LoadLock(inst) != 0 || (resetDue && !BeginRecordChange(inst))) {
      // The consumer goes on reading a valid record; the reset waits for the lock to fall.
      inst->DisabledWhileLocked = true;
      DisabledBusy(inst, kWarnRecordLocked);
    } else {
      if (resetDue) {
        Block::ResetInternalData(inst);
      }
      ResetOutputs(inst);
    }
    inst->EnableOld = false;
  }
}

}  // namespace korvan
