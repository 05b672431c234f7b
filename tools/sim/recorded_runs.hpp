// The runs whose files a command writes: a tuning run's time series and chart, and a loop run
// with its figures of merit, each taken over the stretch of the run it describes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/sim/experiments.hpp"
#include "tools/sim/metrics.hpp"
#include "tools/sim/plant.hpp"
#include "tools/sim/session.hpp"

namespace korvan::sim {

// A tuning run's time series and chart: tune-step.csv, tune-step.svg, ...
void WriteTuning(Session& session, const TuningResult& result, const PlantSpec& plant);

struct LoopRun {
  std::string name;  // file name stem
  LoopSetup setup;
  LoopResult result;
  std::optional<LoopMetrics> setPoint;
  std::optional<LoopMetrics> load;
  std::vector<std::string> notes;  // events that could not be judged
};

LoopRun RunAndJudge(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                    std::string name, const LoopSetup& setup);
// False when a response judged in the run does not settle within it.
bool Settles(const LoopRun& run);
// The run's time series and chart: NAME.csv, NAME.svg.
void WriteLoop(Session& session, const LoopRun& run, const std::string& title,
               const PlantSpec& plant, const std::string& judgement);

}  // namespace korvan::sim
