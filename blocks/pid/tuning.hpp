// What the two tuning blocks share: the Start memory, the result outputs and the abort code.
#pragma once

#include <cmath>

#include "blocks/limit.hpp"
#include "frame/contract.hpp"
#include "frame/status.hpp"
#include "korvan.h"

namespace korvan {

// Start is an edge input of its own: stored at the end of every enabled call that runs on.
template <class Inst>
void StoreStartMemory(Inst* inst) {
  inst->StartOld = inst->Start;
}

// Start FALSE needs no measurement: it ends a run, or keeps the tuner ready. A bad sample is then
// not held, so that Start falling aborts a run at once even while the sensor is out.
template <class Inst>
Sample TunerSample(const Inst* inst, Sample sample) {
  return !inst->Start && sample == Sample::NotFinite ? Sample::Unread : sample;
}

// A run in progress (`running`: the tuner is in a state of a run) that Start has ended while the
// measurement is no sample: aborted without it.
template <class Inst>
bool AbortsWithoutSample(const Inst* inst, bool usable, bool running) {
  return !inst->Start && !usable && running;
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
