#include "tools/sim/loop_analysis.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace korvan::sim {
namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;

// The frequency grid reaches this factor beyond the slowest and the fastest element.
constexpr double kGridReach = 1000.0;
// Base grid points per decade: between two of them |L| changes by a few per cent at most.
constexpr double kPointsPerDecade = 100.0;
// Bound on the change of |L| between two base points (a slope of up to three orders).
constexpr double kMagnitudeSlack = 1.1;
// Where |L| matters, the grid is refined until the phase moves by at most this much per step,
// so that no pass by -1 is missed; past a budget of evaluations, more coarsely, but still by less
// than half a turn, which the count of encirclements needs.
constexpr double kFinePhaseStep = kPi / 8.0;
constexpr double kCoarsePhaseStep = kPi / 2.0;
constexpr long kFineBudget = 4'000'000;
// Local maxima of |S| within this share of the largest one are refined.
constexpr double kCandidateShare = 0.95;
constexpr int kSearchSteps = 80;
// The owner word the program holds records with.
constexpr UDINT kRecordOwner = 1;

// The loop as gain, roots and dead time.
struct ZeroPoleGain {
  double gain = 1.0;  // ratio of the leading coefficients
  std::vector<Complex> zeros;
  std::vector<Complex> poles;
  int integrators = 0;  // poles at s = 0 less zeros there
  double deadTime = 0.0;
};

// Adds the roots of `coefficients` (ascending powers) other than 0 to `roots`, counts those at 0
// into `atZero` and multiplies `lead` by the leading coefficient. False for a polynomial of order
// above two, or one that is zero.
bool AddRoots(std::vector<double> coefficients, std::vector<Complex>& roots, int& atZero,
              double& lead) {
  while (!coefficients.empty() && coefficients.back() == 0.0) {
    coefficients.pop_back();
  }
  if (coefficients.empty()) {
    return false;
  }
  std::size_t low = 0;
  while (coefficients[low] == 0.0) {
    ++low;
  }
  atZero += static_cast<int>(low);
  coefficients.erase(coefficients.begin(), coefficients.begin() + static_cast<long>(low));
  lead *= coefficients.back();
  if (coefficients.size() == 2) {
    roots.emplace_back(-coefficients[0] / coefficients[1]);
  } else if (coefficients.size() == 3) {
    const double c = coefficients[0];
    const double b = coefficients[1];
    const double a = coefficients[2];
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant >= 0.0) {
      // The root of larger magnitude first, the other from the product: no cancellation.
      const double q = -0.5 * (b + std::copysign(std::sqrt(discriminant), b));
      roots.emplace_back(q / a);
      roots.emplace_back(c / q);
    } else {
      const double re = -b / (2.0 * a);
      const double im = std::sqrt(-discriminant) / (2.0 * std::fabs(a));
      roots.emplace_back(re, im);
      roots.emplace_back(re, -im);
    }
  } else if (coefficients.size() > 3) {
    return false;
  }
  return true;
}

std::optional<ZeroPoleGain> Factorise(const LinearModel& model) {
  ZeroPoleGain zpk;
  zpk.deadTime = model.deadTime;
  int zerosAtZero = 0;
  int polesAtZero = 0;
  double numeratorLead = 1.0;
  double denominatorLead = 1.0;
  for (const Rational& factor : model.factors) {
    if (!AddRoots(factor.numerator, zpk.zeros, zerosAtZero, numeratorLead) ||
        !AddRoots(factor.denominator, zpk.poles, polesAtZero, denominatorLead)) {
      return std::nullopt;
    }
  }
  for (const Complex& pole : zpk.poles) {
    if (pole.real() >= 0.0) {
      return std::nullopt;
    }
  }
  zpk.gain = numeratorLead / denominatorLead;
  zpk.integrators = polesAtZero - zerosAtZero;
  return zpk;
}

// The phase of jw - r, continuous in w > 0 for any root off the imaginary axis: for a root in the
// right half-plane it is taken as pi + arg(r - jw), whose argument stays in the right half-plane.
double RootPhase(Complex difference, Complex root) {
  return root.real() > 0.0 ? kPi + std::arg(-difference) : std::arg(difference);
}

struct Sample {
  double w = 0.0;
  double magnitude = 0.0;
  double phase = 0.0;  // summed factor by factor: continuous in w, not wrapped
  Complex value;
};

