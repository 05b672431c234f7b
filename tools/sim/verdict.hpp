// The verdict on a loop: its robustness figures as table cells, and its judgement in words, as
// the tables, the charts and summary.json give them.
#pragma once

#include <optional>
#include <string>

#include "tools/sim/loop_analysis.hpp"

namespace korvan::sim {

// In words: "unstable", else robust, acceptable or aggressive by Ms, with "does not settle" when
// a response judged in the run does not.
std::string Judgement(const std::optional<Robustness>& robustness, bool settles);
// "Ms 1.66, gain margin 3.6, phase margin 57.4 deg: acceptable".
std::string RobustnessText(const std::optional<Robustness>& robustness, bool settles);
// The gain margin and the phase margin as table cells: "inf" when there is no crossover.
std::string GainMarginCell(const std::optional<Robustness>& robustness);
std::string PhaseMarginCell(const std::optional<Robustness>& robustness);
std::string SensitivityCell(const std::optional<Robustness>& robustness);

}  // namespace korvan::sim
