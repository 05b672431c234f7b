// The fits, the rules and the filter of the robust setting. The limit cycle of a relay of half
// step d with the switching band +-e on K e^(-Ls) / (1 + Ts) has the half swing
// a = K d - (K d - e) e^(-L/T) and the half period Tu / 2 = L + T ln((K d + a) / (K d - e)); the
// relations divide by K d - a, which a dead time that dominates takes to 0, so that a Ks a few
// per cent off leaves them meaningless. They are therefore evaluated with Ks taken a tolerance
// low, and where even that leaves too little of K d - a, the model is the dead-time-dominant
// limit of both relations (T -> 0, L -> Tu / 2), on which the AMIGO rule gives K Ks = 0.2,
// Ti = 0.4 L and no derivative: robust whatever small lag the process has.
//
// Without a relay test the model is the step test's own, fitted to the response's area and
// spread: the kind of step-response model the AMIGO rule was derived for.
//
// On an integrating process K e^(-Ls) / (s (1 + Ts)) the relay's cycle has the same period and
// swing for a whole family of lags T (with L and K to match): the relay alone cannot tell a
// dominant lag from none. The setting for it is the one whose largest Ms over that whole family
// is smallest (found offline over the family from T = 0 to T = 100 Tu / 2, with the band up to
// 15 % of the swing), and the Ms reported is the largest over five members of the family.
#include "dsys/arithmetic.hpp"

#include "blocks/pid/robust_design.hpp"

#include <cmath>

#include "blocks/pid/real_functions.hpp"

