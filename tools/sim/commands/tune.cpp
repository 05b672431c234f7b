// korvan-sim tune: one or both tuners on a given plant, each setting judged on it, and the
// setting recommended from what they found.
#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/sim/cli.hpp"
#include "tools/sim/commands.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/options.hpp"
#include "tools/sim/recorded_runs.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/summary.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/terminal.hpp"
#include "tools/sim/tuning_results.hpp"
#include "tools/sim/values.hpp"
#include "tools/sim/verdict.hpp"

namespace korvan::sim {
namespace {

const OptionSpec kTuneOptions[] = {
    kPlantOption,
    {"--method", "step|oscillation|both",
     "which tuner to run; default both (on an integrating plant the relay alone)"},
    kCycleOption,
    kOutMinOption,
    kOutMaxOption,
    {"--step-height", "VALUE",
     "step tuning: output during the step in %, non-zero and within the output range; default "
     "20 % of the output range"},
    {"--settling-time", "SECONDS",
     "step tuning: length of the rest window in s before the step, at most " KORVAN_SIM_TEXT(
         KORVAN_MAX_SETTLING_SAMPLES) " cycles; default 5"},
    {"--max-step-time", "SECONDS", "step tuning: longest step phase in s, 0 = no limit; default 0"},
    kSetpointOption,
    {"--max-time", "SECONDS",
     "simulated time in s after which a run without result is given up; default 3600"},
    kEveryOption,
    kOutOption,
    kModuleOption,
};

// The tuners' options: the set value, the step height and the time limits.
TuningOptions ReadTuningOptions(const Arguments& args, const PlantSpec& plant,
                                const ControllerSetup& controller) {
  TuningOptions tuning;
  tuning.setValue = ReadSetValue(args, plant, controller);
  tuning.stepHeight = kStepShare * (controller.outMax - controller.outMin);
  if (args.Has("--step-height")) {
    const std::string accepted = "a non-zero output within the output range " +
                                 FormatNumber(controller.outMin) + " ... " +
                                 FormatNumber(controller.outMax);
    tuning.stepHeight = ReadNumber("--step-height", args.Value("--step-height"), accepted);
    if (tuning.stepHeight == 0.0 || tuning.stepHeight < controller.outMin ||
        tuning.stepHeight > controller.outMax) {
      Refuse("--step-height", accepted, args.Value("--step-height"));
    }
  }
  if (args.Has("--settling-time")) {
    tuning.settlingTime =
        ReadAbove("--settling-time", args.Value("--settling-time"), 0.0, "a time in s > 0");
  }
  if (args.Has("--max-step-time")) {
    tuning.maxStepTime = ReadAtLeast("--max-step-time", args.Value("--max-step-time"), 0.0,
                                     "a time in s >= 0 (0 = no limit)");
  }
  if (args.Has("--max-time")) {
    tuning.maxTime = ReadRunLength(args, "--max-time", controller);
  }
  return tuning;
}

// A setting of the tune command with its verdict on the plant.
struct Judged {
  std::optional<Robustness> robustness;
  std::string judgement;
};

Judged JudgeOnPlant(const Session& session, const PlantSpec& plant,
                    const ControllerSetup& controller, const PIDParameters& parameters) {
  Judged judged;
  judged.robustness = JudgeSetting(session.TheModule(), plant, controller, parameters);
  judged.judgement = Judgement(judged.robustness, true);
  return judged;
}

// The settings of the tune command: each tuner's, and the recommended one, with their verdicts.
void AddTuneSettings(JsonWriter& summary, const std::vector<TuningResult>& results,
                     const std::vector<Judged>& verdicts,
                     const std::optional<Recommendation>& recommendation) {
  summary.List("settings");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const TuningResult& tuned = results[i];
    summary.Object().Text("name", MethodName(tuned.method));
    AddTuning(summary, tuned);
    if (tuned.found) AddRobustness(summary, verdicts[i].robustness, verdicts[i].judgement);
    summary.End();
  }
  if (recommendation) {
    summary.Object().Text("name", kRecommended).Text("from", FromText(*recommendation));
    AddParameters(summary, recommendation->parameters);
    summary.Number("ProportionalWeight", recommendation->weight);
    AddRobustness(summary, verdicts.back().robustness, verdicts.back().judgement);
    summary.End();
  }
}

}  // namespace

