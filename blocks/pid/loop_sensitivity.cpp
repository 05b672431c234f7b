// The search walks the open loop L(jw) from low to high frequencies on a logarithmic grid. |L| and
// the phase come factor by factor from the controller's and the model's poles and zeros (the
// phase is never unwrapped numerically), and only the dead time turns the curve fast: where the
// curve can come near -1, an interval of the grid is cut so that the phase moves by at most
// pi / 8 per step, and the largest peaks of |S| are refined by a golden-section search. Crossings
// of the negative real axis left of -1 are counted for the Nyquist criterion. Everything runs in
// REAL with the library's own elementary functions, so that a target computes the host's figure
// bit for bit.
#include "dsys/arithmetic.hpp"

#include "blocks/pid/loop_sensitivity.hpp"

#include <cmath>

#include "blocks/pid/real_functions.hpp"

namespace korvan {
namespace {

// The grid reaches three decades below the slowest corner and two beyond the fastest; below,
// the integral action makes |L| large, beyond, no corner is left to change |L|.
constexpr REAL kDecadesBelow = 1000.0F;
constexpr REAL kDecadesAbove = 100.0F;
// The low end moves down until |L| is this large, so that the Nyquist curve starts out on the
// large arc around the poles at 0.
constexpr REAL kLargeLoopGain = 10.0F;
constexpr int kMostLowSteps = 12;
constexpr REAL kLowestFrequency = 1e-30F;
// The dead time's phase at the top of the grid: the sine reduces its argument through a long,
// which this keeps far within range; the models that tuners' figures give stay decades below.
constexpr REAL kLargestDeadTimePhase = 1e15F;
// Base grid points per decade: |L| changes by some 12 % between two of them at most.
constexpr REAL kPointsPerDecade = 20.0F;
constexpr REAL kMagnitudeSlack = 1.2F;
// Where |S| can reach the largest found, the phase moves by at most pi / 8 a step; where |L| is
// 1 or more, by at most pi / 2, so that no crossing of the negative real axis is missed. Beyond
// a budget of evaluations only the second holds.
constexpr REAL kFinePhaseStep = kPiReal / 8.0F;
constexpr REAL kCoarsePhaseStep = kPiReal / 2.0F;
constexpr int kFineBudget = 1500;
constexpr int kMostSubsteps = 256;
// Golden-section steps over a bracket of two grid steps: 0.618^24 leaves 10^-5 of it.
constexpr int kRefineSteps = 24;
constexpr REAL kGoldenShare = 0.618034F;

struct Point {
  REAL w;
  REAL magnitude;  // |L(jw)|
  REAL phase;      // arg L(jw), continuous in w
  REAL sensitivity;
};

// |S| from |L| and the phase: 1 / |1 + L|.
REAL SensitivityOf(REAL magnitude, REAL phase) {
  const REAL cosine = SinCos(phase).cosine;
  const REAL distance = 1.0F + magnitude * magnitude + 2.0F * magnitude * cosine;
  return distance > 0.0F ? 1.0F / std::sqrt(distance) : 0.0F;
}

class OpenLoop {
 public:
  OpenLoop(const PIDParameters& pid, const ProcessModel& model) : pid_(pid), model_(model) {}

  Point At(REAL w) const {
    const PIDParameters& p = pid_;
    // The controller over the common denominator j w Ti (1 + j w Tf).
    const REAL numeratorRe = 1.0F - w * w * p.IntegrationTime * (p.DerivativeTime + p.FilterTime);
    const REAL numeratorIm = w * (p.IntegrationTime + p.FilterTime);
    const REAL wTf = w * p.FilterTime;
    const REAL wT = w * model_.lag;
    REAL magnitude = p.Gain * model_.gain *
                     std::sqrt(numeratorRe * numeratorRe + numeratorIm * numeratorIm) /
                     (w * p.IntegrationTime * std::sqrt((1.0F + wTf * wTf) * (1.0F + wT * wT)));
    REAL phase = UpperArgument(numeratorIm, numeratorRe) - kHalfPiReal - ArcTangent(wTf) -
                 ArcTangent(wT) - w * model_.deadTime;
    if (model_.integrating) {
      magnitude = magnitude / w;
      phase = phase - kHalfPiReal;
    }
    return {w, magnitude, phase, SensitivityOf(magnitude, phase)};
  }

