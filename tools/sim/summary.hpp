// What the commands write into summary.json, piece by piece: the plant, the controller, a PID
// setting, what a tuner found, how robust a loop is and the figures of its responses, the notes.
// Each piece is a member or an object of the summary object the caller has open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"
#include "tools/sim/experiments.hpp"
#include "tools/sim/json.hpp"
#include "tools/sim/loop_analysis.hpp"
#include "tools/sim/metrics.hpp"
#include "tools/sim/plant.hpp"
#include "tools/sim/recommended.hpp"
#include "tools/sim/session.hpp"

namespace korvan::sim {

void AddPlant(JsonWriter& summary, const PlantSpec& plant);
void AddController(JsonWriter& summary, const ControllerSetup& controller);
// Gain, Ti_s, Td_s and Tf_s.
void AddParameters(JsonWriter& summary, const PIDParameters& parameters);
void AddNotes(JsonWriter& summary, const std::vector<std::string>& notes);
// Whether the tuner found a result, and what: its quality, measured figures and parameters.
void AddTuning(JsonWriter& summary, const TuningResult& tuned);
// The figures of a run and of its robustness.
void AddRobustness(JsonWriter& summary, const std::optional<Robustness>& robustness,
                   const std::string& judgement);
void AddMetrics(JsonWriter& summary, std::string_view key, const std::optional<LoopMetrics>& m);
// Ends the list of settings and the summary with the model of the recommendation and the notes,
// and writes it.
void EndSummary(Session& session, JsonWriter& summary,
                const std::optional<Recommendation>& recommendation,
                const std::vector<std::string>& notes);

}  // namespace korvan::sim
