// A least-squares fit of a first-order-plus-dead-time model to logged data: the process value
// against the logged input, sample by sample, y = c + K x, where x is the input through
// e^(-L s) / (1 + T s). The input is held between samples, as a task's output is, and the dead
// time need not be a whole number of samples, so the fit is smooth in L.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvan::sim {

// A fit is trusted where it explains at least this share of the variation of the data.
inline constexpr double kLeastExplained = 0.9;

// K e^(-L s) / (1 + T s): the model the fit finds, K < 0 for a reverse-acting process.
struct FirstOrderModel {
  double gain = 0.0;
  double lag = 0.0;       // T, s
  double deadTime = 0.0;  // L, s
};

struct FirstOrderFit {
  FirstOrderModel model;
  double offset = 0.0;           // c: the process value at an input of 0
  double explained = 0.0;        // 1 - residual / total sum of squares
  double residualRms = 0.0;      // in units of the process value
  std::vector<double> response;  // the model's process value at every sample
};

// The model on `input` (one sample every `cycle` s), the process at rest on the first input
// before the first sample, or with `freeStart` at rest on an input the fit finds. Samples of
// `measured` that are not finite count for nothing. None when no model of the kind fits the data
// to kLeastExplained, or there is too little of it.
std::optional<FirstOrderFit> FitFirstOrderDeadTime(const std::vector<double>& input,
                                                   const std::vector<double>& measured,
                                                   double cycle, bool freeStart,
                                                   std::string& whyNot);

}  // namespace korvan::sim
