// The setting recommended on a process model, and how robust a setting is on it: what identify
// gives for a model fitted to logged data. The recommendation is the main job's rule on a model,
// asked for in this one place.
#pragma once

#include <optional>
#include <string>

#include "korvan.h"
#include "tools/sim/loop_analysis.hpp"
#include "tools/sim/recommended.hpp"

namespace korvan::sim {

struct ModelSetting {
  PIDParameters parameters{};
  double proportionalWeight = 0.0;  // b of KorvanPID2DOF
  double derivativeWeight = 0.0;    // c: the derivative on the measurement
  bool invert = false;              // the model is reverse-acting (K < 0)
  std::string rule;                 // where the setting comes from, in words
};

ModelSetting RecommendFromModel(const ProcessModel& model);

// The model as a transfer function with its dead time.
LinearModel ProcessTransfer(const ProcessModel& model);

// How robust the loop of `parameters` in a task of `cycle` s on the model is, reversed on a
// reverse-acting model.
std::optional<Robustness> RobustnessOn(const ProcessModel& model, const PIDParameters& parameters,
                                       double cycle);

}  // namespace korvan::sim
