// What the blocks with an output preset (PT1, PT2, the integrator, the transfer function, the
// limiter) share: the preset edge, and the sample of a call, which holds OutPreset on that edge.
#pragma once

#include "frame/contract.hpp"
#include "frame/operations.hpp"
#include "korvan.h"

namespace korvan {

template <class Inst>
bool PresetEdge(const Inst* inst) {
  return inst->PresetOut && !inst->PresetOutOld;
}

// The data input as the call uses it, and OutPreset on a preset edge that the block takes: a
// preset value that is not finite holds the sample, and with it the edge, until a finite one.
template <class Inst>
Sample SampleWithPreset(const Inst* inst, REAL in, bool takesPreset = true) {
  return SampleOfValues(in, takesPreset && PresetEdge(inst) ? inst->OutPreset : 0.0F);
}

}  // namespace korvan
