#include "tools/docs/pictures.hpp"

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "korvan.h"
#include "tools/docs/chart.hpp"
#include "tools/sim/simulator.hpp"

namespace korvan::docs {
namespace {

namespace fs = std::filesystem;
using sim::Block;
using sim::FormatNumber;
using sim::FormatSeconds;
using sim::Module;

// Where the runtime's progress lines go: nowhere, the pages are drawn in well under a second.
std::ostream& Quiet() {
  static std::ostream none(nullptr);
  return none;
}

UDINT Microseconds(double seconds) { return static_cast<UDINT>(std::llround(seconds * 1e6)); }

// Calls `step` with the time of the call once per task cycle from 0 until `duration`, as a PLC
// task calls its blocks, with the cycle time in force that TaskTiming reports.
void RunTask(double cycle, double duration, const std::function<void(double)>& step) {
  sim::Progress progress(Quiet());
  sim::Runtime runtime(progress);
  runtime.AddTask("block", Microseconds(cycle), [&] { step(runtime.Now()); });
  runtime.Run(duration);
}

// A continuous signal sampled finely enough to look smooth.
Series Continuous(std::string name, double duration, const std::function<double(double)>& f) {
  Series series{std::move(name), kContinuousStyle, Shape::kLine, {}, {}};
  constexpr int kPoints = 800;
  for (int i = 0; i <= kPoints; ++i) {
    const double t = duration * i / kPoints;
    series.Add(t, f(t));
  }
  return series;
}

void Save(const fs::path& folder, const std::string& file, const std::string& document) {
  sim::SaveFile(folder / file, document);
}

// ---- Blocks with a signal In and Out ---------------------------------------------------------

struct Response {
  Series in{"In", kInputStyle, Shape::kSteps, {}, {}};
  Series out;
};

// Runs a block on `input` and records In and Out call by call; `configure` writes the block's
// parameters, and `observe` sees the record after each call.
template <class Record>
Response RunSignal(const Module& module, double cycle, double duration,
                   const std::function<double(double)>& input,
                   const std::function<void(Block<Record>&)>& configure,
                   const std::function<void(const Record&)>& observe = {}) {
  Block<Record> block(module);
  configure(block);
  block->Enable = 1;
  Response response;
  response.out = {std::string("Out of ") + Block<Record>::Name() + ", held between calls",
                  kOutputStyle,
                  Shape::kSteps,
                  {},
                  {}};
  RunTask(cycle, duration, [&](double t) {
    block->In = static_cast<REAL>(input(t));
    block.Call();
    block.RequireAccepted("the parameters of the picture");
    response.in.Add(t, block->In);
    response.out.Add(t, block->Out);
    if (observe) {
      observe(*block);
    }
  });
  return response;
}

// ---- Linear elements: the step response beside the continuous one ---------------------------

std::function<double(double)> StepAt(double at, double height = 1.0) {
  return [=](double t) { return t >= at ? height : 0.0; };
}

void DrawStepResponse(const fs::path& folder, const std::string& file, const std::string& title,
                      const std::string& setting, Response response, Series continuous,
                      double duration) {
  TimeChart chart;
  chart.title = title;
  chart.subtitles = {setting,
                     "the block's output is held from call to call, as the task puts it out; the "
                     "continuous response of the same model beside it"};
  chart.duration = duration;
  Panel panel;
  panel.axis = "In, Out (units of the signal)";
  panel.height = 260.0;
  panel.series = {std::move(response.in), std::move(continuous), std::move(response.out)};
  chart.panels.push_back(std::move(panel));
  Save(folder, file, Draw(chart));
}

void DrawPT1(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.1, kDuration = 6.0, kStep = 0.5, kGain = 1.0, kTime = 1.0;
  Response response = RunSignal<KorvanPT1Instance>(module, kCycle, kDuration, StepAt(kStep),
                                                   [](Block<KorvanPT1Instance>& b) {
                                                     b->Gain = static_cast<REAL>(kGain);
                                                     b->TimeConstant = static_cast<REAL>(kTime);
                                                   });
  Series continuous = Continuous("continuous K / (1 + T s)", kDuration, [](double t) {
    return t < kStep ? 0.0 : kGain * (1.0 - std::exp(-(t - kStep) / kTime));
  });
  DrawStepResponse(folder, "pt1.svg", "KorvanPT1: step response",
                   "Gain K = 1, TimeConstant T = 1 s, task cycle 0.1 s; In steps from 0 to 1 at "
                   "0.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

void DrawPT2(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.1, kDuration = 8.0, kStep = 0.5, kGain = 1.0, kT1 = 1.0, kT2 = 0.4;
  Response response = RunSignal<KorvanPT2Instance>(module, kCycle, kDuration, StepAt(kStep),
                                                   [](Block<KorvanPT2Instance>& b) {
                                                     b->Gain = static_cast<REAL>(kGain);
                                                     b->TimeConstant1 = static_cast<REAL>(kT1);
                                                     b->TimeConstant2 = static_cast<REAL>(kT2);
                                                   });
  Series continuous = Continuous("continuous K / ((1 + T1 s)(1 + T2 s))", kDuration, [](double t) {
    if (t < kStep) return 0.0;
    const double s = t - kStep;
    return kGain * (1.0 - (kT1 * std::exp(-s / kT1) - kT2 * std::exp(-s / kT2)) / (kT1 - kT2));
  });
  DrawStepResponse(folder, "pt2.svg", "KorvanPT2: step response",
                   "Gain K = 1, TimeConstant1 T1 = 1 s, TimeConstant2 T2 = 0.4 s, task cycle "
                   "0.1 s; In steps from 0 to 1 at 0.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

void DrawDT1(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.1, kDuration = 6.0, kStep = 0.5, kGain = 1.0, kTime = 1.0;
  Response response = RunSignal<KorvanDT1Instance>(module, kCycle, kDuration, StepAt(kStep),
                                                   [](Block<KorvanDT1Instance>& b) {
                                                     b->Gain = static_cast<REAL>(kGain);
                                                     b->TimeConstant = static_cast<REAL>(kTime);
                                                   });
  Series continuous = Continuous("continuous K s / (1 + T s)", kDuration, [](double t) {
    return t < kStep ? 0.0 : kGain / kTime * std::exp(-(t - kStep) / kTime);
  });
  DrawStepResponse(folder, "dt1.svg", "KorvanDT1: step response",
                   "Gain K = 1 s, TimeConstant T = 1 s, task cycle 0.1 s; In steps from 0 to 1 "
                   "at 0.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

void DrawDT2(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.1, kDuration = 8.0, kStep = 0.5, kGain = 1.0, kT1 = 1.0, kT2 = 0.4;
  Response response = RunSignal<KorvanDT2Instance>(module, kCycle, kDuration, StepAt(kStep),
                                                   [](Block<KorvanDT2Instance>& b) {
                                                     b->Gain = static_cast<REAL>(kGain);
                                                     b->TimeConstant1 = static_cast<REAL>(kT1);
                                                     b->TimeConstant2 = static_cast<REAL>(kT2);
                                                   });
  Series continuous =
      Continuous("continuous K s / ((1 + T1 s)(1 + T2 s))", kDuration, [](double t) {
        if (t < kStep) return 0.0;
        const double s = t - kStep;
        return kGain * (std::exp(-s / kT1) - std::exp(-s / kT2)) / (kT1 - kT2);
      });
  DrawStepResponse(folder, "dt2.svg", "KorvanDT2: step response",
                   "Gain K = 1 s, TimeConstant1 T1 = 1 s, TimeConstant2 T2 = 0.4 s, task cycle "
                   "0.1 s; In steps from 0 to 1 at 0.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

void DrawIntegrator(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.25, kDuration = 8.0, kGain = 0.5;
  // In is 1 from 0.5 s, -1 from 4.5 s: the integral rises, then falls back.
  const auto input = [](double t) { return t < 0.5 ? 0.0 : t < 4.5 ? 1.0 : -1.0; };
  Response response = RunSignal<KorvanIntegratorInstance>(
      module, kCycle, kDuration, input,
      [](Block<KorvanIntegratorInstance>& b) { b->Gain = static_cast<REAL>(kGain); });
  Series continuous = Continuous("continuous K / s", kDuration, [](double t) {
    if (t < 0.5) return 0.0;
    if (t < 4.5) return kGain * (t - 0.5);
    return kGain * (4.0 - (t - 4.5));
  });
  DrawStepResponse(folder, "integrator.svg", "KorvanIntegrator: response to two steps",
                   "Gain K = 0.5 per s, task cycle 0.25 s; In is 1 from 0.5 s and -1 from 4.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

void DrawTransferFcn(const Module& module, const fs::path& folder) {
  // A second-order system with little damping: w0 = 2 rad/s, zeta = 0.25.
  constexpr double kCycle = 0.1, kDuration = 10.0, kStep = 0.5, kW0 = 2.0, kZeta = 0.25;
  Response response = RunSignal<KorvanTransferFcnInstance>(
      module, kCycle, kDuration, StepAt(kStep), [](Block<KorvanTransferFcnInstance>& b) {
        b->Numerator[0] = static_cast<REAL>(kW0 * kW0);
        b->Denominator[0] = static_cast<REAL>(kW0 * kW0);
        b->Denominator[1] = static_cast<REAL>(2.0 * kZeta * kW0);
        b->Denominator[2] = 1.0F;
        b->SystemType = 0;
      });
  Series continuous = Continuous("continuous 4 / (4 + s + s^2)", kDuration, [](double t) {
    if (t < kStep) return 0.0;
    const double s = t - kStep;
    const double damped = kW0 * std::sqrt(1.0 - kZeta * kZeta);
    return 1.0 - std::exp(-kZeta * kW0 * s) *
                     (std::cos(damped * s) +
                      kZeta / std::sqrt(1.0 - kZeta * kZeta) * std::sin(damped * s));
  });
  DrawStepResponse(folder, "transferfcn.svg", "KorvanTransferFcn: step response",
                   "Numerator {4, 0, ...}, Denominator {4, 1, 1, 0, ...} in s (SystemType 0), "
                   "task cycle 0.1 s; In steps from 0 to 1 at 0.5 s",
                   std::move(response), std::move(continuous), kDuration);
}

// ---- Dead time ------------------------------------------------------------------------------

void DrawTimeDelay(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.1, kDuration = 4.0, kDelay = 0.36, kInitial = 0.5;
  const auto ramp = [](double t) { return std::min(t, 3.0); };
  double realised = 0.0;
  Response response = RunSignal<KorvanTimeDelayInstance>(
      module, kCycle, kDuration, ramp,
      [](Block<KorvanTimeDelayInstance>& b) {
        b->DelayTime = static_cast<REAL>(kDelay);
        b->InitialValue = static_cast<REAL>(kInitial);
      },
      [&](const KorvanTimeDelayInstance& b) { realised = b.DelayLine.RealisedDelay; });
  TimeChart chart;
  chart.title = "KorvanTimeDelay: a ramp delayed";
  chart.subtitles = {
      "DelayTime 0.36 s, InitialValue 0.5, task cycle 0.1 s: the delay is rounded "
      "to whole cycles, realised " +
          FormatNumber(realised, 4) + " s (4 cycles)",
      "Out shows InitialValue while the delay line fills, then In of four calls "
      "before"};
  chart.duration = kDuration;
  Panel panel;
  panel.axis = "In, Out (units of the signal)";
  panel.height = 260.0;
  panel.series = {std::move(response.in),
                  Continuous("In delayed by exactly 0.36 s", kDuration,
                             [&](double t) { return t < kDelay ? kInitial : ramp(t - kDelay); }),
                  std::move(response.out)};
  chart.panels.push_back(std::move(panel));
  Save(folder, "timedelay.svg", Draw(chart));
}

// ---- Limiter and level controller -----------------------------------------------------------

void DrawLimiter(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.01, kDuration = 10.0;
  // A step up and one down, then a ramp up faster than the rise limit and beyond the band, and
  // one down faster than the fall limit and below it.
  const auto input = [](double t) {
    if (t < 0.5) return 0.0;
    if (t < 3.0) return 8.0;
    if (t < 4.5) return 1.0;
    if (t < 7.5) return 1.0 + 6.0 * (t - 4.5);
    if (t < 9.5) return 19.0 - 12.0 * (t - 7.5);
    return -5.0;
  };
  Response response = RunSignal<KorvanLimiterInstance>(module, kCycle, kDuration, input,
                                                       [](Block<KorvanLimiterInstance>& b) {
                                                         b->MinOut = 0.0F;
                                                         b->MaxOut = 10.0F;
                                                         b->RiseRateLimit = 4.0F;
                                                         b->FallRateLimit = 8.0F;
                                                       });
  TimeChart chart;
  chart.title = "KorvanLimiter: two steps and two ramps";
  chart.subtitles = {
      "MinOut 0, MaxOut 10, RiseRateLimit 4 per s, FallRateLimit 8 per s, task "
      "cycle 10 ms",
      "In steps to 8 and back to 1, then ramps up at 6 per s and down at 12 per s"};
  chart.duration = kDuration;
  Panel panel;
  panel.axis = "In, Out (units of the signal)";
  panel.height = 280.0;
  panel.series = {std::move(response.in), std::move(response.out)};
  panel.levels = {{10.0, "MaxOut"}, {0.0, "MinOut"}};
  chart.panels.push_back(std::move(panel));
  Save(folder, "limiter.svg", Draw(chart));
}

void DrawLevelController(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.1, kDuration = 40.0;
  // A slow swing with a ripple smaller than the hysteresis.
  const auto input = [](double t) {
    return 50.0 + 45.0 * std::sin(2.0 * std::numbers::pi * t / 20.0) +
           3.0 * std::sin(2.0 * std::numbers::pi * t / 1.3);
  };
  Response response = RunSignal<KorvanLevelControllerInstance>(
      module, kCycle, kDuration, input, [](Block<KorvanLevelControllerInstance>& b) {
        b->OutLevel1 = 100.0F;
        b->OutLevel2 = 50.0F;
        b->OutLevel3 = 0.0F;
        b->Level1On = 80.0F;
        b->Level1Off = 70.0F;
        b->Level3Off = 30.0F;
        b->Level3On = 20.0F;
      });
  // In is drawn as the signal it samples, in a panel of its own.
  response.in.style = kSecondOutputStyle;
  response.in.shape = Shape::kLine;
  TimeChart chart;
  chart.title = "KorvanLevelController: three levels with hysteresis";
  chart.subtitles = {
      "OutLevel1 100, OutLevel2 50, OutLevel3 0; Level1On 80, Level1Off 70, "
      "Level3Off 30, Level3On 20; task cycle 0.1 s",
      "In swings slowly between 5 and 95 with a ripple of 3: the ripple does not "
      "make the output chatter"};
  chart.duration = kDuration;
  Panel inputPanel;
  inputPanel.axis = "In (units of the signal)";
  inputPanel.height = 220.0;
  inputPanel.series = {std::move(response.in)};
  inputPanel.levels = {
      {80.0, "Level1On"}, {70.0, "Level1Off"}, {30.0, "Level3Off"}, {20.0, "Level3On"}};
  Panel outputPanel;
  outputPanel.axis = "Out (units of the output)";
  outputPanel.height = 140.0;
  outputPanel.series = {std::move(response.out)};
  chart.panels = {std::move(inputPanel), std::move(outputPanel)};
  Save(folder, "levelcontroller.svg", Draw(chart));
}

// ---- Pulse modulators -----------------------------------------------------------------------

struct PwmRow {
  std::string name;
  double dutyCycle;
  DINT mode;
  double minPulse;
};

void DrawPWM(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.01, kPeriod = 0.1, kDuration = 0.5;
  const PwmRow rows[] = {
      {"DutyCycle 10 %", 10.0, 0, 0.0},
      {"25 %", 25.0, 0, 0.0},
      {"25 %, Mode 1 (centred)", 25.0, 1, 0.0},
      {"45 %", 45.0, 0, 0.0},
      {"80 %", 80.0, 0, 0.0},
      {"5 %, MinPulseWidth 0.02 s", 5.0, 0, 0.02},
  };
  PulseChart chart;
  chart.title = "KorvanPWM: pulse trains at a few duty cycles";
  chart.subtitles = {
      "Period 0.1 s (dotted lines), task cycle 10 ms, Mode 0 (pulse at the period "
      "start) unless named",
      "every pulse lasts whole cycles; the rest of the planned on-time is carried "
      "into the next period (25 %: 3 and 2 cycles)"};
  chart.cycle = kCycle;
  chart.period = kPeriod;
  for (const PwmRow& row : rows) {
    Block<KorvanPWMInstance> block(module);
    block->Period = static_cast<REAL>(kPeriod);
    block->MinPulseWidth = static_cast<REAL>(row.minPulse);
    block->Mode = row.mode;
    block->DutyCycle = static_cast<REAL>(row.dutyCycle);
    block->Enable = 1;
    PulseRow pulses{row.name, {}};
    RunTask(kCycle, kDuration, [&](double) {
      block.Call();
      block.RequireAccepted("the parameters of the picture");
      pulses.on.push_back(block->PulseOut != 0);
    });
    chart.rows.push_back(std::move(pulses));
  }
  Save(folder, "pwm.svg", Draw(chart));
}

void DrawPFM(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.01, kDuration = 2.0;
  PulseChart chart;
  chart.title = "KorvanPFM: pulse trains at a few demands";
  chart.subtitles = {
      "PulseWidth 0.05 s, MinPauseWidth 0.05 s (at most 10 pulses per s), task "
      "cycle 10 ms",
      "the rate is proportional to the demand; 100 % holds the output on"};
  chart.cycle = kCycle;
  for (const double demand : {10.0, 25.0, 50.0, 75.0, 99.0, 100.0}) {
    Block<KorvanPFMInstance> block(module);
    block->PulseWidth = 0.05F;
    block->MinPauseWidth = 0.05F;
    block->In = static_cast<REAL>(demand);
    block->Enable = 1;
    PulseRow pulses{"In " + FormatNumber(demand) + " %", {}};
    RunTask(kCycle, kDuration, [&](double) {
      block.Call();
      block.RequireAccepted("the parameters of the picture");
      pulses.on.push_back(block->PulseOut != 0);
    });
    chart.rows.push_back(std::move(pulses));
  }
  Save(folder, "pfm.svg", Draw(chart));
}

void DrawPWMSchedule(const Module& module, const fs::path& folder) {
  sim::PwmSetup setup;
  setup.demands = {70.0F, 50.0F, 40.0F, 30.0F, 60.0F, 20.0F};
  setup.powers = std::vector<REAL>(setup.demands.size(), 1000.0F);
  setup.maxPower = 2400.0;
  setup.period = 0.1;
  setup.cycle = 1000;
  sim::Progress progress(Quiet());
  const sim::PwmResult result = sim::RunPwm(module, setup, progress);
  sim::WritePwmDiagram(folder / "pwmschedule.svg", setup, result);
}

// ---- Tuning and control on the simulator's plant: a PT2 and a dead time ---------------------

std::string Found(const sim::TuningResult& result, const std::string& measured) {
  if (!result.found) {
    throw sim::RunError("the tuning run of the picture found nothing: " + result.failure);
  }
  return measured + ": " + sim::Parameters(result.parameters) + ", quality " +
         FormatNumber(result.quality, 3) + " %, after " + FormatSeconds(result.duration) + " s";
}

struct Tuned {
  sim::TuningResult relay;
  sim::TuningResult step;
};

// Returns both tuners' results: the step tuner's setting, the more robust of the two, is the
// PID's picture's, and both records go into the robust setting's.
Tuned DrawTuning(const Module& module, const fs::path& folder, const sim::PlantSpec& plant) {
  sim::Progress progress(Quiet());
  const sim::ControllerSetup controller;
  const sim::TuningOptions options;
  const sim::TuningResult relay =
      sim::RunTuning(sim::Method::kOscillation, module, plant, controller, options, progress);
  sim::ChartText relayText;
  relayText.title = "KorvanOscillationTuning on " + sim::PlantStructure(plant) + " (" +
                    sim::Describe(plant) + ")";
  relayText.subtitles = {"SetValue 100, MinOut 0, MaxOut 100, task cycle 10 ms",
                         Found(relay, "Ku " + FormatNumber(relay.measuredGain, 4) + ", Tu " +
                                          FormatNumber(relay.measuredTime, 4) + " s")};
  relayText.outputLabel = "Out of the tuner / %";
  sim::WriteChart(folder / "oscillationtuning.svg", relay.trace, relayText);

  const sim::TuningResult step =
      sim::RunTuning(sim::Method::kStep, module, plant, controller, options, progress);
  sim::ChartText stepText;
  stepText.title =
      "KorvanStepTuning on " + sim::PlantStructure(plant) + " (" + sim::Describe(plant) + ")";
  stepText.subtitles = {"SettlingTime 5 s, StepHeight 20 %, no MaxStepTime, task cycle 10 ms",
                        Found(step, "Ks " + FormatNumber(step.measuredGain, 4) + ", T_sum " +
                                        FormatNumber(step.measuredTime, 4) + " s")};
  stepText.outputLabel = "Out of the tuner / %";
  stepText.events = {{0.0, options.settlingTime, "rest window"},
                     {options.settlingTime, options.settlingTime, "step"}};
  sim::WriteChart(folder / "steptuning.svg", step.trace, stepText);
  return {relay, step};
}

void DrawPID(const Module& module, const fs::path& folder, const sim::PlantSpec& plant,
             const PIDParameters& parameters) {
  sim::Progress progress(Quiet());
  const sim::ControllerSetup controller;
  sim::LoopSetup setup;
  setup.name = "PID";
  setup.parameters = parameters;
  setup.startValue = 0.0;
  setup.setValue = 100.0;
  setup.stepAt = 1.0;
  // A load step while the output is held: the loop answers it only once Hold falls.
  setup.hold = sim::ModeInterval{30.0, 40.0, 0.0};
  setup.load = -20.0;
  setup.loadAt = 32.0;
  setup.manual = sim::ModeInterval{60.0, 72.0, 40.0};
  setup.duration = 100.0;
  const sim::LoopResult result = sim::RunLoop(module, plant, controller, setup, progress);
  sim::ChartText text;
  text.title = "KorvanPID on " + sim::PlantStructure(plant) + " (" + sim::Describe(plant) + ")";
  text.subtitles = {sim::Parameters(parameters) +
                        " (from the step tuner), MinOut 0, MaxOut 100, "
                        "task cycle 10 ms",
                    "automatic; Hold during a load step; Manual with ManualOut 40, then automatic "
                    "again, the integral preset"};
  text.outputLabel = "Out of KorvanPID / %";
  text.events = {{setup.stepAt, setup.stepAt, "SetValue 0 -> 100"},
                 {setup.hold->from, setup.hold->to, "Hold"},
                 {setup.loadAt, setup.loadAt, "load -20"},
                 {setup.manual->from, setup.manual->to, "Manual, ManualOut 40"}};
  sim::WriteChart(folder / "pid.svg", result.trace, text);
}

// A loop's ActValue and Out, every tenth cycle, as series named `name`; the first loop of a
// panel brings the set value along.
void AddLoop(const sim::LoopResult& result, const std::string& name, const char* style,
             Panel& process, Panel& output) {
  Series act{name, style, Shape::kLine, {}, {}};
  Series out{name, style, Shape::kSteps, {}, {}};
  Series set{"SetValue", kInputStyle, Shape::kSteps, {}, {}};
  for (std::size_t i = 0; i < result.trace.Size(); i += 10) {
    act.Add(result.trace.time[i], result.trace.actualValue[i]);
    out.Add(result.trace.time[i], result.trace.out[i]);
    set.Add(result.trace.time[i], result.trace.setValue[i]);
  }
  if (process.series.empty()) {
    process.series.push_back(std::move(set));
  }
  process.series.push_back(std::move(act));
  output.series.push_back(std::move(out));
}

// A set-point step and a load step with three proportional weights and the derivative on the
// measurement: the weight shapes the first response and leaves the second alone.
void DrawPID2DOF(const Module& module, const fs::path& folder, const sim::PlantSpec& plant) {
  sim::Progress progress(Quiet());
  const sim::ControllerSetup controller;
  // The setting korvan-sim recommends for this plant, rounded.
  const PIDParameters parameters{1.6F, 4.2F, 0.58F, 0.058F};
  sim::LoopSetup setup;
  setup.name = "PID2DOF";
  setup.parameters = parameters;
  setup.setValue = 60.0;
  setup.stepAt = 1.0;
  setup.load = -20.0;
  setup.loadAt = 35.0;
  setup.duration = 70.0;
  TimeChart chart;
  chart.title =
      "KorvanPID2DOF on " + sim::PlantStructure(plant) + " (" + sim::Describe(plant) + ")";
  chart.subtitles = {sim::Parameters(parameters) +
                         ", DerivativeWeight 0, MinOut 0, MaxOut 100, "
                         "task cycle 10 ms",
                     "SetValue 0 -> 60 at 1 s, a load of -20 at the process input at 35 s, with "
                     "three values of ProportionalWeight"};
  chart.duration = setup.duration;
  Panel process{"ActValue", 260.0, {}, {}};
  Panel output{"Out / %", 200.0, {}, {}};
  const char* styles[] = {kOutputStyle, kSecondOutputStyle, kContinuousStyle};
  int n = 0;
  for (const double b : {0.0, 0.5, 1.0}) {
    setup.weights = sim::LoopSetup::Weights{b, 0.0};
    AddLoop(sim::RunLoop(module, plant, controller, setup, progress),
            "ProportionalWeight " + FormatNumber(b), styles[n], process, output);
    ++n;
  }
  chart.panels = {std::move(process), std::move(output)};
  Save(folder, "pid2dof.svg", Draw(chart));
}

// The robust setting formed from both tuners' records, and the relay's own rule beside it, in a
// set-point step and a load step: the loop the block predicts with Ms 1.45 against the rule's.
void DrawRobustTuning(const Module& module, const fs::path& folder, const sim::PlantSpec& plant,
                      const Tuned& tuned) {
  sim::Progress progress(Quiet());
  const sim::ControllerSetup controller;
  DINT refusal = 0;
  const std::optional<sim::Recommendation> robust = sim::RecommendFrom(
      module, &tuned.step.stepRecord, &tuned.relay.relayRecord, false, controller.cycle, &refusal);
  if (!robust) {
    throw sim::RunError("KorvanRobustTuning refused the tuners' records for its picture: " +
                        sim::DescribeStatus(refusal));
  }
  sim::LoopSetup setup;
  setup.name = "RobustTuning";
  setup.setValue = 60.0;
  setup.stepAt = 1.0;
  setup.load = -20.0;
  setup.loadAt = 35.0;
  setup.duration = 70.0;
  TimeChart chart;
  chart.title =
      "KorvanRobustTuning on " + sim::PlantStructure(plant) + " (" + sim::Describe(plant) + ")";
  chart.subtitles = {
      "the setting " + sim::Parameters(robust->parameters) + ", ProportionalWeight " +
          FormatNumber(robust->weight) + ", in KorvanPID2DOF; model " + sim::ModelText(*robust) +
          ", predicted Ms " + FormatNumber(robust->maxSensitivity, 3),
      "beside it the relay tuner's own rule in KorvanPID; SetValue 0 -> 60 at 1 s, a load of -20 "
      "at 35 s, task cycle 10 ms"};
  chart.duration = setup.duration;
  Panel process{"ActValue", 260.0, {}, {}};
  Panel output{"Out / %", 200.0, {}, {}};
  struct Run {
    std::string name;
    PIDParameters parameters;
    std::optional<sim::LoopSetup::Weights> weights;
    const char* style;
  };
  const Run runs[] = {
      {"KorvanRobustTuning", robust->parameters, sim::LoopSetup::Weights{robust->weight, 0.0},
       kOutputStyle},
      {"relay tuner's rule", tuned.relay.parameters, std::nullopt, kSecondOutputStyle}};
  for (const Run& run : runs) {
    setup.parameters = run.parameters;
    setup.weights = run.weights;
    AddLoop(sim::RunLoop(module, plant, controller, setup, progress), run.name, run.style, process,
            output);
  }
  chart.panels = {std::move(process), std::move(output)};
  Save(folder, "robusttuning.svg", Draw(chart));
}

}  // namespace

void DrawPictures(const Module& module, const fs::path& folder) {
  DrawPT1(module, folder);
  DrawPT2(module, folder);
  DrawDT1(module, folder);
  DrawDT2(module, folder);
  DrawIntegrator(module, folder);
  DrawTransferFcn(module, folder);
  DrawTimeDelay(module, folder);
  DrawLimiter(module, folder);
  DrawLevelController(module, folder);
  DrawPWM(module, folder);
  DrawPFM(module, folder);
  DrawPWMSchedule(module, folder);
  const sim::PlantSpec plant = sim::ReadPlant(sim::kDefaultPlant);
  const Tuned tuned = DrawTuning(module, folder, plant);
  DrawPID(module, folder, plant, tuned.step.parameters);
  DrawPID2DOF(module, folder, plant);
  DrawRobustTuning(module, folder, plant, tuned);
}

}  // namespace korvan::docs