Sample At(const ZeroPoleGain& zpk, double w) {
  const Complex s(0.0, w);
  Sample sample;
  sample.w = w;
  double magnitude = std::fabs(zpk.gain);
  double phase = zpk.gain < 0.0 ? -kPi : 0.0;
  for (const Complex& zero : zpk.zeros) {
    magnitude *= std::abs(s - zero);
    phase += RootPhase(s - zero, zero);
  }
  for (const Complex& pole : zpk.poles) {
    magnitude /= std::abs(s - pole);
    phase -= RootPhase(s - pole, pole);
  }
  magnitude *= std::pow(w, -zpk.integrators);
  phase -= zpk.integrators * kPi / 2.0 + w * zpk.deadTime;
  sample.magnitude = magnitude;
  sample.phase = phase;
  sample.value = std::polar(magnitude, phase);
  return sample;
}

double Sensitivity(const Sample& sample) { return 1.0 / std::abs(1.0 + sample.value); }

// Counts the odd multiples of pi below `phase`: it changes by one wherever the curve crosses the
// negative real axis.
long HalfTurns(double phase) { return static_cast<long>(std::floor((phase + kPi) / (2.0 * kPi))); }

// The frequency in [low, high] where `f` changes sign, f(low) and f(high) of opposite signs.
template <class F>
double Bisect(double low, double high, F f) {
  const bool rising = f(low) < 0.0;
  for (int i = 0; i < kSearchSteps; ++i) {
    const double middle = std::sqrt(low * high);
    if ((f(middle) < 0.0) == rising) {
      low = middle;
    } else {
      high = middle;
    }
  }
  return std::sqrt(low * high);
}

// The largest |S| in [low, high] around a local maximum, by golden-section search in log w.
double RefineMaximum(const ZeroPoleGain& zpk, double low, double high) {
  const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
  double a = std::log(low);
  double b = std::log(high);
  double c = b - ratio * (b - a);
  double d = a + ratio * (b - a);
  double fc = Sensitivity(At(zpk, std::exp(c)));
  double fd = Sensitivity(At(zpk, std::exp(d)));
  for (int i = 0; i < kSearchSteps; ++i) {
    if (fc > fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - ratio * (b - a);
      fc = Sensitivity(At(zpk, std::exp(c)));
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + ratio * (b - a);
      fd = Sensitivity(At(zpk, std::exp(d)));
    }
  }
  return std::max(fc, fd);
}

struct Bracket {
  double low;
  double high;
  double value;
};

// Walks the frequency response from low to high frequencies, sample by sample.
class Walk {
 public:
  explicit Walk(const ZeroPoleGain& zpk) : zpk_(zpk) {}

  void Visit(const Sample& sample) {
    const double sensitivity = Sensitivity(sample);
    if (count_ >= 2 && last_.sensitivity >= beforeLast_.sensitivity &&
        last_.sensitivity >= sensitivity && last_.sensitivity >= kCandidateShare * largest_) {
      candidates_.push_back({beforeLast_.sample.w, sample.w, last_.sensitivity});
    }
    largest_ = std::max(largest_, sensitivity);
    if (count_ >= 1) {
      Between(last_.sample, sample);
    }
    beforeLast_ = last_;
    last_ = {sample, sensitivity};
    ++count_;
  }

  // Below this |L| a stretch of the response cannot raise the largest |S| found so far, since
  // |1 + L| >= 1 - |L|.
  double MagnitudeThatMatters() const {
    return largest_ > 0.0 ? std::max(0.0, 1.0 - 1.0 / largest_) : 0.0;
  }

  double Largest() const { return largest_; }
  const std::vector<Bracket>& Candidates() const { return candidates_; }
  const std::optional<double>& GainMargin() const { return gainMargin_; }
  const std::optional<double>& PhaseMargin() const { return phaseMargin_; }
  double Crossover() const { return crossover_; }
  long Encirclements() const { return encirclements_; }

 private:
  struct Visited {
    Sample sample;
    double sensitivity = 0.0;
  };

