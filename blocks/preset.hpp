// What the blocks with an output preset (PT1, PT2, the integrator, the transfer function, the
// limiter) share: the preset edge, the sample of a call, which holds OutPreset on that edge, and
// the edge the step takes.
#pragma once

#include <cmath>

#include "frame/contract.hpp"
#include "frame/operations.hpp"
#include "korvan.h"

namespace korvan {

template <class Inst>
bool PresetEdge(const Inst* inst) {
  return inst->PresetOut && !inst->PresetOutOld;
}

// The data input as the call uses it, and OutPreset on a preset edge that the block takes.
template <class Inst>
Sample SampleWithPreset(const Inst* inst, REAL in, bool takesPreset = true) {
  return SampleOfValues(in, takesPreset && PresetEdge(inst) ? inst->OutPreset : 0.0F);
}

// Whether the step takes a preset in this call, with the edge memory stored. An edge whose
// OutPreset is not finite waits, its edge memory with it, for a finite one, while the step runs
// on: there is no last good preset value to take instead.
template <class Inst>
bool TakePresetEdge(Inst* inst) {
  const bool edge = PresetEdge(inst);
  if (edge && !std::isfinite(inst->OutPreset)) {
    return false;
  }
  inst->PresetOutOld = inst->PresetOut;
  return edge;
}

}  // namespace korvan
