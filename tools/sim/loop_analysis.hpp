// How robust a closed loop is, judged from its open loop's frequency response: the controller's
// and the plant's continuous models, as their blocks publish them, with the dead time exact.
#pragma once

#include <optional>
#include <vector>

#include "korvan.h"

namespace korvan::sim {

// A continuous transfer function, numerator and denominator in ascending powers of s.
struct Rational {
  std::vector<double> numerator;
  std::vector<double> denominator;
};

// Transfer functions in series with a dead time: a plant, a controller or a whole open loop.
struct LinearModel {
  std::vector<Rational> factors;
  double deadTime = 0.0;  // s
};

// The model in the system reference record a block's SystemReference output points to, held
// while it is read: none while there is no record, while it is not complete, or when it holds a
// discrete model or no denominator.
std::optional<Rational> ReadSystemReference(const ADDRESS& systemReference);

// The PID law K (1 + 1/(Ti s) + Td s/(1 + Tf s)) over its common denominator (Ti s) (1 + Tf s),
// or (1 + Tf s) alone without integral action; without `derivative`, the law without its
// derivative part.
Rational PidTransfer(const PIDParameters& parameters, bool derivative);

// The two in series.
LinearModel Series(const LinearModel& first, const LinearModel& second);

// Usual bounds of the maximum sensitivity: up to 1.4 robust, up to 2 acceptable, above aggressive.
inline constexpr double kRobustSensitivity = 1.4;
inline constexpr double kAggressiveSensitivity = 2.0;

struct Robustness {
  double maxSensitivity = 0.0;  // Ms: the largest |1 / (1 + L(jw))|
  // 1 / |L| at the lowest frequency where the phase of L reaches -180 deg; none when it never does.
  std::optional<double> gainMargin;
  // Where |L| = 1, how far L lies from -1 along the unit circle (180 deg + arg L for a phase lag
  // of less than a half turn), the least over all such frequencies, in [0, 180] deg, and
  // negative for an unstable loop; none when |L| never crosses 1.
  std::optional<double> phaseMargin;
  // No encirclement of -1 by the Nyquist curve, and a loop gain that falls below 1 at high
  // frequencies where a dead time would otherwise add poles without end.
  bool stable = false;
  // The frequency of the crossover the phase margin is taken at (rad/s, 0 without one), and |L|
  // at the top of the frequency grid: what a delay would act on.
  double crossover = 0.0;
  double highFrequencyGain = 0.0;
  // The delay of the holds of the tasks' outputs between their calls, about half a cycle of each
  // task, which the continuous model leaves out; 0 where the loop is not run in tasks.
  double holdDelay = 0.0;
};

// None when the loop is not of the kind judged here: a factor of order above two, a pole in the
// right half-plane or on the imaginary axis other than at 0, or no loop gain at all.
std::optional<Robustness> Analyse(const LinearModel& openLoop);

// "robust", "acceptable" or "aggressive", by the maximum sensitivity.
const char* SensitivityClass(double maxSensitivity);

// The phase lag in deg that the holds add at the crossover: infinite for a loop whose gain does
// not fall below 1, which any delay makes unstable; 0 without holds.
double HoldLag(const Robustness& robustness);
// Past this lag at the crossover the continuous model's figures no longer stand for the loop.
inline constexpr double kLargestHoldLag = 10.0;

}  // namespace korvan::sim
