// Frame variant B: as variant A, and the block publishes a system reference record that
// consumers may hold locked. A locked record defers every take-over and, on disable, the reset.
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
void CheckUpdateParametersLocked(typename Block::Instance* inst) {
  const CodePair refused = Block::CheckParameters(inst);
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
      CheckUpdateParametersLocked<Block>(inst);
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