 private:
  const PIDParameters& pid_;
  const ProcessModel& model_;
};

// The odd multiples of pi below the phase: one more at every crossing of the negative real axis.
long HalfTurns(REAL phase) {
  return static_cast<long>(std::floor((phase + kPiReal) / (2.0F * kPiReal)));
}

struct Peak {
  REAL low;
  REAL high;
  REAL value;
};

// Walks the grid: the largest |S| and its two best brackets, and the encirclements of -1.
class Walk {
 public:
  void Visit(const Point& point) {
    if (count_ >= 2 && last_.sensitivity >= beforeLast_.sensitivity &&
        last_.sensitivity >= point.sensitivity) {
      Keep({beforeLast_.w, point.w, last_.sensitivity});
    }
    largest_ = std::fmax(largest_, point.sensitivity);
    if (count_ >= 1) {
      Cross(last_, point);
    }
    beforeLast_ = last_;
    last_ = point;
    count_ = count_ + 1;
  }

  // Where |S| cannot reach the largest found: |1 + L| >= | |L| - 1 |.
  bool Matters(REAL smallest, REAL largest) const {
    const REAL bound = largest_ > 1.0F ? 1.0F / largest_ : 1.0F;
    return largest * kMagnitudeSlack >= 1.0F - bound &&
           smallest <= kMagnitudeSlack * (1.0F + bound);
  }

  REAL Largest() const { return largest_; }
  const Peak* Peaks() const { return peaks_; }
  long Encirclements() const { return encirclements_; }

 private:
  void Keep(const Peak& peak) {
    if (peak.value > peaks_[0].value) {
      peaks_[1] = peaks_[0];
      peaks_[0] = peak;
    } else if (peak.value > peaks_[1].value) {
      peaks_[1] = peak;
    }
  }

  // Crossings of the negative real axis between a and b, counted where |L| > 1 there (by
  // interpolation in log |L| over the phase): a falling phase passes -1 clockwise.
  void Cross(const Point& a, const Point& b) {
    const long from = HalfTurns(a.phase);
    const long to = HalfTurns(b.phase);
    if (from == to) {
      return;
    }
    const REAL logA = NaturalLog(a.magnitude);
    const REAL logB = NaturalLog(b.magnitude);
    // With |L| at most 1 at both ends no crossing between them lies left of -1; a dead time far
    // beyond the other corners turns the phase by so many half turns there that counting them
    // one by one would not end.
    if (logA <= 0.0F && logB <= 0.0F) {
      return;
    }
    const long lowest = from < to ? from : to;
    const long highest = from < to ? to : from;
    for (long turn = lowest; turn < highest; ++turn) {
      const REAL line = (2.0F * static_cast<REAL>(turn) + 1.0F) * kPiReal;
      const REAL share = (line - a.phase) / (b.phase - a.phase);
      if (logA + share * (logB - logA) > 0.0F) {
        encirclements_ = encirclements_ + (to < from ? 1L : -1L);
      }
    }
  }

  Point last_{};
  Point beforeLast_{};
  long count_ = 0;
  REAL largest_ = 0.0F;
  Peak peaks_[2] = {};
  long encirclements_ = 0;
};

// The largest |S| in the bracket, by golden-section search in log w.
REAL RefinePeak(const OpenLoop& loop, const Peak& peak) {
  REAL a = NaturalLog(peak.low);
  REAL b = NaturalLog(peak.high);
  REAL c = b - kGoldenShare * (b - a);
  REAL d = a + kGoldenShare * (b - a);
  REAL fc = loop.At(Exponential(c)).sensitivity;
  REAL fd = loop.At(Exponential(d)).sensitivity;
  for (int i = 0; i < kRefineSteps; ++i) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - kGoldenShare * (b - a);
      fc = loop.At(Exponential(c)).sensitivity;
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + kGoldenShare * (b - a);
      fd = loop.At(Exponential(d)).sensitivity;
    }
  }
  return std::fmax(fc, fd);
}

bool Positive(REAL value) { return value > 0.0F && std::isfinite(value); }
bool NotNegative(REAL value) { return value >= 0.0F && std::isfinite(value); }

bool Judged(const PIDParameters& p, const ProcessModel& m) {
  return Positive(p.Gain) && Positive(p.IntegrationTime) && NotNegative(p.DerivativeTime) &&
         NotNegative(p.FilterTime) && (p.DerivativeTime == 0.0F || p.FilterTime > 0.0F) &&
         Positive(m.gain) && NotNegative(m.lag) && NotNegative(m.deadTime);
}

