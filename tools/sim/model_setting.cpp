/*
 * Recommends a PID setting for a process model and judges how robust a setting is on it. Both
 * treat a reverse-acting model as a direct one with the sign moved into the controller: as a flag
 * in the recommendation, as a factor -1 in the analysis.
 */
#include "tools/sim/model_setting.hpp"

#include <cmath>

namespace korvan::sim {

ModelSetting RecommendFromModel(const ProcessModel& model) {
  // The rule gets the gain's magnitude: -2 is tuned as 2, and `invert` keeps the sign.
  ProcessModel magnitude = model;
  magnitude.gain = std::fabs(model.gain);
  ModelSetting setting;
  setting.parameters = AmigoSettings(magnitude);
  setting.proportionalWeight = AmigoSetPointWeight(magnitude);
  setting.invert = model.gain < 0.0;
  setting.rule =
      "the AMIGO PID rule (Astrom and Hagglund), aimed at Ms 1.4, with its set-point "
      "weight";
  return setting;
}

LinearModel ProcessTransfer(const ProcessModel& model) {
  LinearModel transfer;
  transfer.deadTime = model.deadTime;
  // An integrating model becomes gain / s, and its lag is not used.
  transfer.factors.push_back(model.integrating ? Rational{{model.gain}, {0.0, 1.0}}
                                               : Rational{{model.gain}, {1.0, model.lag}});
  return transfer;
}

std::optional<Robustness> RobustnessOn(const ProcessModel& model, const PIDParameters& parameters,
                                       double cycle) {
  // Written as a negation so that a NaN gain is turned away too.
  if (!(parameters.Gain > 0.0F)) return std::nullopt;
  LinearModel controller;
  controller.factors.push_back(PidTransfer(parameters, true));
  if (model.gain < 0.0) controller.factors.push_back({{-1.0}, {1.0}});
  std::optional<Robustness> robustness = Analyse(Series(controller, ProcessTransfer(model)));
  // The process is continuous: only the controller's task holds its output.
  if (robustness) robustness->holdDelay = cycle / 2.0;
  return robustness;
}

}  // namespace korvan::sim