int TuneCommand(std::span<char* const> words) {
  const Arguments args("tune", kTuneOptions, words);
  if (args.Help()) {
    std::cout << HelpText("korvan-sim tune [OPTIONS]",
                          "Tunes a plant with KorvanStepTuning, KorvanOscillationTuning or both, "
                          "from rest, and prints the PID parameters each one finds with its "
                          "quality and what it measured: Ks and T_sum (step), Ku and Tu (relay), "
                          "and how robust each setting is on the plant (Ms, gain and phase "
                          "margin, judgement). KorvanRobustTuning forms the recommended setting "
                          "from the tuners' records, also judged: from both, or from the step "
                          "test alone (on an integrating plant, from the relay). A relay result of "
                          "low quality or of a "
                          "period of few task cycles comes with a caution. Writes "
                          "tune-step.csv/.svg, tune-oscillation.csv/.svg (marking what each "
                          "result rests on) and summary.json.",
                          kTuneOptions,
                          PlantHelp() + "\n" + RobustnessHelp() + "\n\n" + ExitHelp());
    return 0;
  }
  const PlantSpec plant = ReadPlantOption(args);
  const ControllerSetup controller = ReadController(args, plant);
  const std::string_view method = args.Value("--method", "both");
  if (method != "step" && method != "oscillation" && method != "both") {
    Refuse("--method", "step, oscillation or both", method);
  }
  if (method == "step" && plant.integrating) {
    throw UsageError(
        "--method: the step method needs a self-regulating process, and this plant "
        "integrates (I=1); expected oscillation or both");
  }
  const TuningOptions tuning = ReadTuningOptions(args, plant, controller);
  std::vector<Method> methods;
  if (method != "oscillation" && !plant.integrating) methods.push_back(Method::kStep);
  if (method != "step") methods.push_back(Method::kOscillation);

  Session session(args);
  if (method != "oscillation") RequireEntries<KorvanStepTuningInstance>(session.TheModule());
  if (method != "step") RequireEntries<KorvanOscillationTuningInstance>(session.TheModule());
  RequireEntries<KorvanRobustTuningInstance, KorvanPIDInstance>(session.TheModule());
  RequirePlantEntries(session.TheModule(), plant);
  session.OpenFolder();
  session.PrintModule();
  PrintPlant(plant);
  std::cout << "tuners:     " << FormatSeconds(controller.cycle * 1e-6) << " s task, output "
            << FormatNumber(controller.outMin) << " ... " << FormatNumber(controller.outMax)
            << " %\n\n";
  std::vector<std::string> notes;
  if (controller.invert) notes.push_back(InvertNote(controller));
  if (plant.integrating && method == "both") {
    notes.push_back(
        "step tuning not started: the step method needs a self-regulating process, "
        "and this one integrates (I=1)");
  }
  Table table({"<method", "<result", "Gain", "Ti/s", "Td/s", "Tf/s", "quality", "took/s", "<found",
               "Ms", "GM", "PM/deg", "<judgement"});
  std::vector<TuningResult> results;
  results.reserve(methods.size());
  std::vector<Judged> verdicts;
  bool allFound = true;
  for (const Method m : methods) {
    results.push_back(
        RunTuning(m, session.TheModule(), plant, controller, tuning, session.TheProgress()));
    const TuningResult& tuned = results.back();
    WriteTuning(session, tuned, plant);
    const PIDParameters& p = tuned.parameters;
    if (tuned.found) {
      verdicts.push_back(JudgeOnPlant(session, plant, controller, p));
      const Judged& v = verdicts.back();
      table.Row({MethodName(m), "found", FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime),
                 Seconds(p.DerivativeTime), Seconds(p.FilterTime),
                 FormatNumber(tuned.quality, 3) + " %", Seconds(tuned.duration), FoundText(tuned),
                 SensitivityCell(v.robustness), GainMarginCell(v.robustness),
                 PhaseMarginCell(v.robustness), v.judgement});
    } else {
      allFound = false;
      verdicts.emplace_back();
      table.Row({MethodName(m), "failed", "-", "-", "-", "-", "-", Seconds(tuned.duration), "-",
                 "-", "-", "-", "(no setting)"});
      notes.push_back(std::string(MethodName(m)) + " tuning failed: " + tuned.failure);
    }
  }
  const std::optional<Recommendation> recommendation =
      Recommend(session.TheModule(), RunOf(results, Method::kStep),
                RunOf(results, Method::kOscillation), plant, controller, notes);
  if (recommendation) {
    const PIDParameters& p = recommendation->parameters;
    verdicts.push_back(JudgeOnPlant(session, plant, controller, p));
    const Judged& v = verdicts.back();
    table.Row({std::string(kRecommended), "robust", FormatNumber(p.Gain, 4),
               Seconds(p.IntegrationTime), Seconds(p.DerivativeTime), Seconds(p.FilterTime), "-",
               "-", FromText(*recommendation), SensitivityCell(v.robustness),
               GainMarginCell(v.robustness), PhaseMarginCell(v.robustness), v.judgement});
  }
  notes.push_back(
      "Ms, GM and PM judge each setting in KorvanPID on this plant, from the models the blocks "
      "publish; korvan-sim loop runs it, and the main job runs the loops of every setting");
  table.Print(std::cout);
  PrintNotes(notes);
  std::cout << "\n" << RobustnessHelp() << "\n";

  JsonWriter summary = session.BeginSummary("tune");
  AddPlant(summary, plant);
  AddController(summary, controller);
  AddTuneSettings(summary, results, verdicts, recommendation);
  EndSummary(session, summary, recommendation, notes);
  session.PrintClosing();
  return allFound ? 0 : kExitRunFailed;
}

}  // namespace korvan::sim