void Corner(REAL time, REAL& slowest, REAL& fastest) {
  if (time > 0.0F) {
    const REAL w = 1.0F / time;
    slowest = std::fmin(slowest, w);
    fastest = std::fmax(fastest, w);
  }
}

}  // namespace

LoopRobustness RobustnessOf(const PIDParameters& pid, const ProcessModel& model) {
  constexpr LoopRobustness kUnstable{0.0F, false};
  if (!Judged(pid, model)) {
    return kUnstable;
  }
  const OpenLoop loop(pid, model);
  REAL slowest = 1.0F / pid.IntegrationTime;
  REAL fastest = slowest;
  Corner(pid.FilterTime, slowest, fastest);
  Corner(pid.DerivativeTime, slowest, fastest);
  Corner(model.lag, slowest, fastest);
  Corner(model.deadTime, slowest, fastest);
  REAL low = slowest / kDecadesBelow;
  const REAL high = fastest * kDecadesAbove;
  if (!(low > 0.0F) || !std::isfinite(high) || !(high * model.deadTime <= kLargestDeadTimePhase)) {
    return kUnstable;
  }
  for (int i = 0;
       i < kMostLowSteps && low > kLowestFrequency && loop.At(low).magnitude < kLargeLoopGain;
       ++i) {
    low = low / 10.0F;
  }
  // Corners so far apart that the grid's span leaves REAL belong to no process a tuner measures.
  const REAL span = high / low;
  if (!std::isfinite(span)) {
    return kUnstable;
  }
  const int points =
      static_cast<int>(std::ceil(NaturalLog(span) / NaturalLog(10.0F) * kPointsPerDecade));
  const REAL ratio = Exponential(NaturalLog(span) / static_cast<REAL>(points));

  Walk walk;
  Point previous = loop.At(low);
  const Point first = previous;
  walk.Visit(previous);
  int evaluations = 0;
  for (int i = 1; i <= points; ++i) {
    const Point next = loop.At(i == points ? high : previous.w * ratio);
    const REAL smallest = std::fmin(previous.magnitude, next.magnitude);
    const REAL largest = std::fmax(previous.magnitude, next.magnitude);
    REAL step = 0.0F;
    if (evaluations < kFineBudget && walk.Matters(smallest, largest)) {
      step = kFinePhaseStep;
    } else if (largest * kMagnitudeSlack >= 1.0F) {
      step = kCoarsePhaseStep;
    }
    int substeps = 1;
    if (step > 0.0F) {
      const REAL turns = std::ceil(std::fabs(next.phase - previous.phase) / step);
      substeps = turns < static_cast<REAL>(kMostSubsteps) ? static_cast<int>(turns) : kMostSubsteps;
      substeps = substeps < 1 ? 1 : substeps;
    }
    const REAL subratio =
        substeps > 1 ? Exponential(NaturalLog(next.w / previous.w) / static_cast<REAL>(substeps))
                     : 1.0F;
    REAL w = previous.w;
    for (int k = 1; k < substeps; ++k) {
      w = w * subratio;
      walk.Visit(loop.At(w));
    }
    walk.Visit(next);
    evaluations = evaluations + substeps;
    previous = next;
  }

  REAL ms = walk.Largest();
  for (int k = 0; k < 2; ++k) {
    const Peak& peak = walk.Peaks()[k];
    if (peak.value > 0.0F) {
      ms = std::fmax(ms, RefinePeak(loop, peak));
    }
  }
  // Beyond the grid |L| no longer grows; a dead time turns the curve round at that radius
  // without end.
  const REAL tail = previous.magnitude;
  if (model.deadTime > 0.0F) {
    if (tail >= 1.0F) {
      return kUnstable;
    }
    ms = std::fmax(ms, 1.0F / (1.0F - tail));
  }
  // The Nyquist curve closes over the large arc around the poles at 0 (one of the integral
  // action, one of an integrating process), from the mirror of the first point to it.
  long encirclements = 2 * walk.Encirclements();
  if (first.magnitude > 1.0F) {
    encirclements = encirclements + HalfTurns(-first.phase) - HalfTurns(first.phase);
  }
  if (encirclements != 0) {
    return kUnstable;
  }
  return {ms, true};
}

}  // namespace korvan
