// The simulated process: gain, up to two lags, dead time and optional integrating behaviour,
// built from the module's own blocks and run in a task of its own. Measurement noise comes from
// a seeded generator; a load disturbance adds to the manipulated variable at the process input.
#pragma once

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "korvan.h"
#include "tools/sim/block.hpp"
#include "tools/sim/loop_analysis.hpp"
#include "tools/sim/module.hpp"

namespace korvan::sim {

struct PlantSpec {
  double gain = 1.0;             // K
  double lag1 = 0.0;             // T1, s
  double lag2 = 0.0;             // T2, s
  double deadTime = 0.0;         // L, s
  bool integrating = false;      // I
  double noise = 0.0;            // standard deviation of the measurement noise
  UDINT seed = 1;                // of the noise generator
  double load = 0.0;             // size of the load step, units of the manipulated variable
  std::optional<double> loadAt;  // s after the start of a loop
  UDINT cycle = 1000;            // dt: the plant task's cycle time, us
};

// The plant of the main job: a PT2 with dead time.
inline constexpr std::string_view kDefaultPlant = "K=2 T1=5 T2=1 L=0.5";

// Reads "K=2 T1=5 T2=1 L=0.5": KEY=VALUE pairs separated by spaces or commas.
PlantSpec ReadPlant(std::string_view text);
// The keys with their units and defaults, for --help.
std::string PlantKeysHelp();
// The plantSpec as KEY=VALUE pairs, the defaults left out.
std::string Describe(const PlantSpec& plantSpec);
// The blocks the plant is made of, in signal order: "KorvanPT2 -> KorvanTimeDelay".
std::string PlantStructure(const PlantSpec& plantSpec);
// Looks up the entries the plant needs; throws RunError when the module lacks one.
void RequirePlantEntries(const Module& module, const PlantSpec& plantSpec);
// Sum of the time constants and the dead time: the time scale of the process, s.
double SumTimeConstant(const PlantSpec& plantSpec);

class Plant {
 public:
  // The process starts at rest with its output at `restValue`.
  Plant(const Module& module, const PlantSpec& plantSpec, double restValue);

  // The manipulated variable that holds the process at its rest value.
  double RestInput() const { return restInput_; }
  // Load disturbance from now on, added to the manipulated variable.
  void SetLoad(double load) { load_ = load; }
  double Load() const { return load_; }

  // One call of the plant task.
  void Step(REAL manipulated);
  // The process value, and the value the controller measures (with noise).
  REAL Output() const { return output_; }
  REAL Measure();

  // The process as its blocks publish it, once they have taken their parameters: the models of
  // their system reference records in series, and the dead time the delay line realises.
  std::optional<LinearModel> Model() const;

 private:
  PlantSpec spec_;
  double restInput_;
  double load_ = 0.0;
  REAL output_;
  bool started_ = false;
  std::unique_ptr<Block<KorvanIntegratorInstance>> integrator_;
  std::unique_ptr<Block<KorvanPT1Instance>> pt1_;
  std::unique_ptr<Block<KorvanPT2Instance>> pt2_;
  std::unique_ptr<Block<KorvanTimeDelayInstance>> delay_;
  std::mt19937 generator_;
  std::normal_distribution<double> noise_;
};

}  // namespace korvan::sim
