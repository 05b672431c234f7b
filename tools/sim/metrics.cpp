#include "tools/sim/metrics.hpp"

#include <algorithm>
#include <cmath>

namespace korvan::sim {
namespace {

// The response counts as settled only when it stays in the band for at least this share of the
// judged window: a value that just enters the band at the end of the run has not settled.
constexpr double kShareInBand = 0.25;

struct Window {
  std::size_t first;
  std::size_t end;
};

// The span between two instants of the runtime's microsecond clock, as the nearest double to
// its decimal: 7.79, not the 7.789999999999999 a subtraction leaves.
double Span(double from, double to) { return std::round((to - from) * 1e6) / 1e6; }

Window Judged(const Trace& trace, double at, double until) {
  const auto begin = trace.time.begin();
  const auto first = std::lower_bound(begin, trace.time.end(), at);
  const auto end = std::lower_bound(first, trace.time.end(), until);
  return {static_cast<std::size_t>(first - begin), static_cast<std::size_t>(end - begin)};
}

double Iae(const Trace& trace, Window window) {
  double iae = 0.0;
  for (std::size_t i = window.first; i + 1 < window.end; ++i) {
    iae +=
        std::fabs(trace.setValue[i] - trace.processValue[i]) * (trace.time[i + 1] - trace.time[i]);
  }
  return iae;
}

std::optional<double> SettlingTime(const Trace& trace, Window window, double target, double band,
                                   double at, double until) {
  if (window.first >= window.end) {
    return std::nullopt;
  }
  std::size_t inside = window.end;  // first sample of the last stretch inside the band
  for (std::size_t i = window.end; i-- > window.first;) {
    if (std::fabs(trace.processValue[i] - target) > band) {
      break;
    }
    inside = i;
  }
  if (inside == window.end || until - trace.time[inside] < kShareInBand * (until - at)) {
    return std::nullopt;
  }
  return Span(at, trace.time[inside]);
}

}  // namespace

LoopMetrics SetPointMetrics(const Trace& trace, double at, double from, double to, double until) {
  LoopMetrics metrics;
  const Window window = Judged(trace, at, until);
  const double step = to - from;
  metrics.iae = Iae(trace, window);
  if (step == 0.0 || window.first >= window.end) {
    return metrics;
  }
  const double direction = step > 0.0 ? 1.0 : -1.0;
  double beyond = 0.0;
  std::optional<double> reached10;
  for (std::size_t i = window.first; i < window.end; ++i) {
    const double progress = (trace.processValue[i] - from) / step;
    beyond = std::max(beyond, (trace.processValue[i] - to) * direction);
    if (!reached10 && progress >= 0.1) {
      reached10 = trace.time[i];
    }
    if (reached10 && !metrics.riseTime && progress >= 0.9) {
      metrics.riseTime = Span(*reached10, trace.time[i]);
    }
  }
  metrics.overshoot = beyond / std::fabs(step) * 100.0;
  metrics.settlingTime =
      SettlingTime(trace, window, to, kSettlingBand * std::fabs(step), at, until);
  return metrics;
}

LoopMetrics LoadMetrics(const Trace& trace, double at, double setValue, double until) {
  LoopMetrics metrics;
  const Window window = Judged(trace, at, until);
  metrics.iae = Iae(trace, window);
  if (window.first >= window.end) {
    return metrics;
  }
  double peak = 0.0;
  for (std::size_t i = window.first; i < window.end; ++i) {
    peak = std::max(peak, std::fabs(trace.processValue[i] - setValue));
  }
  metrics.peakDeviation = peak;
  const double band = kSettlingBand * (setValue != 0.0 ? std::fabs(setValue) : peak);
  metrics.settlingTime = SettlingTime(trace, window, setValue, band, at, until);
  return metrics;
}

}  // namespace korvan::sim
