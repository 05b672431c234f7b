// The main job, korvan-sim without a command: both tuners on the plant, the recommended setting
// from their records, and the loops of every setting, judged.
#include <algorithm>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvan_status.h"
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

// Serves both the parser in MainJob and the help in PrintOverview. It has no PID parameters or
// modes, since the tuners supply the parameters here.
const OptionSpec kMainOptions[] = {
    kPlantOption,
    kCycleOption,
    kEveryOption,
    kOutOption,
    kModuleOption,
    {"--version", "", "print the library's version and the path of the module, and stop"}};

// One PID setting of the main job, with its two loops.
struct Setting {
  // The name also becomes part of the loops' file names, as in "loop-" + name + "-setpoint", so it
  // has to be unique among the settings and fit for a file name.
  std::string name;
  // Not owned: it points into the vector of tuning results in MainJob, which has to outlive the
  // settings and must not grow while they exist.
  const TuningResult* tuning = nullptr;  // none for the recommended setting
  PIDParameters parameters{};
  std::string from;  // what the setting rests on
  // Both loops stay empty when the tuner found nothing. They are filled together in
  // RunSettingLoops, so code that has tested one may read the other.
  std::optional<LoopRun> setPoint;
  std::optional<LoopRun> load;
  std::string judgement;
  // The recommended setting runs in KorvanPID2DOF with set-point weights, and for comparison in
  // KorvanPID as well.
  std::optional<LoopSetup::Weights> weights;
  // Filled only for a setting with weights, and again both together.
  std::optional<LoopRun> pidSetPoint;
  std::optional<LoopRun> pidLoad;
};

// The two rows of a setting's loops: the set-point step and the load step.
void LoopRows(Table& loops, const std::string& name, const std::optional<LoopMetrics>& sp,
              const std::optional<LoopMetrics>& ld) {
  // There are two levels of missing figures: without metrics the whole row is dashes, and with
  // metrics each figure that may be absent goes through Optional. The second row has an empty name
  // because it belongs to the one above.
  loops.Row({name, "set point", sp ? Optional(sp->overshoot, " %") : "-", "-",
             sp ? Optional(sp->riseTime) : "-", sp ? Optional(sp->settlingTime) : "-",
             sp ? FormatNumber(sp->iae, 4) : "-"});
  loops.Row({"", "load", "-", ld ? Optional(ld->peakDeviation) : "-", "-",
             ld ? Optional(ld->settlingTime) : "-", ld ? FormatNumber(ld->iae, 4) : "-"});
}

// What the main job runs: the plant, the controller, the tuners' set value and step, the load
// step.
struct MainJobSetup {
  PlantSpec plant;
  ControllerSetup controller;
  TuningOptions tuning;
  double load = 0.0;
  double loadAt = 0.0;
};

// The steps build on each other: the controller is read against the plant, and the set value, the
// step height and the default load need the controller's output limits.
MainJobSetup ReadMainJob(const Arguments& args) {
  MainJobSetup job;
  job.plant = ReadPlantOption(args);
  job.controller = ReadController(args, job.plant);
  job.tuning.setValue = ReadSetValue(args, job.plant, job.controller);
  // A share of the width of the output range rather than a fixed value, so it scales with the
  // limits: limits of 0 and 50 give half the step that 0 and 100 give.
  job.tuning.stepHeight = kStepShare * (job.controller.outMax - job.controller.outMin);
  // A load of 0 counts as not given and is replaced by a share of the output range, because the
  // main job judges a load step for each setting. In the loop command a load of 0 means that there
  // is no load step.
  job.load = job.plant.load != 0.0 ? job.plant.load
                                   : kLoadShare * (job.controller.outMax - job.controller.outMin);
  // The load step may come at the same time as the set-point step, because the two are run in
  // separate loops.
  job.loadAt = job.plant.loadAt.value_or(kEventAt);
  // Only the time of the load step can be checked at this point. The length of the loops depends
  // on the integration times, which are known once the tuners have run.
  RequireRunLength("--plant load_at", job.loadAt, job.controller);
  return job;
}

// The module's entries the main job calls, checked before anything runs.
void RequireMainJobEntries(const Module& module, const PlantSpec& plant) {
  // Both PID blocks are required because the recommended setting runs in each of them.
  RequireEntries<KorvanOscillationTuningInstance, KorvanRobustTuningInstance, KorvanPIDInstance,
                 KorvanPID2DOFInstance>(module);
  // Follows the same condition as RunTuners, which leaves out the step tuner on an integrating
  // plant; the two have to stay in step.
  if (!plant.integrating) RequireEntries<KorvanStepTuningInstance>(module);
  RequirePlantEntries(module, plant);
}

