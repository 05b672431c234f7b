#include "tools/sim/fopdt_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// Fewer samples than this hold no model.
constexpr std::size_t kLeastSamples = 20;
// Longer records are searched on block averages of the input, at most this many; the result is
// then judged on every sample.
constexpr std::size_t kMostSearched = 50000;
// The coarse grid of the search: lags from a tenth of a cycle to the record's span, dead times
// from 0 to half the span.
constexpr int kGridPoints = 24;
constexpr double kShortestLagCycles = 0.1;
constexpr double kLongestDeadTimeShare = 0.5;
// The fit is refined from the best point of the grid by a simplex search.
constexpr int kRefineSteps = 400;
constexpr double kRefineTolerance = 1e-10;
// A lag longer than this many spans of the record is a ramp to the data: no time constant.
constexpr double kLongestLagSpans = 2.0;

struct Record {
  std::vector<double> input;
  std::vector<double> measured;
  double cycle = 0.0;
  bool freeStart = false;
};

// The least-squares coefficients of y = c + K x for one lag and dead time, with the residual
// sum of squares; with a free start, y = c + K z + p (1 - s), where z is the response to the
// input from a lag at 0 with nothing in its dead time and s that to a unit step, so that p = K
// times the input the process rested at before the first sample.
struct LinearFit {
  double offset = 0.0;
  double gain = 0.0;
  double start = 0.0;  // p
  double residual = INFINITY;
};

// The response at every sample to `u`, held between samples and delayed by `deadTime`, through
// the lag, from 0 and with 0 before the first sample.
void LagResponse(const std::vector<double>& u, double cycle, double lag, double deadTime,
                 std::vector<double>& x) {
  const double a = std::exp(-cycle / lag);
  const double delay = deadTime / cycle;
  const auto whole = static_cast<long>(std::floor(delay));
  const double fraction = delay - static_cast<double>(whole);
  // Over one sample the delayed input holds the older value for `fraction` of it, then the newer.
  const double later = std::exp(-(1.0 - fraction) * cycle / lag);
  const double newer = 1.0 - later;
  const double older = later - a;
  const auto at = [&](long k) { return k < 0 ? 0.0 : u[static_cast<std::size_t>(k)]; };
  x.assign(u.size(), 0.0);
  for (std::size_t k = 0; k + 1 < u.size(); ++k) {
    const auto i = static_cast<long>(k);
    x[k + 1] = a * x[k] + newer * at(i - whole) + older * at(i - whole - 1);
  }
}

// Solves m p = v of order n (2 or 3) by elimination with pivoting; false when singular.
bool Solve(std::array<std::array<double, 3>, 3> m, std::array<double, 3> v, std::size_t n,
           std::array<double, 3>& p) {
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < n; ++row) {
      if (std::fabs(m[row][col]) > std::fabs(m[pivot][col])) pivot = row;
    }
    if (!(std::fabs(m[pivot][col]) > 1e-300)) return false;
    std::swap(m[col], m[pivot]);
    std::swap(v[col], v[pivot]);
    for (std::size_t row = col + 1; row < n; ++row) {
      const double factor = m[row][col] / m[col][col];
      for (std::size_t k = col; k < n; ++k) m[row][k] -= factor * m[col][k];
      v[row] -= factor * v[col];
    }
  }
  for (std::size_t col = n; col-- > 0;) {
    double sum = v[col];
    for (std::size_t k = col + 1; k < n; ++k) sum -= m[col][k] * p[k];
    p[col] = sum / m[col][col];
  }
  return true;
}

// The model's terms at every sample: z (or x, the rest at the first input included) and 1 - s.
struct Terms {
  std::vector<double> forced;
  std::vector<double> released;
};

void TermsOf(const Record& r, double lag, double deadTime, Terms& terms) {
  LagResponse(r.input, r.cycle, lag, deadTime, terms.forced);
  const std::vector<double> unit(r.input.size(), 1.0);
  LagResponse(unit, r.cycle, lag, deadTime, terms.released);
  for (double& s : terms.released) s = 1.0 - s;
  if (!r.freeStart) {
    for (std::size_t k = 0; k < terms.forced.size(); ++k) {
      terms.forced[k] += r.input[0] * terms.released[k];
    }
  }
}

