// The recommended setting: what the library's KorvanRobustTuning forms from the two tuners'
// records, as a PLC program gets it. The simulator only runs the block and puts its outputs
// into words.
#pragma once

#include <optional>
#include <string>

#include "korvan.h"
#include "tools/sim/module.hpp"

namespace korvan::sim {

struct Recommendation {
  PIDParameters parameters{};
  double weight = 0.0;  // the set-point weight b, for KorvanPID2DOF
  // The model the setting rests on: K e^(-L s) / (1 + T s), or K e^(-L s) / s integrating.
  bool integrating = false;
  double gain = 0.0;
  double lag = 0.0;
  double deadTime = 0.0;
  double maxSensitivity = 0.0;  // predicted by the block on its model
  double outNoise = 0.0;        // predicted standard deviation of Out, % of the output span
  double noiseLevel = 0.0;      // the measurement noise it was designed for
  DINT status = 0;              // the block's code: the model it rests on, or a caution
  DINT modelCode = 0;           // the code of the model, also under a caution
  std::string basis;            // the figures the model rests on, in words
};

// KorvanRobustTuning on the records (a step record of nullptr: no step test), in a task of the
// given cycle time. None when the block refuses them; `refusal` then holds its code.
std::optional<Recommendation> RecommendFrom(const Module& module,
                                            const KorvanStepTuningInstance* step,
                                            const KorvanOscillationTuningInstance* relay,
                                            bool integrating, UDINT cycle, DINT* refusal);

// "1.996 e^(-1.215 s) / (1 + 8.276 s)", or "0.2244 e^(-1.809 s) / s".
std::string ModelText(const Recommendation& recommendation);

}  // namespace korvan::sim
