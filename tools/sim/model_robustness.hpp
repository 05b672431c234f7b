// How robust a setting is on a model fitted to logged data: what identify judges each setting
// by, where it has no plant of blocks to judge it on.
#pragma once

#include <optional>

#include "korvan.h"
#include "tools/sim/fopdt_fit.hpp"
#include "tools/sim/loop_analysis.hpp"

namespace korvan::sim {

// The model as a transfer function with its dead time.
LinearModel ProcessTransfer(const FirstOrderModel& model);

// How robust the loop of `parameters` in a task of `cycle` s on the model is, reversed on a
// reverse-acting model (the controller then runs with Invert).
std::optional<Robustness> RobustnessOn(const FirstOrderModel& model,
                                       const PIDParameters& parameters, double cycle);

}  // namespace korvan::sim
