// The pictures of the tuners and the controllers, on the simulator's default plant (a PT2 and a
// dead time): both tuners' runs, the PID with the step tuner's setting through hold and manual
// mode, the set-point weights of KorvanPID2DOF, and the robust setting beside the relay's rule.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvan.h"
#include "tools/docs/chart.hpp"
#include "tools/docs/picture_runs.hpp"
#include "tools/sim/simulator.hpp"

namespace korvan::docs {
namespace {

namespace fs = std::filesystem;
using sim::FormatNumber;
using sim::FormatSeconds;
using sim::Module;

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

// One loop of a comparison: a setting, in KorvanPID2DOF where it has set-point weights.
struct Compared {
  std::string name;  // in the legend
  PIDParameters parameters{};
  std::optional<sim::LoopSetup::Weights> weights;
  const char* style = kOutputStyle;
};

// Loops on the plant side by side through the same set-point step (0 -> 60 at 1 s) and load
// step (-20 at the process input at 35 s): their ActValue above, their Out below.
void DrawComparison(const Module& module, const fs::path& folder, const std::string& file,
                    const std::string& title, std::vector<std::string> subtitles,
                    const sim::PlantSpec& plant, const std::vector<Compared>& loops) {
  sim::Progress progress(Quiet());
  const sim::ControllerSetup controller;
  sim::LoopSetup setup;
  setup.name = file;
  setup.setValue = 60.0;
  setup.stepAt = 1.0;
  setup.load = -20.0;
  setup.loadAt = 35.0;
  setup.duration = 70.0;
  TimeChart chart;
  chart.title = title + " on " + sim::PlantStructure(plant) + " (" + sim::Describe(plant) + ")";
  chart.subtitles = std::move(subtitles);
  chart.duration = setup.duration;
  Panel process{"ActValue", 260.0, {}, {}};
  Panel output{"Out / %", 200.0, {}, {}};
  for (const Compared& loop : loops) {
    setup.parameters = loop.parameters;
    setup.weights = loop.weights;
    AddLoop(sim::RunLoop(module, plant, controller, setup, progress), loop.name, loop.style,
            process, output);
  }
  chart.panels = {std::move(process), std::move(output)};
  Save(folder, file, Draw(chart));
}

// Three proportional weights and the derivative on the measurement: the weight shapes the
// set-point response and leaves the load response alone.
void DrawPID2DOF(const Module& module, const fs::path& folder, const sim::PlantSpec& plant) {
  // The setting korvan-sim recommends for this plant, rounded.
  const PIDParameters parameters{1.6F, 4.2F, 0.58F, 0.058F};
  std::vector<Compared> loops;
  const char* styles[] = {kOutputStyle, kSecondOutputStyle, kContinuousStyle};
  int n = 0;
  for (const double b : {0.0, 0.5, 1.0}) {
    loops.push_back({"ProportionalWeight " + FormatNumber(b), parameters,
                     sim::LoopSetup::Weights{b, 0.0}, styles[n++]});
  }
  DrawComparison(module, folder, "pid2dof.svg", "KorvanPID2DOF",
                 {sim::Parameters(parameters) + ", DerivativeWeight 0, MinOut 0, MaxOut 100, "
                                                "task cycle 10 ms",
                  "SetValue 0 -> 60 at 1 s, a load of -20 at the process input at 35 s, with "
                  "three values of ProportionalWeight"},
                 plant, loops);
}

// The robust setting formed from both tuners' records, and the relay's own rule beside it: the
// loop the block predicts with Ms 1.45 against the rule's.
void DrawRobustTuning(const Module& module, const fs::path& folder, const sim::PlantSpec& plant,
                      const Tuned& tuned) {
  DINT refusal = 0;
  const std::optional<sim::Recommendation> robust =
      sim::RecommendFrom(module, &tuned.step.stepRecord, &tuned.relay.relayRecord, false,
                         sim::ControllerSetup{}.cycle, &refusal);
  if (!robust) {
    throw sim::RunError("KorvanRobustTuning refused the tuners' records for its picture: " +
                        sim::DescribeStatus(refusal));
  }
  DrawComparison(
      module, folder, "robusttuning.svg", "KorvanRobustTuning",
      {"the setting " + sim::Parameters(robust->parameters) + ", ProportionalWeight " +
           FormatNumber(robust->weight) + ", in KorvanPID2DOF; model " + sim::ModelText(*robust) +
           ", predicted Ms " + FormatNumber(robust->maxSensitivity, 3),
       "beside it the relay tuner's own rule in KorvanPID; SetValue 0 -> 60 at 1 s, a load of -20 "
       "at 35 s, task cycle 10 ms"},
      plant,
      {{"KorvanRobustTuning", robust->parameters, sim::LoopSetup::Weights{robust->weight, 0.0},
        kOutputStyle},
       {"relay tuner's rule", tuned.relay.parameters, std::nullopt, kSecondOutputStyle}});
}

}  // namespace

void DrawLoopPictures(const Module& module, const fs::path& folder) {
  const sim::PlantSpec plant = sim::ReadPlant(sim::kDefaultPlant);
  const Tuned tuned = DrawTuning(module, folder, plant);
  DrawPID(module, folder, plant, tuned.step.parameters);
  DrawPID2DOF(module, folder, plant);
  DrawRobustTuning(module, folder, plant, tuned);
}

}  // namespace korvan::docs
