#include "tools/sim/experiments.hpp"

#include <algorithm>
#include <string>
#include <type_traits>

#include "host/korvan_host.hpp"
#include "korvan_status.h"
#include "tools/sim/block.hpp"
#include "tools/sim/status_text.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// A relay run that has not ended: how far it got, and what keeps the process from oscillating
// across the band: the band itself (widened against noise), or relay levels that cannot move the
// process across it.
std::string WhyNoOscillation(const KorvanOscillationTuningInstance& tuner,
                             const ControllerSetup& controller) {
  std::string why = "the relay recorded " + std::to_string(tuner.CycleIndex) +
                    " of 4 cycles around the set value, with a switching band of +-" +
                    FormatNumber(tuner.Hysteresis, 4);
  if (tuner.BandWidenings > 0) {
    why += " (widened " + std::to_string(tuner.BandWidenings) +
           (tuner.BandWidenings == 1 ? " time" : " times") +
           " against measurement noise of about " + FormatNumber(tuner.NoiseLevel, 3) + ")";
  }
  return why + ": the output " + FormatNumber(controller.outMin) + " ... " +
         FormatNumber(controller.outMax) +
         " may not move the process across the band (check the set value and the plant's gain), "
         "or the process is slower than the limit (raise --max-time)";
}

// The tuner's record as its run left it, and what it found there; for a run that ended without
// a result, why.
template <class Record>
void TakeResult(const Record& tuner, const PlantSpec& plantSpec, const ControllerSetup& controller,
                const TuningOptions& options, TuningResult& result) {
  if constexpr (std::is_same_v<Record, KorvanStepTuningInstance>) {
    result.stepRecord = tuner;
  } else {
    result.relayRecord = tuner;
  }
  if (result.found) {
    result.parameters = {tuner.Gain, tuner.IntegrationTime, tuner.DerivativeTime, tuner.FilterTime};
    result.quality = tuner.Quality;
    if constexpr (std::is_same_v<Record, KorvanStepTuningInstance>) {
      result.measuredGain = tuner.ProcessGain;
      result.measuredTime = tuner.SumTimeConstant;
    } else {
      result.measuredGain = tuner.CriticalGain;
      result.measuredTime = tuner.CriticalPeriod;
    }
  } else if (result.failure.empty()) {
    result.failure = "no result within " + FormatSeconds(options.maxTime) + " s of simulated time";
    if constexpr (std::is_same_v<Record, KorvanOscillationTuningInstance>) {
      result.failure += "; " + WhyNoOscillation(tuner, controller);
    } else {
      result.failure += " (raise --max-time, or check the plant)";
      if (plantSpec.integrating) {
        result.failure +=
            "; the step method needs a self-regulating process, and this one "
            "integrates";
      }
    }
  }
}

// Both tuners drive the process from rest through their own Out and end with TuningDone, or with
// an error. `configure` writes the tuner's own parameters.
template <class Record, class Configure>
TuningResult Tune(Method method, const Module& module, const PlantSpec& plantSpec,
                  const ControllerSetup& controller, const TuningOptions& options, double setValue,
                  Configure configure, Progress& progress) {
  TuningResult result;
  result.method = method;
  Block<Record> tuner(module);
  configure(tuner);
  tuner->Enable = 1;
  tuner->Start = 1;
  Plant plant(module, plantSpec, 0.0);
  Runtime runtime(progress);
  REAL out = 0.0F;
  bool first = true;
  runtime.AddTask("controller", controller.cycle, [&] {
    const REAL measured = plant.Measure();
    tuner->ActValue = measured;
    tuner.Call();
    out = tuner->Out;
    result.trace.Add(runtime.Now(), setValue, measured, plant.Output(), out, 0.0);
    if (tuner->TuningDone) {
      result.found = true;
      runtime.Stop();
    } else if (tuner->Error) {
      result.failure =
          std::string(first ? "refused its parameters: " : "stopped: ") + DescribeStatus(*tuner);
      runtime.Stop();
    } else if (first && !tuner->TuningActive) {
      result.failure = "did not start: " + DescribeStatus(*tuner);
      runtime.Stop();
    }
    first = false;
  });
  runtime.AddTask("plant", plantSpec.cycle, [&] { plant.Step(out); });
  // The limit is no length: a run ends when the tuner is done.
  progress.Begin(std::string(MethodName(method)) + " tuning", 0.0);
  runtime.Run(options.maxTime);
  result.duration = runtime.Now();
  TakeResult(*tuner, plantSpec, controller, options, result);
  return result;
}