  void Between(const Sample& a, const Sample& b) {
    if ((a.magnitude - 1.0) * (b.magnitude - 1.0) <= 0.0 && a.magnitude != b.magnitude) {
      // How far the crossover lies from -1 along the unit circle, either way: a crossover that a
      // phase lead has brought into the upper half-plane is as far from -1 as its angle says,
      // not past it. Which side of -1 the loop is on, the count of encirclements tells.
      const double w = Bisect(a.w, b.w, [&](double x) { return At(zpk_, x).magnitude - 1.0; });
      const double margin =
          180.0 - std::fabs(std::remainder(At(zpk_, w).phase, 2.0 * kPi)) * 180.0 / kPi;
      if (!phaseMargin_ || margin < *phaseMargin_) {
        phaseMargin_ = margin;
        crossover_ = w;
      }
    }
    const long from = HalfTurns(a.phase);
    const long to = HalfTurns(b.phase);
    // Where |L| stays well below 1 a crossing only matters for the gain margin.
    const bool outside = std::max(a.magnitude, b.magnitude) * kMagnitudeSlack > 1.0;
    for (long turn = std::min(from, to); turn < std::max(from, to); ++turn) {
      // The negative real axis at phase (2 turn + 1) pi: where it is crossed, and how far out.
      const double line = (2.0 * static_cast<double>(turn) + 1.0) * kPi;
      const bool first = !gainMargin_ && line == -kPi;
      if (!first && !outside) {
        continue;
      }
      const double w = Bisect(a.w, b.w, [&](double x) { return At(zpk_, x).phase - line; });
      const double magnitude = At(zpk_, w).magnitude;
      if (first) {
        gainMargin_ = 1.0 / magnitude;
      }
      if (magnitude > 1.0) {
        // Left of -1: a falling phase passes it clockwise.
        encirclements_ += to < from ? 1 : -1;
      }
    }
  }

  const ZeroPoleGain& zpk_;
  Visited last_;
  Visited beforeLast_;
  long count_ = 0;
  double largest_ = 0.0;
  std::vector<Bracket> candidates_;
  std::optional<double> gainMargin_;
  std::optional<double> phaseMargin_;
  double crossover_ = 0.0;
  long encirclements_ = 0;  // clockwise, over w > 0
};

// The logarithmic grid of the search: three decades beyond the slowest and the fastest element,
// the corners of the roots and the dead time.
struct Grid {
  double low = 0.0;
  double high = 0.0;
  long points = 0;
};

Grid GridFor(const ZeroPoleGain& zpk) {
  double slowest = INFINITY;
  double fastest = 0.0;
  const auto corner = [&](double w) {
    slowest = std::min(slowest, w);
    fastest = std::max(fastest, w);
  };
  for (const Complex& root : zpk.zeros) corner(std::abs(root));
  for (const Complex& root : zpk.poles) corner(std::abs(root));
  if (zpk.deadTime > 0.0) corner(1.0 / zpk.deadTime);
  if (fastest == 0.0) corner(1.0);
  Grid grid;
  grid.low = slowest / kGridReach;
  grid.high = fastest * kGridReach;
  grid.points = static_cast<long>(std::ceil(std::log10(grid.high / grid.low) * kPointsPerDecade));
  return grid;
}

// Walks the grid from its low end, refined between two points wherever |L| is large enough to
// matter; returns the sample at its high end.
Sample WalkGrid(const ZeroPoleGain& zpk, const Grid& grid, Walk& walk) {
  Sample previous = At(zpk, grid.low);
  walk.Visit(previous);
  long evaluations = 0;
  for (long i = 1; i <= grid.points; ++i) {
    const double w = grid.low * std::pow(grid.high / grid.low,
                                         static_cast<double>(i) / static_cast<double>(grid.points));
    const Sample next = At(zpk, w);
    long steps = 1;
    if (std::max(previous.magnitude, next.magnitude) * kMagnitudeSlack >=
        walk.MagnitudeThatMatters()) {
      const double step = evaluations < kFineBudget ? kFinePhaseStep : kCoarsePhaseStep;
      steps =
          std::max(1L, static_cast<long>(std::ceil(std::fabs(next.phase - previous.phase) / step)));
    }
    for (long k = 1; k < steps; ++k) {
      walk.Visit(At(zpk, previous.w * std::pow(w / previous.w, static_cast<double>(k) /
                                                                   static_cast<double>(steps))));
    }
    walk.Visit(next);
    evaluations += steps;
    previous = next;
  }
  return previous;
}

// The largest |S| the walk met, each high local peak refined.
double PeakSensitivity(const ZeroPoleGain& zpk, const Walk& walk) {
  double peak = walk.Largest();
  for (const Bracket& candidate : walk.Candidates()) {
    if (candidate.value >= kCandidateShare * walk.Largest()) {
      peak = std::max(peak, RefineMaximum(zpk, candidate.low, candidate.high));
    }
  }
  return peak;
}

