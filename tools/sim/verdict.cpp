#include "tools/sim/verdict.hpp"

#include <cmath>

#include "tools/sim/values.hpp"

namespace korvan::sim {

std::string Judgement(const std::optional<Robustness>& robustness, bool settles) {
  if (robustness && !robustness->stable) {
    return "unstable";
  }
  std::string text = robustness ? SensitivityClass(robustness->maxSensitivity) : "not analysed";
  // Tasks whose cycles are long against the loop make it another loop than the continuous
  // model's: their holds' lag at the crossover says how far.
  const double holdLag = robustness ? HoldLag(*robustness) : 0.0;
  if (robustness && holdLag > 0.0 && holdLag >= robustness->phaseMargin.value_or(INFINITY)) {
    text = "unstable with the tasks' sampling";
  } else if (holdLag > kLargestHoldLag) {
    text = "not judged: the tasks' holds add " + FormatNumber(holdLag, 3) + " deg at the crossover";
  }
  if (!settles) {
    text += ", does not settle within the run";
  }
  return text;
}

// The peak of |S| means nothing for a loop that is unstable: no figure is shown for it.
std::string SensitivityCell(const std::optional<Robustness>& robustness) {
  return robustness && robustness->stable ? FormatNumber(robustness->maxSensitivity, 3) : "-";
}

std::string GainMarginCell(const std::optional<Robustness>& robustness) {
  if (!robustness) return "-";
  return robustness->gainMargin ? FormatNumber(*robustness->gainMargin, 3) : "inf";
}

std::string PhaseMarginCell(const std::optional<Robustness>& robustness) {
  if (!robustness) return "-";
  return robustness->phaseMargin ? FormatNumber(*robustness->phaseMargin, 3) : "inf";
}

std::string RobustnessText(const std::optional<Robustness>& robustness, bool settles) {
  const std::string judgement = Judgement(robustness, settles);
  if (!robustness) {
    return judgement;
  }
  return "Ms " + SensitivityCell(robustness) + ", gain margin " + GainMarginCell(robustness) +
         ", phase margin " + PhaseMarginCell(robustness) + " deg: " + judgement;
}

}  // namespace korvan::sim
