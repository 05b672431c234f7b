// The runs a commissioning engineer makes on a process: a tuning run with either tuner, and a
// closed loop with the PID block. Each run builds its own plant and tasks and leaves every block
// disabled, its platform memory given back, when it ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "korvan.h"
#include "tools/sim/loop_analysis.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/plant.hpp"
#include "tools/sim/runtime.hpp"
#include "tools/sim/trace.hpp"

namespace korvan::sim {

// The longest run in controller cycles: each cycle keeps a row of the time series in memory.
inline constexpr double kMostControllerCycles = 1e7;

// The controller side shared by tuners and PID: its task and its output range.
struct ControllerSetup {
  UDINT cycle = 10000;  // controller task cycle time, us
  double outMin = 0.0;
  double outMax = 100.0;
  bool invert = false;  // reverse-acting process
};

struct TuningOptions {
  double stepHeight = 20.0;   // step tuning: output during the step, units of the output
  double settlingTime = 5.0;  // step tuning: rest window, s
  double maxStepTime = 0.0;   // step tuning: longest step phase, s, 0 = no limit
  double setValue = 100.0;    // oscillation tuning: set point of the oscillation
  double maxTime = 3600.0;    // simulated time after which a run without result is given up, s
};

enum class Method { kStep, kOscillation };
const char* MethodName(Method method);

struct TuningResult {
  Method method = Method::kStep;
  bool found = false;
  std::string failure;  // why there is no result, when there is none
  PIDParameters parameters{};
  double quality = 0.0;   // %
  double duration = 0.0;  // simulated s until the result
  // What the tuner measured: the step test's static gain Ks and sum time constant T_sum (s), or
  // the relay's critical gain Ku and period Tu (s).
  double measuredGain = 0.0;
  double measuredTime = 0.0;
  // The tuner's record as the run left it: what KorvanRobustTuning reads for the recommended
  // setting, and what the tune chart marks.
  KorvanStepTuningInstance stepRecord{};
  KorvanOscillationTuningInstance relayRecord{};
  Trace trace;
};

TuningResult RunTuning(Method method, const Module& module, const PlantSpec& plant,
                       const ControllerSetup& controller, const TuningOptions& options,
                       Progress& progress);

// A time interval of a PID mode: Manual with an output, or Hold.
struct ModeInterval {
  double from = 0.0;  // s
  double to = 0.0;    // s
  double out = 0.0;   // manual output
};

// Whether the mode is on at `t`: from the interval's start, until its end.
bool Within(const std::optional<ModeInterval>& interval, double t);

// KorvanPID2DOF's FeedForward over a loop: a constant, or a logged series, each value holding
// from its time to the next (the first one from the start).
struct FeedForward {
  double constant = 0.0;
  std::vector<double> times;  // s, increasing
  std::vector<double> values;
  double At(double t) const;
};

struct LoopSetup {
  std::string name;  // for the progress line
  PIDParameters parameters{};
  double startValue = 0.0;  // the process at rest here, and the set value before the step
  double setValue = 0.0;    // the set value from stepAt on
  double stepAt = 1.0;      // s
  double load = 0.0;        // load step at the process input
  double loadAt = 1.0;      // s
  double duration = 60.0;   // s
  std::optional<ModeInterval> manual;
  std::optional<ModeInterval> hold;
  // With weights the loop runs KorvanPID2DOF, its proportional and derivative parts acting on
  // b SetValue - ActValue and c SetValue - ActValue, with its dead band and feed-forward;
  // without, KorvanPID.
  struct Weights {
    double proportional = 1.0;  // b
    double derivative = 0.0;    // c
  };
  std::optional<Weights> weights;
  double deadBand = 0.0;  // ErrorDeadBand
  FeedForward feedForward;
};

struct LoopResult {
  Trace trace;
  std::vector<std::string> notes;  // warnings the PID block gave on its parameters
  // Of the controller and the plant as their blocks published them; none when a model is missing.
  std::optional<Robustness> robustness;
};

// How robust KorvanPID with these parameters is on the plant, from the models the blocks publish
// once they have taken their parameters, without running the loop; none when a model is
// missing. Throws RunError when a block refuses its parameters.
std::optional<Robustness> JudgeSetting(const Module& module, const PlantSpec& plant,
                                       const ControllerSetup& controller,
                                       const PIDParameters& parameters);

// Throws RunError when the PID block refuses the parameters.
LoopResult RunLoop(const Module& module, const PlantSpec& plant, const ControllerSetup& controller,
                   const LoopSetup& setup, Progress& progress);

}  // namespace korvan::sim
