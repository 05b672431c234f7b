// Figures of merit of a closed-loop response, computed on the process value without noise.
#pragma once

#include <optional>

#include "tools/sim/trace.hpp"

namespace korvan::sim {

// The band of the settling time: 2 % of the step (set-point step) or of the set value (load).
inline constexpr double kSettlingBand = 0.02;

struct LoopMetrics {
  std::optional<double> overshoot;      // % of the set-point step
  std::optional<double> peakDeviation;  // largest |set value - process value| after a load step
  std::optional<double> riseTime;       // s from 10 % to 90 % of the step
  std::optional<double> settlingTime;   // s from the event until the value stays in the band
  double iae = 0.0;                     // integral of |set value - process value|, units x s
};

// A set-point step from `from` to `to` at `at`, judged over [at, until).
LoopMetrics SetPointMetrics(const Trace& trace, double at, double from, double to, double until);

// A load step at `at` under the constant set value `setValue`, judged over [at, until).
LoopMetrics LoadMetrics(const Trace& trace, double at, double setValue, double until);

}  // namespace korvan::sim