// Printed before the tuners start, so it can show the set value and the load step but not yet the
// length of the loops, which RunLoops prints later.
void PrintMainJob(const Session& session, const MainJobSetup& job) {
  std::cout << "korvan-sim: tunes the process, recommends a robust setting from what the tuners "
               "found and closes the loop on each setting\n";
  session.PrintModule();
  PrintPlant(job.plant);
  std::cout << "controller: KorvanPID (the recommended setting: KorvanPID2DOF) in a "
            << FormatSeconds(job.controller.cycle * 1e-6) << " s task, output "
            << FormatNumber(job.controller.outMin) << " ... " << FormatNumber(job.controller.outMax)
            << " %; set-point step 0 -> " << FormatNumber(job.tuning.setValue) << " at "
            << Seconds(kEventAt) << " s; load step " << FormatNumber(job.load) << " at "
            << Seconds(job.loadAt) << " s\n";
}

// Both tuners, the step tuner only on a self-regulating plant; a note on how each went.
std::vector<TuningResult> RunTuners(Session& session, const MainJobSetup& job,
                                    std::vector<std::string>& notes) {
  std::vector<TuningResult> tuned;
  tuned.reserve(2);
  // The step tuner comes first, and this order carries through to the settings, their loops and
  // the tables.
  for (const Method method : {Method::kStep, Method::kOscillation}) {
    if (method == Method::kStep && job.plant.integrating) {
      // A skipped tuner leaves a note but no result, so it is not counted as a failed one when
      // MainJob works out the exit code.
      notes.push_back(
          "step tuning not started: the step method needs a self-regulating "
          "process, and this one integrates (I=1); the relay runs alone");
      continue;
    }
    tuned.push_back(RunTuning(method, session.TheModule(), job.plant, job.controller, job.tuning,
                              session.TheProgress()));
    // Written for a failed tuning as well, so its record can be looked at.
    WriteTuning(session, tuned.back(), job.plant);
    const TuningResult& result = tuned.back();
    // The process time is given in both cases; a failure adds its reason.
    notes.push_back(std::string(MethodName(method)) + " tuning " +
                    (result.found ? "took " + Seconds(result.duration) + " s of process time"
                                  : "failed after " + Seconds(result.duration) +
                                        " s of process time: " + result.failure));
  }
  return tuned;
}

// A setting per tuner, and the recommended one where there is one.
std::vector<Setting> SettingsOf(const std::vector<TuningResult>& tuned,
                                const std::optional<Recommendation>& recommendation) {
  // The settings keep pointers to the elements of `tuned`, so a caller must not pass a temporary
  // or change the vector afterwards.
  std::vector<Setting> settings;
  for (const TuningResult& result : tuned) {
    // The values are assigned by position in the order of Setting's fields, and the empty braces
    // stand for what RunSettingLoops fills in later. A new field in the middle of Setting would
    // shift them here and in the recommended setting below.
    settings.push_back({MethodName(result.method),
                        &result,
                        result.parameters,
                        result.found ? FoundText(result) : "failed",
                        {},
                        {},
                        {},
                        {},
                        {},
                        {}});
  }
  // Comes last, after the tuners' own settings, and has no tuning result behind it. That null
  // pointer is how the functions below recognise it. Its weights, with 0 for the derivative part,
  // send it through KorvanPID2DOF.
  if (recommendation) {
    settings.push_back({std::string(kRecommended),
                        nullptr,
                        recommendation->parameters,
                        FromText(*recommendation),
                        {},
                        {},
                        {},
                        LoopSetup::Weights{recommendation->weight, 0.0},
                        {},
                        {}});
  }
  return settings;
}

// Every loop runs as long as the slowest setting needs.
double LoopDuration(const MainJobSetup& job, const std::vector<Setting>& settings) {
  // The longest integration time decides for all settings: with 8 s and 12 s, each loop gets the
  // allowance for 12 s, so the figures in the table cover the same span of time.
  double longestIntegral = 0.0;
  for (const Setting& setting : settings) {
    longestIntegral = std::max(longestIntegral, double{setting.parameters.IntegrationTime});
  }
  // Counted from the later of the two events. With the set-point step at 1 s and the load step at
  // 5 s, both loops last for 5 s plus the allowance, although only one of them has the later
  // event.
  return std::max(kEventAt, job.loadAt) + SettlingAllowance(job.plant, longestIntegral);
}

