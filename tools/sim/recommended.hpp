// The recommended setting: what the library's KorvanRobustTuning forms from the two tuners'
// records, as a PLC program gets it. The simulator only runs the block and puts its outputs
// into words.
#pragma once

#include <optional>
#include <string>

#include "korvan.h"
#include "tools/sim/json.hpp"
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

// What the setting rests on, for the tables: "AMIGO on Ks, Ku and Tu".
std::string FromText(const Recommendation& recommendation);

// The setting in words: the block, its rule, the model and what it was fitted to, the predicted
// Ms, the filter and the noise, the set-point weight.
std::string RecommendationText(const Recommendation& recommendation);

// The model the setting rests on, the block's code and predictions, as the object `key`.
void AddRecommendedModel(JsonWriter& summary, const Recommendation& recommendation,
                         std::string_view key);

// "KorvanRobustTuning: " and the block's caution where it shows one beside its model's code, else
// empty.
std::string BlockCaution(const Recommendation& recommendation);

}  // namespace korvan::sim