// Nyquist with no open-loop pole in the right half-plane: the closed loop is stable when the
// whole curve does not encircle -1. The part for w < 0 mirrors the one for w > 0 and crosses
// the negative real axis in the same sense; near w = 0 the curve closes over the small half
// circle around the poles at 0, where L ~ gain / s^n turns clockwise by n pi. With a dead time,
// a loop gain of 1 or more at high frequencies encircles -1 without end.
bool Stable(const ZeroPoleGain& zpk, const Walk& walk, const Sample& first, const Sample& last) {
  long encirclements = 2 * walk.Encirclements();
  if (first.magnitude > 1.0) {
    const double asymptote = (zpk.gain < 0.0 ? -kPi : 0.0) - zpk.integrators * kPi / 2.0;
    const double offset = first.phase - asymptote;
    const double start = asymptote + zpk.integrators * kPi - offset;
    encirclements += HalfTurns(start) - HalfTurns(first.phase);
  }
  const bool endless = zpk.deadTime > 0.0 && last.magnitude >= 1.0;
  return encirclements == 0 && !endless;
}

}  // namespace

std::optional<Rational> ReadSystemReference(const ADDRESS& systemReference) {
  SystemReferenceRecordType* record = KorvanRecordOf(&systemReference);
  if (record == nullptr) {
    return std::nullopt;
  }
  // Held while it is copied, as any consumer reads it.
  SystemReferenceRecordType copy{};
  const bool ready = KorvanRecordHold(record, kRecordOwner) == KorvanRecordReady &&
                     KorvanRecordRead(record, &copy) != 0;
  KorvanRecordRelease(record, kRecordOwner);
  if (!ready || copy.SampleTime != 0.0F) {
    return std::nullopt;
  }
  Rational model;
  model.numerator.assign(std::begin(copy.Numerator), std::end(copy.Numerator));
  model.denominator.assign(std::begin(copy.Denominator), std::end(copy.Denominator));
  if (std::all_of(model.denominator.begin(), model.denominator.end(),
                  [](double c) { return c == 0.0; })) {
    return std::nullopt;
  }
  return model;
}

Rational PidTransfer(const PIDParameters& parameters, bool derivative) {
  const double k = parameters.Gain;
  const double ti = parameters.IntegrationTime;
  const double td = derivative ? parameters.DerivativeTime : 0.0;
  const double tf = td > 0.0 ? parameters.FilterTime : 0.0;
  if (ti > 0.0) {
    return {{k, k * (ti + tf), k * ti * (td + tf)}, {0.0, ti, ti * tf}};
  }
  return {{k, k * (tf + td)}, {1.0, tf}};
}

LinearModel Series(const LinearModel& first, const LinearModel& second) {
  LinearModel model = first;
  model.factors.insert(model.factors.end(), second.factors.begin(), second.factors.end());
  model.deadTime += second.deadTime;
  return model;
}

std::optional<Robustness> Analyse(const LinearModel& openLoop) {
  const std::optional<ZeroPoleGain> factorised = Factorise(openLoop);
  if (!factorised || factorised->gain == 0.0) {
    return std::nullopt;
  }
  const ZeroPoleGain& zpk = *factorised;
  const Grid grid = GridFor(zpk);
  Walk walk(zpk);
  const Sample first = At(zpk, grid.low);
  const Sample last = WalkGrid(zpk, grid, walk);

  Robustness robustness;
  robustness.maxSensitivity = PeakSensitivity(zpk, walk);
  robustness.gainMargin = walk.GainMargin();
  robustness.phaseMargin = walk.PhaseMargin();
  robustness.crossover = walk.Crossover();
  robustness.highFrequencyGain = last.magnitude;
  robustness.stable = Stable(zpk, walk, first, last);
  if (!robustness.stable && robustness.phaseMargin) {
    robustness.phaseMargin = -*robustness.phaseMargin;
  }
  return robustness;
}

double HoldLag(const Robustness& robustness) {
  if (!(robustness.holdDelay > 0.0)) return 0.0;
  if (robustness.crossover > 0.0) return robustness.crossover * robustness.holdDelay * 180.0 / kPi;
  return robustness.highFrequencyGain >= 1.0 ? INFINITY : 0.0;
}

const char* SensitivityClass(double maxSensitivity) {
  if (maxSensitivity <= kRobustSensitivity) return "robust";
  if (maxSensitivity <= kAggressiveSensitivity) return "acceptable";
  return "aggressive";
}

}  // namespace korvan::sim