// The set-point and the load step of one setting, judged and written.
void RunSettingLoops(Session& session, const MainJobSetup& job, double duration, Setting& setting,
                     std::vector<std::string>& notes) {
  // Builds the set-point loop first and derives the load loop from it. The setting's `setPoint`,
  // `load` and `judgement` are empty on entry and filled on return, which PrintSettings relies on.
  LoopSetup setPoint;
  setPoint.name = setting.name + " loop, set-point step";
  setPoint.parameters = setting.parameters;
  setPoint.setValue = job.tuning.setValue;
  setPoint.stepAt = kEventAt;
  setPoint.duration = duration;
  // Copied before any weights are set, so both loops start out as KorvanPID loops with the same
  // parameters and length.
  LoopSetup loadStep = setPoint;
  loadStep.name = setting.name + " loop, load step";
  // Starting at the set value removes the set-point step: the process rests there until the load
  // comes, and the response shows the load alone.
  loadStep.startValue = job.tuning.setValue;
  loadStep.load = job.load;
  loadStep.loadAt = job.loadAt;
  if (setting.weights) {
    // The same setting in KorvanPID first, then with the weights.
    setPoint.name += ", KorvanPID";
    loadStep.name += ", KorvanPID";
    // The weights are not set yet, and that is what makes these two runs use KorvanPID. Their file
    // names carry "-pid-" so that the later runs do not overwrite them.
    setting.pidSetPoint = RunAndJudge(session, job.plant, job.controller,
                                      "loop-" + setting.name + "-pid-setpoint", setPoint);
    setting.pidLoad = RunAndJudge(session, job.plant, job.controller,
                                  "loop-" + setting.name + "-pid-load", loadStep);
    // The names were extended for the comparison above and are put back before the runs in
    // KorvanPID2DOF.
    setPoint.name = setting.name + " loop, set-point step";
    loadStep.name = setting.name + " loop, load step";
    // From here on both loops run in KorvanPID2DOF. Moved above the comparison runs, this line
    // would turn those into KorvanPID2DOF loops too.
    setPoint.weights = loadStep.weights = setting.weights;
  }
  setting.setPoint = RunAndJudge(session, job.plant, job.controller,
                                 "loop-" + setting.name + "-setpoint", setPoint);
  setting.load =
      RunAndJudge(session, job.plant, job.controller, "loop-" + setting.name + "-load", loadStep);
  // Taken from the set-point loop for the whole setting. The margins belong to the plant and the
  // feedback parameters, which are the same in the load loop; a set-point weight acts outside the
  // feedback path.
  const std::optional<Robustness>& robustness = setting.setPoint->result.robustness;
  // Both loops have to settle; good margins with one unsettled response are not enough for the
  // setting as a whole.
  setting.judgement = Judgement(robustness, Settles(*setting.setPoint) && Settles(*setting.load));
  const std::string judgement =
      RobustnessText(robustness, Settles(*setting.setPoint) && Settles(*setting.load));
  const std::string by = setting.tuning ? setting.name + " tuning" : "the recommended setting";
  const std::string block =
      setting.weights ? " (KorvanPID2DOF, b = " + FormatNumber(setting.weights->proportional) + ")"
                      : "";
  // The files are written only after all runs of the setting, because each gets the judgement, and
  // that needs both the set-point and the load loop.
  WriteLoop(session, *setting.setPoint, "PID loop tuned by " + by + block + ": set-point step",
            job.plant, judgement);
  WriteLoop(session, *setting.load, "PID loop tuned by " + by + block + ": load step", job.plant,
            judgement);
  if (setting.weights) {
    WriteLoop(session, *setting.pidSetPoint,
              "PID loop tuned by " + by + " (KorvanPID): set-point step", job.plant, judgement);
    WriteLoop(session, *setting.pidLoad, "PID loop tuned by " + by + " (KorvanPID): load step",
              job.plant, judgement);
  }
  // The notes of all settings end up in one list, so each gets the name of its setting in front.
  for (const LoopRun* run : {&*setting.setPoint, &*setting.load}) {
    for (const std::string& note : run->result.notes) {
      notes.push_back(setting.name + " loop: " + note);
    }
  }
}

// The loops of every setting that a tuner found, all as long as the slowest one needs; returns
// that length.
double RunLoops(Session& session, const MainJobSetup& job, std::vector<Setting>& settings,
                std::vector<std::string>& notes) {
  // Worked out once, after the tuning and before the first loop, since it needs the integration
  // times of all settings.
  const double duration = LoopDuration(job, settings);
  std::cout << "loops:      " << Seconds(duration) << " s each\n\n";
  for (Setting& setting : settings) {
    // The recommended setting has no tuning result and is run whenever it exists. A setting whose
    // tuner failed is passed over and keeps its loops empty, which the table and the summary have
    // to allow for.
    if (!setting.tuning || setting.tuning->found) {
      RunSettingLoops(session, job, duration, setting, notes);
    }
  }
  return duration;
}

