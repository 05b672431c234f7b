// korvan-sim tune: one or both tuners on a given plant, each setting judged on it, and the
// setting recommended from what they found.
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"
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

// Turns the command line into tuner runs, a recommended setting and a report. The options are read
// and checked against the plant before the session is created, and the module's entries are
// checked before the output folder is opened and a tuner runs. RunTuners then fills one Tuned
// record with results and verdicts at matching indices, and TuneCommand adds the recommendation
// with its verdict at the end. The printed table and the summary both read that record, so the
// order of its entries must hold. Notes gather along the way and go to the terminal and the
// summary alike.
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

void PrintTuneHelp() {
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
                        kTuneOptions, PlantHelp() + "\n" + RobustnessHelp() + "\n\n" + ExitHelp());
}

// --method, checked against the plant: "step", "oscillation" or "both".
std::string_view ReadMethod(const Arguments& args, const PlantSpec& plant) {
  const std::string_view method = args.Value("--method", "both");
  if (method != "step" && method != "oscillation" && method != "both") {
    Refuse("--method", "step, oscillation or both", method);
  }
  // An explicit step request on an integrating plant is a usage error, while "both" passes here
  // and MethodsOf later drops the step tuner from it.
  if (method == "step" && plant.integrating) {
    throw UsageError(
        "--method: the step method needs a self-regulating process, and this plant "
        "integrates (I=1); expected oscillation or both");
  }
  return method;
}

// The tuners of --method in the order they run: the step tuner only on a self-regulating plant.
std::vector<Method> MethodsOf(std::string_view method, const PlantSpec& plant) {
  std::vector<Method> methods;
  // On a self-regulating plant "both" gives step, then oscillation; on an integrating one it gives
  // oscillation alone. "step" with an integrating plant would leave the list empty, but ReadMethod
  // has refused that pair by then.
  if (method != "oscillation" && !plant.integrating) methods.push_back(Method::kStep);
  if (method != "step") methods.push_back(Method::kOscillation);
  return methods;
}

