// What the two tuning blocks share: the Start memory, the result outputs and the abort code.
#pragma once

#include "blocks/limit.hpp"
#include "frame/status.hpp"
#include "korvan.h"

namespace korvan {

// Start is an edge input of its own: stored at the end of every enabled call that runs on.
template <class Inst>
void StoreStartMemory(Inst* inst) {
  inst->StartOld = inst->Start;
}

// A run that starts, fails or is aborted leaves no results of an earlier run behind.
template <class Inst>
void ClearTuningResults(Inst* inst) {
  inst->Gain = 0.0F;
  inst->IntegrationTime = 0.0F;
  inst->DerivativeTime = 0.0F;
  inst->FilterTime = 0.0F;
  inst->Quality = 0.0F;
}

// A new run clears the information left by an aborted one; errors and warnings stay.
template <class Inst>
void ClearAbortInformation(Inst* inst) {
  if (inst->StatusCode == kInfoTuningAborted) {
    inst->StatusCode = 0;
  }
}

}  // namespace korvan
