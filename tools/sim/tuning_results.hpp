// What the tuners found, as the main job and tune report it: each result in words, and the
// setting recommended from them with the notes that say what it rests on, or why there is none.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/experiments.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/plant.hpp"
#include "tools/sim/recommended.hpp"

namespace korvan::sim {

// The name of the recommended setting in the tables and in summary.json.
inline constexpr std::string_view kRecommended = "recommended";

// "Ks 2, T_sum 6.438 s" or "Ku 5.685, Tu 4.6 s".
std::string FoundText(const TuningResult& tuned);

// The recommended setting, KorvanRobustTuning's from the tuners' records (for a process that
// does not integrate, the step test's alone where the relay found nothing); none, with a note that
// says what is missing or what the block refused, when there is none. A relay result that the
// relay's own sampling or a disturbance may have made comes with a caution among the notes.
std::optional<Recommendation> Recommend(const Module& module, const TuningResult* step,
                                        const TuningResult* relay, const PlantSpec& plant,
                                        const ControllerSetup& controller,
                                        std::vector<std::string>& notes);

// The run of `method` among `results`; none when it did not run.
const TuningResult* RunOf(const std::vector<TuningResult>& results, Method method);
// Whether every tuner that ran found its result: the command's exit status says so.
bool AllFound(const std::vector<TuningResult>& results);

}  // namespace korvan::sim