// The table of the settings and their robustness, and the table of the loops' responses.
void PrintSettings(const std::vector<Setting>& settings) {
  Table settingsTable({"<setting", "Gain", "Ti/s", "Td/s", "Tf/s", "quality", "<from", "Ms", "GM",
                       "PM/deg", "<judgement"});
  Table loops({"<loop", "<event", "overshoot", "peak dev", "rise/s", "settle/s", "IAE"});
  for (const Setting& setting : settings) {
    // Has to come before the loops are read: a failed setting has none, and the lines below
    // dereference `setPoint` and `load` without a test. The condition is the exact opposite of the
    // one in RunLoops.
    if (setting.tuning && !setting.tuning->found) {
      settingsTable.Row(
          {setting.name, "-", "-", "-", "-", "-", "failed", "-", "-", "-", "(no loop)"});
      continue;
    }
    const PIDParameters& p = setting.parameters;
    const std::optional<Robustness>& robustness = setting.setPoint->result.robustness;
    // The quality is a figure of the tuner, so the recommended setting shows a dash there.
    settingsTable.Row({setting.name, FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime),
                       Seconds(p.DerivativeTime), Seconds(p.FilterTime),
                       setting.tuning ? FormatNumber(setting.tuning->quality, 3) + " %" : "-",
                       setting.from, SensitivityCell(robustness), GainMarginCell(robustness),
                       PhaseMarginCell(robustness), setting.judgement});
    // Each loop contributes the one response it was run for: the set-point figures come from the
    // first, the load figures from the second.
    LoopRows(loops, setting.name, setting.setPoint->setPoint, setting.load->load);
    if (setting.weights) {
      // The indented name marks these rows as the same setting in the other block, directly below
      // its KorvanPID2DOF rows for comparison.
      LoopRows(loops, "  in KorvanPID", setting.pidSetPoint->setPoint, setting.pidLoad->load);
    }
  }
  // Both tables are filled in one pass over the settings and printed only now, one after the
  // other.
  settingsTable.Print(std::cout);
  std::cout << "\n";
  loops.Print(std::cout);
  std::cout << "\n";
}

void AddSettings(JsonWriter& summary, const std::vector<Setting>& settings) {
  summary.List("settings");
  for (const Setting& setting : settings) {
    // Opens an object for each setting, failed ones included; the last End in the loop body closes
    // it, so nothing in between may leave early.
    summary.Object().Text("name", setting.name).Text("from", setting.from);
    // With a tuning result AddTuning describes the setting; the recommended one has only its
    // parameters to give.
    if (setting.tuning) {
      AddTuning(summary, *setting.tuning);
    } else {
      AddParameters(summary, setting.parameters);
    }
    // Skipped for a failed tuner, so its entry has no robustness and no responses.
    if (setting.setPoint) {
      AddRobustness(summary, setting.setPoint->result.robustness, setting.judgement);
      AddMetrics(summary, "set_point", setting.setPoint->setPoint);
      AddMetrics(summary, "load", setting.load->load);
    }
    if (setting.weights) {
      summary.Text("block", "KorvanPID2DOF")
          .Number("ProportionalWeight", setting.weights->proportional)
          .Number("DerivativeWeight", setting.weights->derivative);
      if (setting.pidSetPoint) {
        // A nested object that uses the same keys, "set_point" and "load", for the loops in
        // KorvanPID. It needs its own End, apart from that of the setting.
        summary.Object("in_KorvanPID");
        AddMetrics(summary, "set_point", setting.pidSetPoint->setPoint);
        AddMetrics(summary, "load", setting.pidLoad->load);
        summary.End();
      }
    }
    summary.End();
  }
}

// Writes the values the job really used, so a load or a load time that was filled in by default
// appears as a number like a given one.
void WriteMainJobSummary(Session& session, const MainJobSetup& job, double duration,
                         const std::vector<Setting>& settings,
                         const std::optional<Recommendation>& recommendation,
                         const std::vector<std::string>& notes) {
  JsonWriter summary = session.BeginSummary("main job");
  AddPlant(summary, job.plant);
  AddController(summary, job.controller);
  summary.Number("set_value", job.tuning.setValue)
      .Number("load", job.load)
      .Number("load_at_s", job.loadAt)
      .Number("loop_duration_s", duration);
  AddSettings(summary, settings);
  EndSummary(session, summary, recommendation, notes);
}

