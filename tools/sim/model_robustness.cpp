/*
 * Builds the open loop of a PID controller and a fitted first-order model and has Analyse judge
 * it.
 */
#include "tools/sim/model_robustness.hpp"

namespace korvan::sim {

LinearModel ProcessTransfer(const FirstOrderModel& model) {
  LinearModel transfer;
  transfer.deadTime = model.deadTime;
  // Ascending powers of s: gain 2 and lag 5 give 2 / (1 + 5 s).
  transfer.factors.push_back(Rational{{model.gain}, {1.0, model.lag}});
  return transfer;
}

std::optional<Robustness> RobustnessOn(const FirstOrderModel& model,
                                       const PIDParameters& parameters, double cycle) {
  if (!(parameters.Gain > 0.0F)) return std::nullopt;
  LinearModel controller;
  controller.factors.push_back(PidTransfer(parameters, true));
  // The factor -1 cancels the model's negative gain, so the loop keeps negative feedback.
  if (model.gain < 0.0) controller.factors.push_back({{-1.0}, {1.0}});
  std::optional<Robustness> robustness = Analyse(Series(controller, ProcessTransfer(model)));
  // The process is continuous: only the controller's task holds its output.
  if (robustness) robustness->holdDelay = cycle / 2.0;
  return robustness;
}

}  // namespace korvan::sim