// The controller as the loop sees it. Its record publishes K (1 + 1/(Ti s) + Td s/(1 + Tf s));
// without integral action the record has no denominator, and a derivative part whose filter is
// shorter than a cycle is published but does not run: then the model is formed from the
// parameters the block took, with the parts that run. With Invert the controller acts reversed.
template <class Record>
std::optional<LinearModel> ControllerModel(const Record& pid, bool derivativeRuns) {
  const PIDParameters& p = pid.ParametersUsed;
  LinearModel model;
  const std::optional<Rational> published = ReadSystemReference(pid.SystemReference);
  if (published && derivativeRuns) {
    model.factors.push_back(*published);
  } else if (p.Gain > 0.0F) {
    model.factors.push_back(PidTransfer(p, derivativeRuns));
  } else {
    return std::nullopt;
  }
  if (pid.InvertUsed) {
    model.factors.push_back({{-1.0}, {1.0}});
  }
  return model;
}

}  // namespace

bool Within(const std::optional<ModeInterval>& interval, double t) {
  return interval && t >= interval->from && t < interval->to;
}

double FeedForward::At(double t) const {
  if (times.empty()) return constant;
  const auto after = std::upper_bound(times.begin(), times.end(), t);
  return values[after == times.begin() ? 0 : static_cast<std::size_t>(after - times.begin()) - 1];
}

const char* MethodName(Method method) { return method == Method::kStep ? "step" : "oscillation"; }

TuningResult RunTuning(Method method, const Module& module, const PlantSpec& plant,
                       const ControllerSetup& controller, const TuningOptions& options,
                       Progress& progress) {
  if (method == Method::kStep) {
    return Tune<KorvanStepTuningInstance>(
        method, module, plant, controller, options, kNoValue,
        [&](Block<KorvanStepTuningInstance>& tuner) {
          tuner->SettlingTime = static_cast<REAL>(options.settlingTime);
          tuner->MaxStepTime = static_cast<REAL>(options.maxStepTime);
          tuner->StepHeight = static_cast<REAL>(options.stepHeight);
        },
        progress);
  }
  return Tune<KorvanOscillationTuningInstance>(
      method, module, plant, controller, options, options.setValue,
      [&](Block<KorvanOscillationTuningInstance>& tuner) {
        tuner->SetValue = static_cast<REAL>(options.setValue);
        tuner->MinOut = static_cast<REAL>(controller.outMin);
        tuner->MaxOut = static_cast<REAL>(controller.outMax);
        tuner->Invert = controller.invert ? 1 : 0;
      },
      progress);
}

