#include "tools/sim/identify_tuners.hpp"

#include <algorithm>
#include <cmath>

#include "tools/sim/block.hpp"
#include "tools/sim/status_text.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// The tuner's Out counts as the logged input within this share of the input's range.
constexpr double kSameOutput = 0.01;

// Calls the tuner once per logged cycle from the first call of the data, Start rising at
// `start`, until it is done, stops with an error, or the data ends. Returns the share of the calls
// from `start` on in which its Out was the logged input less `level`.
template <class Record>
double Run(Block<Record>& tuner, const IdentifyData& data, std::size_t start, double level,
           double range, Progress& progress) {
  Runtime runtime(progress);
  std::size_t k = 0;
  std::size_t same = 0;
  runtime.AddTask(tuner.Name(), data.cycleMicroseconds, [&] {
    tuner->ActValue = static_cast<REAL>(data.measured[k]);
    tuner->Start = k >= start ? 1 : 0;
    tuner.Call();
    if (k >= start && std::fabs(tuner->Out - (data.input[k] - level)) <= kSameOutput * range) {
      ++same;
    }
    if (tuner->TuningDone || tuner->Error || ++k == data.input.size()) runtime.Stop();
  });
  progress.Begin(std::string(tuner.Name()) + " over " + data.source,
                 data.cycle * static_cast<double>(data.input.size()));
  runtime.Run(data.cycle * static_cast<double>(data.input.size() + 1));
  const std::size_t calls = std::min(k + 1, data.input.size()) - std::min(start, k + 1);
  return static_cast<double>(same) / static_cast<double>(std::max<std::size_t>(1, calls));
}

// The tuner's setting and quality, or why it has none: a stop, or a run the data ends.
template <class Record>
TuningResult ResultOf(const Block<Record>& tuner, Method method, const IdentifyData& data) {
  TuningResult result;
  result.method = method;
  result.found = tuner->TuningDone != 0;
  if (!result.found) {
    result.failure = tuner->Error ? "stopped: " + DescribeStatus(*tuner)
                                  : "no result by the end of the data, at " +
                                        FormatNumber(data.time.back(), 6) +
                                        " s: the test ends before the tuner's run does";
    if (!tuner->Error && tuner->StatusCode != 0) {
      result.failure += " (" + DescribeStatus(*tuner) + ")";
    }
    return result;
  }
  result.parameters = {tuner->Gain, tuner->IntegrationTime, tuner->DerivativeTime,
                       tuner->FilterTime};
  result.quality = tuner->Quality;
  return result;
}

DataTuning StepOnData(const Module& module, const IdentifyData& data, const TestStretch& test,
                      Progress& progress) {
  Block<KorvanStepTuningInstance> tuner(module);
  // The window covers the rest before the step, and ends in the call before it: the tuner steps
  // Out in the call after its window is complete, two calls after the start edge at the least.
  const std::size_t window =
      std::min<std::size_t>(test.begin - test.from - 1, KORVAN_MAX_SETTLING_SAMPLES);
  const std::size_t start = test.begin - window - 1;
  tuner->SettlingTime = static_cast<REAL>((static_cast<double>(window) + 0.5) * data.cycle);
  // The time limit lies before the end of the test, so that a slow response still ends with
  // results where three T_sum of it are in the data.
  tuner->MaxStepTime =
      static_cast<REAL>(static_cast<double>(test.end - test.begin - 2) * data.cycle);
  tuner->StepHeight = static_cast<REAL>(test.after - test.before);
  tuner->Enable = 1;
  DataTuning tuned;
  // Out is 0 through the rest window and the step from the step on: it is compared from there.
  tuned.agreement =
      Run(tuner, data, start, test.before, std::fabs(test.after - test.before), progress);
  tuned.result = ResultOf(tuner, Method::kStep, data);
  tuned.result.measuredGain = tuner->ProcessGain;
  tuned.result.measuredTime = tuner->SumTimeConstant;
  tuned.result.stepRecord = *tuner;
  return tuned;
}

DataTuning RelayOnData(const Module& module, const IdentifyData& data, const TestStretch& test,
                       Progress& progress) {
  Block<KorvanOscillationTuningInstance> tuner(module);
  tuner->SetValue = static_cast<REAL>(test.setValue);
  tuner->MinOut = static_cast<REAL>(test.low);
  tuner->MaxOut = static_cast<REAL>(test.high);
  tuner->Invert = test.inverted ? 1 : 0;
  tuner->Enable = 1;
  DataTuning tuned;
  tuned.agreement = Run(tuner, data, test.begin, 0.0, test.high - test.low, progress);
  tuned.result = ResultOf(tuner, Method::kOscillation, data);
  tuned.result.measuredGain = tuner->CriticalGain;
  tuned.result.measuredTime = tuner->CriticalPeriod;
  tuned.result.relayRecord = *tuner;
  return tuned;
}

}  // namespace

DataTuning TuneOnData(const Module& module, const IdentifyData& data, const TestStretch& test,
                      Progress& progress) {
  return test.kind == TestKind::kStep ? StepOnData(module, data, test, progress)
                                      : RelayOnData(module, data, test, progress);
}

}  // namespace korvan::sim