int PrintVersion(const Arguments& args) {
  // Both numbers come from the same macro and are fixed when the program is built; the module is
  // not asked for its version.
  std::cout << "korvan-sim " KORVAN_VERSION_STRING " (Korvan library " KORVAN_VERSION_STRING ")\n";
  // The module is loaded just to learn which file was found. No session is created, so nothing
  // else of the main job starts.
  const Module module(std::string(args.Value("--module")));
  std::cout << "module: " << module.LoadedFile() << "\n";
  return 0;
}

}  // namespace

// The first paragraph describes the flow of MainJob in words, from the tuners to the files, and
// has to follow changes there. The list of commands is plain text as well and is not derived from
// the commands' own option tables.
void PrintOverview() {
  std::cout << HelpText(
      "korvan-sim [OPTIONS] | korvan-sim COMMAND [OPTIONS]",
      "A host runtime and loop simulator for the Korvan module: it loads libkorvan.so at run "
      "time, provides the platform services (task cycle time, memory) and runs the module's "
      "blocks in simulated cyclic tasks as fast as the host allows. Without a command it runs "
      "the main job: on the plant (default a PT2 with dead time) it runs both tuners "
      "(KorvanStepTuning, KorvanOscillationTuning; on an integrating plant the relay alone), "
      "has KorvanRobustTuning form the recommended setting from their records (process models, "
      "the AMIGO rule, a filter from the measured noise), closes the loop with KorvanPID on "
      "each setting (the recommended one in "
      "KorvanPID2DOF with the rule's set-point weight, and in KorvanPID beside it) with a "
      "set-point step and a load step, judges each loop (maximum sensitivity, gain and phase "
      "margin) and prints a table "
      "of the results. It writes the time series (CSV), a chart per run (SVG) and summary.json.",
      kMainOptions,
      "commands:\n"
      "  tune      tune a given plant with one or both methods       (korvan-sim tune --help)\n"
      "  loop      a PID loop with given parameters, limits, modes   (korvan-sim loop --help)\n"
      "  pwm       one period of the PWM schedule on given channels  (korvan-sim pwm --help)\n"
      "  replay    one block driven from a CSV file of inputs        (korvan-sim replay --help)\n"
      "  identify  a process model from a logged step or relay test  (korvan-sim identify --help)\n"
      "\n" +
          PlantHelp() + "\n" + RobustnessHelp() + "\n\n" + RunLengthHelp() + "\n\n" + ExitHelp());
}

// Control runs in one line: options, module check, output folder, tuners, recommendation, loops,
// then tables and summary. Each stage needs the results of the one before.
int MainJob(std::span<char* const> words) {
  const Arguments args("", kMainOptions, words);
  if (args.Help()) {
    PrintOverview();
    return 0;
  }
  if (args.Has("--version")) {
    return PrintVersion(args);
  }
  // All options are read before the session exists, and the entries are checked before the folder
  // is opened, so a refused option or module leaves the job unstarted.
  const MainJobSetup job = ReadMainJob(args);
  Session session(args);
  RequireMainJobEntries(session.TheModule(), job.plant);
  session.OpenFolder();
  PrintMainJob(session, job);

  std::vector<std::string> notes;
  // The first note in the list; those of the tuners, the recommendation and the loops follow in
  // the order in which they arise, and both the terminal and summary.json keep that order.
  if (job.controller.invert) notes.push_back(InvertNote(job.controller));
  // Has to stay alive and unchanged to the end of the function, because the settings point into
  // it.
  const std::vector<TuningResult> tuned = RunTuners(session, job, notes);
  // On an integrating plant `tuned` holds no step result, so the recommendation has to be formed
  // from the relay's record alone.
  const std::optional<Recommendation> recommendation =
      Recommend(session.TheModule(), RunOf(tuned, Method::kStep),
                RunOf(tuned, Method::kOscillation), job.plant, job.controller, notes);
  // Not const, because RunLoops fills in the loops and the judgements that the tables and the
  // summary read afterwards.
  std::vector<Setting> settings = SettingsOf(tuned, recommendation);
  const double duration = RunLoops(session, job, settings, notes);

  PrintSettings(settings);
  PrintNotes(notes);
  std::cout << "\n" << RobustnessHelp() << "\n" << MetricsHelp() << "\n";
  WriteMainJobSummary(session, job, duration, settings, recommendation, notes);
  session.PrintClosing();
  // The exit code reflects the tuners only. A loop judged to be poor does not change it, and a
  // failed tuner does so only after the remaining settings have been run and written.
  return AllFound(tuned) ? 0 : kExitRunFailed;
}

}  // namespace korvan::sim
