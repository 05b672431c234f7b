// korvan-sim's analysis of a loop on the caller's numbers: the very code its tables come from.
#include <cstddef>
#include <optional>

#include "python/native/korvan_python.h"
#include "tools/sim/loop_analysis.hpp"
#include "tools/sim/metrics.hpp"

namespace {

using korvan::sim::LoopMetrics;
using korvan::sim::Trace;

// Copies the caller's three arrays into a Trace of its own, so they need to stay valid only during
// the call. Each must hold at least `rows` values, since one count bounds all three.
Trace TraceOf(const LREAL* time, const LREAL* setValue, const LREAL* processValue,
              std::size_t rows) {
  Trace trace;
  trace.time.assign(time, time + rows);
  trace.setValue.assign(setValue, setValue + rows);
  trace.processValue.assign(processValue, processValue + rows);
  return trace;
}

// Splits an optional into value and flag for the C structure. An empty one gives 0.0 with flag 0,
// a computed zero gives 0.0 with flag 1, so only the flag tells them apart.
void Put(const std::optional<double>& value, LREAL& to, BOOL& has) {
  has = value.has_value() ? 1U : 0U;
  to = value.value_or(0.0);
}

// Writes every field of *out, so the caller need not clear it first; iae alone has no flag.
void PutFigures(const LoopMetrics& metrics, KorvanPyFigures* out) {
  Put(metrics.overshoot, out->overshoot, out->hasOvershoot);
  Put(metrics.peakDeviation, out->peakDeviation, out->hasPeakDeviation);
  Put(metrics.riseTime, out->riseTime, out->hasRiseTime);
  Put(metrics.settlingTime, out->settlingTime, out->hasSettlingTime);
  out->iae = metrics.iae;
}

}  // namespace

extern "C" int KorvanPyAnalyse(const LREAL* numerators, const LREAL* denominators,
                               size_t coefficients, size_t factors, LREAL deadTime,
                               KorvanPyRobustness* out) {
  korvan::sim::LinearModel model;
  model.deadTime = deadTime;
  for (std::size_t i = 0; i < factors; ++i) {
    // Both arrays are rows of equal width: with coefficients = 3, factor 1 takes elements 3 to 5
    // of each. A shorter polynomial therefore has to be filled up with zeros at its high powers.
    const LREAL* const numerator = numerators + i * coefficients;
    const LREAL* const denominator = denominators + i * coefficients;
    model.factors.push_back(
        {{numerator, numerator + coefficients}, {denominator, denominator + coefficients}});
  }
  const std::optional<korvan::sim::Robustness> robustness = korvan::sim::Analyse(model);
  // Tested before the first write to *out, which keeps the caller's structure unchanged when 0 is
  // returned.
  if (!robustness) {
    return 0;
  }
  out->maxSensitivity = robustness->maxSensitivity;
  Put(robustness->gainMargin, out->gainMargin, out->hasGainMargin);
  Put(robustness->phaseMargin, out->phaseMargin, out->hasPhaseMargin);
  // An unstable loop that could be judged still returns 1; only this flag tells it from a stable
  // one.
  out->stable = robustness->stable ? 1U : 0U;
  return 1;
}

extern "C" void KorvanPySetPointFigures(const LREAL* time, const LREAL* setValue,
                                        const LREAL* processValue, size_t rows, LREAL at,
                                        LREAL from, LREAL to, LREAL until, KorvanPyFigures* out) {
  PutFigures(korvan::sim::SetPointMetrics(TraceOf(time, setValue, processValue, rows), at, from, to,
                                          until),
             out);
}

extern "C" void KorvanPyLoadFigures(const LREAL* time, const LREAL* setValue,
                                    const LREAL* processValue, size_t rows, LREAL at,
                                    LREAL setPoint, LREAL until, KorvanPyFigures* out) {
  PutFigures(
      korvan::sim::LoadMetrics(TraceOf(time, setValue, processValue, rows), at, setPoint, until),
      out);
}