double Predicted(const LinearFit& fit, const Terms& terms, std::size_t k) {
  return fit.offset + fit.gain * terms.forced[k] + fit.start * terms.released[k];
}

LinearFit FitLinear(const Record& r, const Terms& terms) {
  const std::size_t n = r.freeStart ? 3 : 2;
  std::array<std::array<double, 3>, 3> m{};
  std::array<double, 3> v{};
  for (std::size_t k = 0; k < terms.forced.size(); ++k) {
    const double y = r.measured[k];
    if (!std::isfinite(y)) continue;
    const std::array<double, 3> phi{1.0, terms.forced[k], terms.released[k]};
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) m[i][j] += phi[i] * phi[j];
      v[i] += phi[i] * y;
    }
  }
  std::array<double, 3> p{};
  LinearFit fit;
  if (!Solve(m, v, n, p)) return fit;
  fit.offset = p[0];
  fit.gain = p[1];
  fit.start = n == 3 ? p[2] : 0.0;
  // Summed again rather than formed from the normal equations, which cancel where the fit is
  // close.
  fit.residual = 0.0;
  for (std::size_t k = 0; k < terms.forced.size(); ++k) {
    const double y = r.measured[k];
    if (!std::isfinite(y)) continue;
    const double error = y - Predicted(fit, terms, k);
    fit.residual += error * error;
  }
  return fit;
}

// The residual of the best linear fit for a lag of e^`logLag` and a dead time.
double Cost(const Record& r, double logLag, double deadTime, Terms& terms) {
  const double span = r.cycle * static_cast<double>(r.input.size());
  const double lag = std::exp(logLag);
  if (deadTime < 0.0 || deadTime > span || !(lag > 0.0)) return INFINITY;
  TermsOf(r, lag, deadTime, terms);
  return FitLinear(r, terms).residual;
}

// Nelder and Mead's simplex on (log T, L), from `start` with steps `scale`.
std::array<double, 2> Refine(const Record& r, std::array<double, 2> start,
                             std::array<double, 2> scale) {
  Terms x;
  std::array<std::array<double, 2>, 3> p{start, start, start};
  p[1][0] += scale[0];
  p[2][1] += scale[1];
  std::array<double, 3> f{};
  for (std::size_t i = 0; i < 3; ++i) f[i] = Cost(r, p[i][0], p[i][1], x);
  for (int step = 0; step < kRefineSteps; ++step) {
    std::array<std::size_t, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return f[a] < f[b]; });
    const std::size_t best = order[0];
    const std::size_t worst = order[2];
    if (f[worst] - f[best] <= kRefineTolerance * (std::fabs(f[best]) + 1e-300)) break;
    std::array<double, 2> centre{};
    for (const std::size_t i : {order[0], order[1]}) {
      centre[0] += p[i][0] / 2.0;
      centre[1] += p[i][1] / 2.0;
    }
    const auto along = [&](double t) {
      return std::array<double, 2>{centre[0] + t * (p[worst][0] - centre[0]),
                                   centre[1] + t * (p[worst][1] - centre[1])};
    };
    const std::array<double, 2> reflected = along(-1.0);
    const double fr = Cost(r, reflected[0], reflected[1], x);
    if (fr < f[best]) {
      const std::array<double, 2> expanded = along(-2.0);
      const double fe = Cost(r, expanded[0], expanded[1], x);
      p[worst] = fe < fr ? expanded : reflected;
      f[worst] = std::min(fe, fr);
    } else if (fr < f[order[1]]) {
      p[worst] = reflected;
      f[worst] = fr;
    } else {
      const std::array<double, 2> contracted = along(0.5);
      const double fc = Cost(r, contracted[0], contracted[1], x);
      if (fc < f[worst]) {
        p[worst] = contracted;
        f[worst] = fc;
      } else {
        for (const std::size_t i : {order[1], order[2]}) {
          p[i] = {(p[i][0] + p[best][0]) / 2.0, (p[i][1] + p[best][1]) / 2.0};
          f[i] = Cost(r, p[i][0], p[i][1], x);
        }
      }
    }
  }
  const auto best = static_cast<std::size_t>(std::min_element(f.begin(), f.end()) - f.begin());
  return p[best];
}

