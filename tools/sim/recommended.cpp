#include "tools/sim/recommended.hpp"

#include <cmath>
#include <numbers>

namespace korvan::sim {
namespace {

// The AMIGO rules (Astrom and Hagglund 2004; Advanced PID Control, 2006), their constants as
// published.
constexpr double kGainBase = 0.2;
constexpr double kGainPerLagRatio = 0.45;
constexpr double kIntegralDeadTimeShare = 0.4;
constexpr double kIntegralLagShare = 0.8;
constexpr double kIntegralLagInDenominator = 0.1;
constexpr double kDerivativeShare = 0.5;
constexpr double kDerivativeDeadTimeShare = 0.3;
constexpr double kIntegratingGain = 0.45;
constexpr double kIntegratingIntegral = 8.0;
constexpr double kIntegratingDerivative = 0.5;
// Above this normalised dead time L / (L + T) a full proportional kick no longer overshoots.
constexpr double kWeightedDeadTimeBound = 0.5;
// The derivative filter keeps the controller close to the ideal PID the rules assume.
constexpr double kFilterDivisor = 10.0;

}  // namespace

std::optional<ProcessModel> FitSelfRegulating(double ks, double ku, double tu) {
  const double loopGain = ks * ku;
  if (!(loopGain > 1.0) || !(tu > 0.0)) {
    return std::nullopt;
  }
  const double wu = 2.0 * std::numbers::pi / tu;
  ProcessModel model;
  model.gain = ks;
  model.lag = std::sqrt(loopGain * loopGain - 1.0) / wu;
  model.deadTime = (std::numbers::pi - std::atan(wu * model.lag)) / wu;
  return model;
}

// With K = |ks| and d the relay's half step, the cycle on K e^(-L s) / (1 + T s) has
// a = K d - (K d - e) e^(-L / T) and Tu / 2 = L + T ln((K d + a) / (K d - e)), so
// T = (Tu / 2) / ln((K d + a) / (K d - a)) and L = T ln((K d - e) / (K d - a)).
std::optional<ProcessModel> FitLimitCycle(double ks, double relayAmplitude, double amplitude,
                                          double hysteresis, double tu) {
  const double kd = std::fabs(ks) * relayAmplitude;
  if (!(amplitude > 0.0) || !(kd > amplitude) || !(hysteresis >= 0.0) || !(kd > hysteresis) ||
      !(tu > 0.0)) {
    return std::nullopt;
  }
  ProcessModel model;
  model.gain = ks;
  model.lag = (tu / 2.0) / std::log((kd + amplitude) / (kd - amplitude));
  model.deadTime = model.lag * std::log((kd - hysteresis) / (kd - amplitude));
  if (!(model.deadTime > 0.0) || !std::isfinite(model.lag)) {
    return std::nullopt;
  }
  return model;
}

ProcessModel FitIntegrating(double ku, double tu) {
  ProcessModel model;
  model.integrating = true;
  model.deadTime = tu / 4.0;
  model.gain = 2.0 * std::numbers::pi / tu / ku;
  return model;
}

PIDParameters AmigoSettings(const ProcessModel& model) {
  const double l = model.deadTime;
  double gain = 0.0;
  double ti = 0.0;
  double td = 0.0;
  if (model.integrating) {
    gain = kIntegratingGain / (model.gain * l);
    ti = kIntegratingIntegral * l;
    td = kIntegratingDerivative * l;
  } else {
    const double t = model.lag;
    gain = (kGainBase + kGainPerLagRatio * t / l) / model.gain;
    ti = l * (kIntegralDeadTimeShare * l + kIntegralLagShare * t) /
         (l + kIntegralLagInDenominator * t);
    td = kDerivativeShare * l * t / (kDerivativeDeadTimeShare * l + t);
  }
  return {static_cast<REAL>(gain), static_cast<REAL>(ti), static_cast<REAL>(td),
          static_cast<REAL>(td / kFilterDivisor)};
}

double AmigoSetPointWeight(const ProcessModel& model) {
  if (model.integrating) {
    return 0.0;
  }
  const double tau = model.deadTime / (model.deadTime + model.lag);
  return tau > kWeightedDeadTimeBound ? 1.0 : 0.0;
}

}  // namespace korvan::sim