namespace {

// The PID's parameters, output range and sense of action, as both PID entries take them.
template <class Record>
void SetParameters(Block<Record>& pid, const PIDParameters& parameters,
                   const ControllerSetup& controller) {
  pid->Gain = parameters.Gain;
  pid->IntegrationTime = parameters.IntegrationTime;
  pid->DerivativeTime = parameters.DerivativeTime;
  pid->FilterTime = parameters.FilterTime;
  pid->MinOut = static_cast<REAL>(controller.outMin);
  pid->MaxOut = static_cast<REAL>(controller.outMax);
  pid->Invert = controller.invert ? 1 : 0;
  pid->Enable = 1;
}

// How robust the loop of the PID (once it has taken its parameters) and the plant is, from the
// models their blocks publish; none when a model is missing.
template <class Record>
std::optional<Robustness> RobustnessOf(const Record& pid, bool derivativeRuns, const Plant& plant) {
  const std::optional<LinearModel> controllerModel = ControllerModel(pid, derivativeRuns);
  const std::optional<LinearModel> plantModel = plant.Model();
  if (!controllerModel || !plantModel) {
    return std::nullopt;
  }
  return Analyse(Series(*controllerModel, *plantModel));
}

// KorvanPID2DOF's set-point weights and dead band; returns the proportional part's weight b,
// which is 1 in KorvanPID.
template <class Record>
REAL SetWeights(Block<Record>& pid, const LoopSetup& setup) {
  if constexpr (std::is_same_v<Record, KorvanPID2DOFInstance>) {
    const auto b = static_cast<REAL>(setup.weights->proportional);
    pid->ProportionalWeight = b;
    pid->DerivativeWeight = static_cast<REAL>(setup.weights->derivative);
    pid->ErrorDeadBand = static_cast<REAL>(setup.deadBand);
    return b;
  }
  return 1.0F;
}

// KorvanPID2DOF's feed-forward for a call at `t`; returns what it adds to the output, which is 0
// in KorvanPID.
template <class Record>
REAL SetFeedForward(Block<Record>& pid, const LoopSetup& setup, double t) {
  if constexpr (std::is_same_v<Record, KorvanPID2DOFInstance>) {
    pid->FeedForward = static_cast<REAL>(setup.feedForward.At(t));
    return pid->FeedForward;
  }
  return 0.0F;
}

// The first call: the PID must take its parameters, and a warning it gives is a note. Returns
// whether its derivative part runs (not with a filter shorter than a cycle).
template <class Record>
bool TakeFirstCall(const Block<Record>& pid, LoopResult& result) {
  pid.RequireAccepted("the controller parameters");
  if (pid->StatusCode != 0) {
    result.notes.push_back(std::string(pid.Name()) + ": " + DescribeStatus(*pid));
  }
  return pid->StatusCode != KorvanWarnDerivativeFilterTooShort;
}

// Bumpless return to automatic: the first automatic output is the proportional part plus the
// integral part and the feed-forward `added` (and a derivative part of one cycle's change), so
// the integral part starts at the last manual output less what the others add.
template <class Record>
REAL ReturnPreset(const Record& pid, REAL b, REAL measured, bool invert, REAL added) {
  const REAL weighted = b * pid.SetValue - measured;
  const REAL error = invert ? -weighted : weighted;
  return pid.Out - pid.Gain * error - added;
}

// The loop with either PID entry; both records carry the fields it writes under the same names.
template <class Record>
LoopResult RunLoopWith(const Module& module, const PlantSpec& plantSpec,
                       const ControllerSetup& controller, const LoopSetup& setup,
                       Progress& progress) {
  LoopResult result;
  Block<Record> pid(module);
  const REAL b = SetWeights(pid, setup);
  const auto feedForward = [&](double t) { return SetFeedForward(pid, setup, t); };
  SetParameters(pid, setup.parameters, controller);
  Plant plant(module, plantSpec, setup.startValue);
  // The loop starts at rest: the integral part holds the output that keeps the process there,
  // less the proportional part that a set-point weight leaves at rest and the feed-forward.
  const REAL restError = (b - 1.0F) * static_cast<REAL>(setup.startValue);
  pid->IntegrationPreset = static_cast<REAL>(plant.RestInput()) -
                           pid->Gain * (controller.invert ? -restError : restError) -
                           feedForward(0.0);
  pid->PresetIntegration = 1;
  Runtime runtime(progress);
  auto out = static_cast<REAL>(plant.RestInput());
  bool first = true;
  bool wasManual = false;
  bool derivativeRuns = true;
  runtime.AddTask("controller", controller.cycle, [&] {
    const double t = runtime.Now();
    const double setValue = t < setup.stepAt ? setup.startValue : setup.setValue;
    const bool manual = Within(setup.manual, t);
    pid->SetValue = static_cast<REAL>(setValue);
    const REAL measured = plant.Measure();
    pid->ActValue = measured;
    const REAL added = feedForward(t);
    if (wasManual && !manual) {
      pid->IntegrationPreset = ReturnPreset(*pid, b, measured, controller.invert, added);
      pid->PresetIntegration = 1;
    }
    pid->Manual = manual ? 1 : 0;
    pid->ManualOut = manual ? static_cast<REAL>(setup.manual->out) : 0.0F;
    pid->Hold = Within(setup.hold, t) ? 1 : 0;
    pid.Call();
    if (first) {
      derivativeRuns = TakeFirstCall(pid, result);
      first = false;
    }
    pid->PresetIntegration = 0;
    wasManual = manual;
    out = pid->Out;
    result.trace.Add(t, setValue, measured, plant.Output(), out, plant.Load());
  });
  runtime.AddTask("plant", plantSpec.cycle, [&] {
    plant.SetLoad(runtime.Now() >= setup.loadAt ? setup.load : 0.0);
    plant.Step(out);
  });
  progress.Begin(setup.name, setup.duration);
  runtime.Run(setup.duration);
  result.robustness = RobustnessOf(*pid, derivativeRuns, plant);
  if (result.robustness) {
    result.robustness->holdDelay = (controller.cycle + plantSpec.cycle) * 0.5e-6;
  }
  return result;
}

}  // namespace

std::optional<Robustness> JudgeSetting(const Module& module, const PlantSpec& plantSpec,
                                       const ControllerSetup& controller,
                                       const PIDParameters& parameters) {
  const host::ScopedTaskCycleTime task(controller.cycle);
  Block<KorvanPIDInstance> pid(module);
  SetParameters(pid, parameters, controller);
  pid.Call();
  pid.RequireAccepted("the controller parameters");
  const bool derivativeRuns = pid->StatusCode != KorvanWarnDerivativeFilterTooShort;
  Plant plant(module, plantSpec, 0.0);
  {
    const host::ScopedTaskCycleTime plantTask(plantSpec.cycle);
    plant.Step(0.0F);
  }
  return RobustnessOf(*pid, derivativeRuns, plant);
}

LoopResult RunLoop(const Module& module, const PlantSpec& plantSpec,
                   const ControllerSetup& controller, const LoopSetup& setup, Progress& progress) {
  if (setup.weights) {
    return RunLoopWith<KorvanPID2DOFInstance>(module, plantSpec, controller, setup, progress);
  }
  return RunLoopWith<KorvanPIDInstance>(module, plantSpec, controller, setup, progress);
}

}  // namespace korvan::sim