// The tuners' options: the set value, the step height and the time limits.
TuningOptions ReadTuningOptions(const Arguments& args, const PlantSpec& plant,
                                const ControllerSetup& controller) {
  TuningOptions tuning;
  tuning.setValue = ReadSetValue(args, plant, controller);
  // The share applies to the width of the range, not to its upper limit: at the 20 % named in the
  // help, an output range of -100 ... 100 gives a step of 40.
  tuning.stepHeight = kStepShare * (controller.outMax - controller.outMin);
  if (args.Has("--step-height")) {
    // One text serves both refusals, the one for a value that is not a number and the one for a
    // number out of range, so the user reads the same expectation either way.
    const std::string accepted = "a non-zero output within the output range " +
                                 FormatNumber(controller.outMin) + " ... " +
                                 FormatNumber(controller.outMax);
    tuning.stepHeight = ReadNumber("--step-height", args.Value("--step-height"), accepted);
    // Both limits are themselves accepted, and a negative height is valid when the range reaches
    // below zero. Zero is refused because it would be no step.
    if (tuning.stepHeight == 0.0 || tuning.stepHeight < controller.outMin ||
        tuning.stepHeight > controller.outMax) {
      Refuse("--step-height", accepted, args.Value("--step-height"));
    }
  }
  // Zero is refused for the settling time but accepted for the step time below, where it means no
  // limit. An option that is not given leaves the member as TuningOptions initialises it.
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

// The module's entries the command calls, checked before anything runs.
void RequireTuneEntries(const Module& module, std::string_view method, const PlantSpec& plant) {
  // The check goes by the method word and not by the list from MethodsOf, so "both" asks for the
  // entries of both tuners even on an integrating plant.
  if (method != "oscillation") RequireEntries<KorvanStepTuningInstance>(module);
  if (method != "step") RequireEntries<KorvanOscillationTuningInstance>(module);
  // These are needed whichever tuner runs: KorvanPID to judge a setting, KorvanRobustTuning to
  // form the recommended one.
  RequireEntries<KorvanRobustTuningInstance, KorvanPIDInstance>(module);
  RequirePlantEntries(module, plant);
}

void PrintTuneSetup(const Session& session, const PlantSpec& plant,
                    const ControllerSetup& controller) {
  session.PrintModule();
  PrintPlant(plant);
  // The cycle is held in microseconds, so 10000 prints as 0.01 s.
  std::cout << "tuners:     " << FormatSeconds(controller.cycle * 1e-6) << " s task, output "
            << FormatNumber(controller.outMin) << " ... " << FormatNumber(controller.outMax)
            << " %\n\n";
}

// A setting of the tune command with its verdict on the plant.
struct Judged {
  // Empty when the tuner found no setting, and also when the controller or the plant has no model
  // to analyse.
  std::optional<Robustness> robustness;
  std::string judgement;
};

// No loop is simulated here. JudgeSetting creates a new PID and a new plant, calls each once and
// computes the margins from their models, so no state of the tuning run enters the verdict.
Judged JudgeOnPlant(const Session& session, const PlantSpec& plant,
                    const ControllerSetup& controller, const PIDParameters& parameters) {
  Judged judged;
  judged.robustness = JudgeSetting(session.TheModule(), plant, controller, parameters);
  judged.judgement = Judgement(judged.robustness, true);
  return judged;
}

// What the tuners found, each setting's verdict on the plant (none for a tuner that found
// nothing), and the recommended setting, whose verdict comes last.
struct Tuned {
  std::vector<TuningResult> results;
  // Entry i belongs to results[i]. A recommendation adds one more at the end: two tuners and a
  // recommendation give two results and three verdicts, the last at index 2.
  std::vector<Judged> verdicts;
  std::optional<Recommendation> recommendation;
};

// Each tuner from rest, its files written and its setting judged; a note for each that fails.
Tuned RunTuners(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                const TuningOptions& tuning, const std::vector<Method>& methods,
                std::vector<std::string>& notes) {
  Tuned tuned;
  tuned.results.reserve(methods.size());
  for (const Method method : methods) {
    tuned.results.push_back(
        RunTuning(method, session.TheModule(), plant, controller, tuning, session.TheProgress()));
    // The reference is taken after the push and used within this pass alone, so a later push
    // cannot leave it dangling.
    const TuningResult& result = tuned.results.back();
    // Comes before the test of found, so a failed run is passed on for writing too, with the trace
    // it recorded up to its end.
    WriteTuning(session, result, plant);
    if (result.found) {
      tuned.verdicts.push_back(JudgeOnPlant(session, plant, controller, result.parameters));
    } else {
      // The empty verdict keeps the indices in step. Without it, a failed step tuner would shift
      // the relay's verdict to index 0 and the table would read the wrong entry.
      tuned.verdicts.emplace_back();
      notes.push_back(std::string(MethodName(method)) + " tuning failed: " + result.failure);
    }
  }
  return tuned;
}

// A row per tuner and one for the recommended setting: the parameters, what they rest on and
// the verdict.
void PrintTuned(const Tuned& tuned) {
  // A row must supply its 13 cells in this order; the failed and recommended rows fill what they
  // lack with dashes.
  Table table({"<method", "<result", "Gain", "Ti/s", "Td/s", "Tf/s", "quality", "took/s", "<found",
               "Ms", "GM", "PM/deg", "<judgement"});
  for (std::size_t i = 0; i < tuned.results.size(); ++i) {
    const TuningResult& result = tuned.results[i];
    const char* method = MethodName(result.method);
    if (!result.found) {
      // The duration is kept for a failed run, as it tells a tuner that stopped at once from one
      // that used up the time limit.
      table.Row({method, "failed", "-", "-", "-", "-", "-", Seconds(result.duration), "-", "-", "-",
                 "-", "(no setting)"});
      continue;
    }
    const PIDParameters& p = result.parameters;
    const Judged& v = tuned.verdicts[i];
    table.Row({method, "found", FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime),
               Seconds(p.DerivativeTime), Seconds(p.FilterTime),
               FormatNumber(result.quality, 3) + " %", Seconds(result.duration), FoundText(result),
               SensitivityCell(v.robustness), GainMarginCell(v.robustness),
               PhaseMarginCell(v.robustness), v.judgement});
  }
  if (tuned.recommendation) {
    const PIDParameters& p = tuned.recommendation->parameters;
    // back() is the recommendation's verdict because TuneCommand pushes it right after setting the
    // recommendation. Were that push left out, this row would show the last tuner's verdict.
    const Judged& v = tuned.verdicts.back();
    table.Row({std::string(kRecommended), "robust", FormatNumber(p.Gain, 4),
               Seconds(p.IntegrationTime), Seconds(p.DerivativeTime), Seconds(p.FilterTime), "-",
               "-", FromText(*tuned.recommendation), SensitivityCell(v.robustness),
               GainMarginCell(v.robustness), PhaseMarginCell(v.robustness), v.judgement});
  }
  table.Print(std::cout);
}