// The record to search: block averages of the input, and the process value at each block's
// start, where it is longer than kMostSearched.
Record Searched(const Record& whole) {
  const std::size_t n = whole.input.size();
  const std::size_t factor = (n + kMostSearched - 1) / kMostSearched;
  if (factor <= 1) return whole;
  Record r;
  r.cycle = whole.cycle * static_cast<double>(factor);
  r.freeStart = whole.freeStart;
  for (std::size_t begin = 0; begin + factor <= n; begin += factor) {
    double sum = 0.0;
    for (std::size_t k = begin; k < begin + factor; ++k) sum += whole.input[k];
    r.input.push_back(sum / static_cast<double>(factor));
    r.measured.push_back(whole.measured[begin]);
  }
  // The first block's process value is at rest on the first input, as the model assumes.
  r.input[0] = whole.input[0];
  return r;
}

// The best point of the coarse grid: (log T, L).
std::array<double, 2> GridSearch(const Record& r) {
  const double span = r.cycle * static_cast<double>(r.input.size());
  const double shortest = std::log(kShortestLagCycles * r.cycle);
  const double longest = std::log(span);
  Terms x;
  std::array<double, 2> best{shortest, 0.0};
  double lowest = INFINITY;
  for (int i = 0; i < kGridPoints; ++i) {
    const double logLag = shortest + (longest - shortest) * i / (kGridPoints - 1);
    for (int j = 0; j < kGridPoints; ++j) {
      const double deadTime = kLongestDeadTimeShare * span * j / (kGridPoints - 1);
      const double cost = Cost(r, logLag, deadTime, x);
      if (cost < lowest) {
        lowest = cost;
        best = {logLag, deadTime};
      }
    }
  }
  return best;
}

}  // namespace

std::optional<FirstOrderFit> FitFirstOrderDeadTime(const std::vector<double>& input,
                                                   const std::vector<double>& measured,
                                                   double cycle, bool freeStart,
                                                   std::string& whyNot) {
  const Record whole{input, measured, cycle, freeStart};
  const std::size_t usable = static_cast<std::size_t>(
      std::count_if(measured.begin(), measured.end(), [](double y) { return std::isfinite(y); }));
  if (usable < kLeastSamples) {
    whyNot = "only " + std::to_string(usable) + " samples of the process value; a model needs " +
             std::to_string(kLeastSamples) + " at least";
    return std::nullopt;
  }
  const Record searched = Searched(whole);
  const double span = searched.cycle * static_cast<double>(searched.input.size());
  const double gridStep = std::log(span / (kShortestLagCycles * searched.cycle)) / kGridPoints;
  const std::array<double, 2> start = GridSearch(searched);
  const std::array<double, 2> found =
      Refine(searched, start, {gridStep, kLongestDeadTimeShare * span / kGridPoints});

  FirstOrderFit fit;
  const double lag = std::exp(found[0]);
  Terms terms;
  TermsOf(whole, lag, std::max(0.0, found[1]), terms);
  const LinearFit linear = FitLinear(whole, terms);
  double mean = 0.0;
  for (const double y : measured) mean += std::isfinite(y) ? y / static_cast<double>(usable) : 0.0;
  double total = 0.0;
  for (const double y : measured) total += std::isfinite(y) ? (y - mean) * (y - mean) : 0.0;
  fit.response.resize(input.size());
  for (std::size_t k = 0; k < input.size(); ++k) fit.response[k] = Predicted(linear, terms, k);
  fit.model = {linear.gain, lag, std::max(0.0, found[1])};
  fit.offset = linear.offset;
  fit.explained = total > 0.0 ? 1.0 - linear.residual / total : 0.0;
  fit.residualRms = std::sqrt(linear.residual / static_cast<double>(usable));
  if (!(total > 0.0) || !(std::fabs(linear.gain) > 0.0)) {
    whyNot = "the process value does not follow the input";
    return std::nullopt;
  }
  if (lag > kLongestLagSpans * span) {
    whyNot = "its lag would be " + FormatNumber(lag, 3) + " s, longer than the data's " +
             FormatNumber(span, 3) + " s: the response has not settled in the data";
    return std::nullopt;
  }
  if (fit.explained < kLeastExplained) {
    whyNot = "the best one explains only " + FormatNumber(100.0 * fit.explained, 3) +
             " % of the measured variation (" + FormatNumber(100.0 * kLeastExplained, 3) +
             " % at least)";
    return std::nullopt;
  }
  return fit;
}

}  // namespace korvan::sim