namespace korvan {
namespace {

// The AMIGO PID rule for Ks e^(-Ls) / (1 + Ts) (Astrom and Hagglund 2004; Advanced PID Control,
// 2006, chapter 7), aimed at Ms 1.4, and their PI rule, taken where the derivative would only
// carry noise.
constexpr REAL kGainBase = 0.2F;
constexpr REAL kGainPerLagRatio = 0.45F;
constexpr REAL kIntegralDeadTimeShare = 0.4F;
constexpr REAL kIntegralLagShare = 0.8F;
constexpr REAL kIntegralLagInDenominator = 0.1F;
constexpr REAL kDerivativeShare = 0.5F;
constexpr REAL kDerivativeDeadTimeShare = 0.3F;
constexpr REAL kPiGainBase = 0.15F;
constexpr REAL kPiGainShare = 0.35F;
constexpr REAL kPiIntegralDeadTimeShare = 0.35F;
constexpr REAL kPiIntegralLagShare = 13.0F;
constexpr REAL kPiIntegralCross = 12.0F;
constexpr REAL kPiIntegralDeadTime = 7.0F;
// Above this normalised dead time L / (L + T) a full proportional kick no longer overshoots.
constexpr REAL kWeightedDeadTimeBound = 0.5F;
// A filter of a tenth of the derivative time keeps the controller close to the rule's ideal PID.
constexpr REAL kFilterDivisor = 10.0F;
// A PID whose filter the noise lengthens until its Ms exceeds this is replaced by the PI.
constexpr REAL kDerivativeSensitivityBound = 1.6F;
// The Ks tolerance the limit-cycle fit must survive, and the share of K d - a it needs; a swing
// beyond this factor of Ks d means that the two tests did not see the same linear process.
constexpr REAL kGainTolerance = 0.05F;
constexpr REAL kLeastDistance = 0.02F;
constexpr REAL kMostSwingOverGainStep = 1.5F;
// The integrating process from the relay alone: Kp = 0.14 Ku, Ti = 1.5 Tu, Td = 0.4 Tu, with a
// filter of at most a fifth of Td (worst Ms over the family 1.44 with Tf = Td / 10, 1.50 with a
// fifth, at a band of 2 % of the swing).
constexpr REAL kRelayGainShare = 0.14F;
constexpr REAL kRelayIntegralShare = 1.5F;
constexpr REAL kRelayDerivativeShare = 0.4F;
constexpr REAL kRelayLongestFilterShare = 0.2F;
constexpr REAL kFamilyLags[] = {0.0F, 0.1F, 1.0F, 10.0F, 100.0F};  // T over Tu / 2
constexpr int kBisectionSteps = 40;

REAL Square(REAL x) { return x * x; }

PIDParameters AmigoPid(const ProcessModel& m) {
  const REAL l = m.deadTime;
  const REAL t = m.lag;
  const REAL gain = (kGainBase + kGainPerLagRatio * t / l) / m.gain;
  const REAL ti = l * (kIntegralDeadTimeShare * l + kIntegralLagShare * t) /
                  (l + kIntegralLagInDenominator * t);
  const REAL td = kDerivativeShare * l * t / (kDerivativeDeadTimeShare * l + t);
  return {gain, ti, td, td / kFilterDivisor};
}

PIDParameters AmigoPi(const ProcessModel& m) {
  const REAL l = m.deadTime;
  const REAL t = m.lag;
  const REAL gain =
      kPiGainBase / m.gain + (kPiGainShare - l * t / Square(l + t)) * t / (m.gain * l);
  const REAL ti = kPiIntegralDeadTimeShare * l +
                  kPiIntegralLagShare * l * t * t /
                      (t * t + kPiIntegralCross * l * t + kPiIntegralDeadTime * l * l);
  return {gain, ti, 0.0F, 0.0F};
}

// The describing function's model: static gain Ks, and gain 1 / Ku with phase -180 deg at
// 2 pi / Tu. None where Ks Ku <= 1.
bool DescribingModel(REAL ks, const RelayFigures& relay, ProcessModel* model) {
  const REAL loopGain = ks * relay.criticalGain;
  if (!(loopGain > 1.0F)) {
    return false;
  }
  const REAL wu = 2.0F * kPiReal / relay.criticalPeriod;
  const REAL lag = std::sqrt(loopGain * loopGain - 1.0F) / wu;
  *model = {ks, lag, (kPiReal - ArcTangent(wu * lag)) / wu, false};
  return model->deadTime > 0.0F;
}

// The limit cycle's model for the gain k: T = (Tu / 2) / ln((k d + a) / (k d - a)),
// L = T ln((k d - e) / (k d - a)). None where k d - a is too small a share of k d to survive
// the gain's tolerance.
bool LimitCycleModel(REAL k, const RelayFigures& relay, ProcessModel* model) {
  const REAL kd = k * relay.relayStep;
  const REAL a = relay.amplitude;
  if (!(kd - a >= kLeastDistance * kd) || !(kd > relay.band)) {
    return false;
  }
  const REAL lag = (relay.criticalPeriod / 2.0F) / NaturalLog((kd + a) / (kd - a));
  const REAL deadTime = lag * NaturalLog((kd - relay.band) / (kd - a));
  *model = {k, lag, deadTime, false};
  return deadTime > 0.0F && std::isfinite(lag);
}

REAL SetPointWeight(const ProcessModel& m) {
  return m.deadTime / (m.deadTime + m.lag) > kWeightedDeadTimeBound ? 1.0F : 0.0F;
}

// The shortest filter time from `shortest` up to `longest` that keeps the noise at Out within
// the bound; `longest` and false when none does.
bool FilterFor(PIDParameters pid, REAL noise, REAL noiseBound, REAL cycle, REAL shortest,
               REAL longest, REAL* filter) {
  pid.FilterTime = shortest;
  if (noise * NoiseGainOf(pid, cycle) <= noiseBound) {
    *filter = shortest;
    return true;
  }
  pid.FilterTime = longest;
  if (noise * NoiseGainOf(pid, cycle) > noiseBound) {
    *filter = longest;
    return false;
  }
  REAL low = shortest;
  REAL high = longest;
  for (int i = 0; i < kBisectionSteps; ++i) {
    pid.FilterTime = 0.5F * (low + high);
    (noise * NoiseGainOf(pid, cycle) > noiseBound ? low : high) = pid.FilterTime;
  }
  *filter = high;
  return true;
}

// A filter of at least one cycle: below that KorvanPID switches the derivative off.
REAL ShortestFilter(const PIDParameters& pid, REAL cycle) {
  const REAL tenth = pid.DerivativeTime / kFilterDivisor;
  return tenth > cycle ? tenth : cycle;
}

// The member of the integrating family with the lag t: the gain from the swing and the dead
// time from the half period (Tu / 2 = P):
//   a = K d (P / 2 - tau0), tau0 = t ln(2 / (1 + e^(-P/t))),
//   2 e / (K d) = P - 2 L - 2 t + 4 t e^(-(P - L)/t) / (1 + e^(-P/t)).
// The right side is convex in L and falls below the left by L = P; false where it is below
// already at L = 0 (no dead time fits).
bool FamilyMember(const RelayFigures& relay, REAL t, ProcessModel* member) {
  const REAL p = relay.criticalPeriod / 2.0F;
  const REAL d = relay.relayStep;
  const REAL a = relay.amplitude;
  if (t == 0.0F) {
    const REAL gain = 2.0F * a / (d * p);
    *member = {gain, 0.0F, 0.5F * p - relay.band / (gain * d), true};
    return member->deadTime > 0.0F;
  }
  const REAL decay = Exponential(-p / t);
  const REAL tau0 = t * NaturalLog(2.0F / (1.0F + decay));
  const REAL gain = 2.0F * a / (d * (p - 2.0F * tau0));
  const REAL bandTime = 2.0F * relay.band / (gain * d);
  const auto excess = [&](REAL l) {
    return p - 2.0F * l - 2.0F * t + 4.0F * t * Exponential(-(p - l) / t) / (1.0F + decay) -
           bandTime;
  };
  if (!(gain > 0.0F) || !(excess(0.0F) >= 0.0F)) {
    return false;
  }
  REAL low = 0.0F;
  REAL high = p;
  for (int i = 0; i < kBisectionSteps; ++i) {
    const REAL middle = 0.5F * (low + high);
    (excess(middle) >= 0.0F ? low : high) = middle;
  }
  *member = {gain, t, low, true};
  return true;
}

void FinishNoise(RobustSetting* s, REAL noise, REAL noiseBound, REAL cycle) {
  s->outNoise = noise * NoiseGainOf(s->pid, cycle);
  s->noiseAboveBound = s->noiseAboveBound || s->outNoise > noiseBound;
}

// The rest of a self-regulating setting once its model and AMIGO PID are chosen: the set-point
// weight, the derivative filter from the noise (or the PI where the derivative would carry noise
// and little else), and the Ms on the model; false where the setting is not stable on it.
bool FinishSelfRegulating(RobustSetting s, REAL noise, REAL noiseBound, REAL cycle,
                          RobustSetting* setting) {
  s.proportionalWeight = SetPointWeight(s.model);
  bool derivative = s.pid.DerivativeTime > 0.0F;
  if (derivative) {
    REAL filter = 0.0F;
    const REAL shortest = ShortestFilter(s.pid, cycle);
    derivative =
        shortest < s.pid.DerivativeTime &&
        FilterFor(s.pid, noise, noiseBound, cycle, shortest, s.pid.DerivativeTime, &filter) &&
        filter < s.pid.DerivativeTime;
    if (derivative) {
      s.pid.FilterTime = filter;
      const LoopRobustness pid = RobustnessOf(s.pid, s.model);
      derivative = pid.stable && pid.maxSensitivity <= kDerivativeSensitivityBound;
      s.maxSensitivity = pid.maxSensitivity;
    }
    if (!derivative) {
      s.pid = AmigoPi(s.model);
    }
  }
  if (!derivative) {
    const LoopRobustness pi = RobustnessOf(s.pid, s.model);
    if (!pi.stable) {
      return false;
    }
    s.maxSensitivity = pi.maxSensitivity;
  }
  FinishNoise(&s, noise, noiseBound, cycle);
  *setting = s;
  return true;
}

}  // namespace

bool SwingFitsGain(REAL ks, REAL amplitude, REAL relayStep) {
  return amplitude <= kMostSwingOverGainStep * ks * relayStep;
}

REAL NoiseGainOf(const PIDParameters& pid, REAL cycle) {
  const REAL k = pid.Gain;
  if (!(pid.DerivativeTime > 0.0F) || !(pid.FilterTime >= cycle)) {
    return k;
  }
  const REAL a = Exponential(-cycle / pid.FilterTime);
  const REAL g = k * pid.DerivativeTime * (1.0F - a) / cycle;
  return std::sqrt(Square(k + g) + g * g * (1.0F - a) / (1.0F + a));
}

bool SelfRegulatingSetting(const StepFigures& step, const RelayFigures& relay, REAL noise,
                           REAL noiseBound, REAL cycle, RobustSetting* setting) {
  const REAL ks = step.processGain;
  if (!SwingFitsGain(ks, relay.amplitude, relay.relayStep)) {
    return false;
  }
  RobustSetting s{};
  if (LimitCycleModel(ks * (1.0F - kGainTolerance), relay, &s.model)) {
    // The lag and dead time of the cautious fit; the gain the step test measured.
    s.model.gain = ks;
    s.basis = Basis::LimitCycle;
    s.pid = AmigoPid(s.model);
  } else {
    s.model = {ks, 0.0F, relay.criticalPeriod / 2.0F, false};
    s.basis = Basis::DeadTimeLimit;
    s.pid = {kGainBase / ks, kIntegralDeadTimeShare * s.model.deadTime, 0.0F, 0.0F};
  }
  ProcessModel describing{};
  if (DescribingModel(ks, relay, &describing) && AmigoPid(describing).Gain < s.pid.Gain) {
    s.model = describing;
    s.basis = Basis::DescribingFunction;
    s.pid = AmigoPid(describing);
  }
  return FinishSelfRegulating(s, noise, noiseBound, cycle, setting);
}

bool StepModelSetting(const StepFigures& step, REAL noise, REAL noiseBound, REAL cycle,
                      RobustSetting* setting) {
  RobustSetting s{};
  const REAL lag = step.lag >= cycle ? step.lag : 0.0F;
  const REAL deadTime = step.deadTime > cycle ? step.deadTime : cycle;
  s.model = {step.processGain, lag, deadTime, false};
  s.basis = Basis::StepModel;
  s.pid = AmigoPid(s.model);
  return FinishSelfRegulating(s, noise, noiseBound, cycle, setting);
}

bool IntegratingSetting(const RelayFigures& relay, REAL noise, REAL noiseBound, REAL cycle,
                        RobustSetting* setting) {
  RobustSetting s{};
  if (!FamilyMember(relay, 0.0F, &s.model)) {
    return false;
  }
  s.basis = Basis::RelayAlone;
  s.proportionalWeight = 0.0F;
  const REAL tu = relay.criticalPeriod;
  s.pid = {kRelayGainShare * relay.criticalGain, kRelayIntegralShare * tu,
           kRelayDerivativeShare * tu, 0.0F};
  const REAL shortest = ShortestFilter(s.pid, cycle);
  const REAL longest = kRelayLongestFilterShare * s.pid.DerivativeTime;
  REAL filter = shortest;
  if (shortest < longest) {
    s.noiseAboveBound = !FilterFor(s.pid, noise, noiseBound, cycle, shortest, longest, &filter);
  }
  s.pid.FilterTime = filter;
  for (const REAL lagShare : kFamilyLags) {
    ProcessModel member{};
    if (FamilyMember(relay, lagShare * tu / 2.0F, &member)) {
      const LoopRobustness loop = RobustnessOf(s.pid, member);
      if (!loop.stable) {
        return false;
      }
      s.maxSensitivity = std::fmax(s.maxSensitivity, loop.maxSensitivity);
    }
  }
  FinishNoise(&s, noise, noiseBound, cycle);
  *setting = s;
  return true;
}

}  // namespace korvan