// The settings of the tune command: each tuner's, and the recommended one, with their verdicts.
void AddTuneSettings(JsonWriter& summary, const Tuned& tuned) {
  summary.List("settings");
  for (std::size_t i = 0; i < tuned.results.size(); ++i) {
    const TuningResult& result = tuned.results[i];
    summary.Object().Text("name", MethodName(result.method));
    AddTuning(summary, result);
    // A failed tuner still gets its object in the list, but without robustness values.
    if (result.found) {
      AddRobustness(summary, tuned.verdicts[i].robustness, tuned.verdicts[i].judgement);
    }
    summary.End();
  }
  if (tuned.recommendation) {
    const Recommendation& recommendation = *tuned.recommendation;
    summary.Object().Text("name", kRecommended).Text("from", FromText(recommendation));
    AddParameters(summary, recommendation.parameters);
    // The weight stands apart from the judged values: JudgeOnPlant receives the PID parameters
    // alone, and KorvanPID works with a proportional weight of 1.
    summary.Number("ProportionalWeight", recommendation.weight);
    AddRobustness(summary, tuned.verdicts.back().robustness, tuned.verdicts.back().judgement);
    summary.End();
  }
}

void WriteTuneSummary(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                      const Tuned& tuned, const std::vector<std::string>& notes) {
  JsonWriter summary = session.BeginSummary("tune");
  AddPlant(summary, plant);
  AddController(summary, controller);
  AddTuneSettings(summary, tuned);
  EndSummary(session, summary, tuned.recommendation, notes);
}
}  // namespace

int TuneCommand(std::span<char* const> words) {
  const Arguments args("tune", kTuneOptions, words);
  // Help is answered before the plant is read, so it needs no other option.
  if (args.Help()) {
    PrintTuneHelp();
    return 0;
  }
  // The order matters: the controller and the method are read against the plant, and the step
  // height against the controller's output range.
  const PlantSpec plant = ReadPlantOption(args);
  const ControllerSetup controller = ReadController(args, plant);
  const std::string_view method = ReadMethod(args, plant);
  const TuningOptions tuning = ReadTuningOptions(args, plant, controller);

  Session session(args);
  RequireTuneEntries(session.TheModule(), method, plant);
  session.OpenFolder();
  PrintTuneSetup(session, plant, controller);
  std::vector<std::string> notes;
  if (controller.invert) notes.push_back(InvertNote(controller));
  // "step" has been refused for such a plant and "oscillation" did not ask for the step tuner, so
  // "both" is the one case that needs this note.
  if (plant.integrating && method == "both") {
    notes.push_back(
        "step tuning not started: the step method needs a self-regulating process, "
        "and this one integrates (I=1)");
  }
  Tuned tuned = RunTuners(session, plant, controller, tuning, MethodsOf(method, plant), notes);
  tuned.recommendation =
      Recommend(session.TheModule(), RunOf(tuned.results, Method::kStep),
                RunOf(tuned.results, Method::kOscillation), plant, controller, notes);
  // This verdict must follow those of the tuners, since the table and the summary look for it at
  // the end.
  if (tuned.recommendation) {
    tuned.verdicts.push_back(
        JudgeOnPlant(session, plant, controller, tuned.recommendation->parameters));
  }
  notes.push_back(
      "Ms, GM and PM judge each setting in KorvanPID on this plant, from the models the blocks "
      "publish; korvan-sim loop runs it, and the main job runs the loops of every setting");
  PrintTuned(tuned);
  // Printed after the runs and the recommendation, which may both add notes; the summary below
  // receives the same list.
  PrintNotes(notes);
  std::cout << "\n" << RobustnessHelp() << "\n";
  WriteTuneSummary(session, plant, controller, tuned, notes);
  session.PrintClosing();
  // A failed tuner is judged from the results alone, even when a recommendation was formed. A step
  // tuner left out on an integrating plant has no result and so does not count as failed.
  return AllFound(tuned.results) ? 0 : kExitRunFailed;
}

}  // namespace korvan::sim
