/*
 * Runs four jobs of korvan-sim: the main job, which tunes a plant and closes the loop on what it
 * found, and the commands tune, loop and pwm. The four share one order: parse the words, answer
 * --help, read and check the option values, and only then set up the session, require the blocks'
 * entries, open the output folder, run, print and write summary.json. Tuning results flow into
 * Recommend, and in the main job from there into a list of Setting whose loops are run, printed
 * and summarised in turn. The notes are the state handed along the way: each stage appends to one
 * vector, which is printed and written to the summary at the end. The JSON helpers write into
 * whatever object or list is open, so the order of their calls shapes the document.
 */
#include "tools/sim/commands.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "korvan_status.h"
#include "tools/sim/cli.hpp"
#include "tools/sim/errors.hpp"
#include "tools/sim/loop_setting.hpp"
#include "tools/sim/pwm.hpp"
#include "tools/sim/recommended.hpp"
#include "tools/sim/session.hpp"
#include "tools/sim/table.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// Names the recommended setting in the tables, the notes and the summary. In the main job it is
// also part of the loops' file stems, as in "loop-recommended-setpoint", so changing it renames
// output.
constexpr std::string_view kRecommended = "recommended";

// The cycle is kept in whole microseconds, hence the factor 1e-6 wherever it is shown or set
// against a time in seconds: 10000 becomes 0.01 s.
void PrintPlant(const PlantSpec& plant) {
  std::cout << "plant:      " << Describe(plant) << "  (" << PlantStructure(plant) << ", "
            << FormatSeconds(plant.cycle * 1e-6) << " s task)\n";
}

// Opens and closes an object of its own, so the caller's object is the open one again afterwards
// and further keys land beside "controller", not inside it. cycle_s is converted from
// microseconds.
void AddController(JsonWriter& summary, const ControllerSetup& controller) {
  summary.Object("controller")
      .Number("cycle_s", controller.cycle * 1e-6)
      .Number("out_min", controller.outMin)
      .Number("out_max", controller.outMax)
      .Flag("inverted", controller.invert)
      .End();
}

void AddPlant(JsonWriter& summary, const PlantSpec& plant) {
  summary.Object("plant").Text("text", Describe(plant)).Text("blocks", PlantStructure(plant)).End();
}

// Opens no object: the four keys go into whichever one is open. That lets a setting in a list and
// the top level of the loop command's summary share the same key names. Times are in seconds.
void AddParameters(JsonWriter& summary, const PIDParameters& p) {
  summary.Number("Gain", p.Gain)
      .Number("Ti_s", p.IntegrationTime)
      .Number("Td_s", p.DerivativeTime)
      .Number("Tf_s", p.FilterTime);
}

// The list is opened and closed even when there are no notes, so a reader of the summary finds the
// key "notes" in either case.
void AddNotes(JsonWriter& summary, const std::vector<std::string>& notes) {
  summary.List("notes");
  for (const std::string& note : notes) {
    summary.Text("", note);
  }
  summary.End();
}

// The prefix is added here and not stored with the note, so the summary holds the bare text. A
// note that starts with "caution: " comes out as "note: caution: ...".
void PrintNotes(const std::vector<std::string>& notes) {
  for (const std::string& note : notes) {
    std::cout << "note: " << note << "\n";
  }
}

// ---- What the tuners found, and the setting recommended from it ------------------------------

// "Ks 2, T_sum 6.438 s" or "Ku 5.685, Tu 4.6 s".
std::string FoundText(const TuningResult& tuned) {
  // measuredGain and measuredTime mean different things by method: Ks and T_sum after a step test,
  // Ku and Tu after a relay test. Code that reads them has to look at the method first, as here
  // and in AddTuning.
  if (tuned.method == Method::kStep) {
    return "Ks " + FormatNumber(tuned.measuredGain, 4) + ", T_sum " + Seconds(tuned.measuredTime) +
           " s";
  }
  return "Ku " + FormatNumber(tuned.measuredGain, 4) + ", Tu " + Seconds(tuned.measuredTime) + " s";
}

// Writes into the open object. A failed run gives "found": false, the time it took and the reason,
// and then stops, so the quality, the measured figures and the parameters are absent rather than
// written as zeros. Whoever reads the summary has to test "found" before looking for Gain.
void AddTuning(JsonWriter& summary, const TuningResult& tuned) {
  summary.Flag("found", tuned.found).Number("tuning_time_s", tuned.duration);
  if (!tuned.found) {
    summary.Text("failure", tuned.failure);
    return;
  }
  summary.Number("quality_percent", tuned.quality);
  if (tuned.method == Method::kStep) {
    summary.Number("Ks", tuned.measuredGain).Number("T_sum_s", tuned.measuredTime);
  } else {
    summary.Number("Ku", tuned.measuredGain).Number("Tu_s", tuned.measuredTime);
  }
  AddParameters(summary, tuned.parameters);
}

// A relay result that the relay's own sampling or a disturbance may have made: a period of few
// task cycles, or a quality the tuner rates low. A recommendation that rests on it comes with
// this caution.
constexpr double kFewCyclesPerPeriod = 20.0;
// Both limits are inclusive on the good side: a quality of exactly 50 with a period of exactly 20
// cycles passes without a caution.
constexpr double kLowQuality = 50.0;

// One bad figure is enough for the caution. With a 0.01 s task, a Tu of 4.6 s spans 460 cycles and
// passes at quality 80, while a Tu of 0.1 s spans only 10 cycles and is cautioned at any quality.
// The text quotes both figures, so the user can see which one fell short.
std::optional<std::string> CautionFor(const TuningResult& relay,
                                      const ControllerSetup& controller) {
  // measuredTime is in seconds and the cycle in microseconds; without the conversion the count
  // would be a million times too small and each found relay result would draw the caution.
  const double cycles = relay.measuredTime / (controller.cycle * 1e-6);
  if (!relay.found || (relay.quality >= kLowQuality && cycles >= kFewCyclesPerPeriod)) {
    return std::nullopt;
  }
  return "caution: the relay's result, quality " + FormatNumber(relay.quality, 3) + " % and Tu " +
         Seconds(relay.measuredTime) + " s (" + FormatNumber(cycles, 3) +
         " task cycles), may be the oscillation of the task's own sampling or of a disturbance "
         "rather than the process's; the recommended setting rests on it: try it on the plant "
         "before use";
}

// The recommended setting, KorvanRobustTuning's from the tuners' records (for a process that
// does not integrate, the step test's alone where the relay found nothing); none, with a note that
// says what is missing or what the block refused, when there is none.
std::optional<Recommendation> Recommend(const Module& module, const TuningResult* step,
                                        const TuningResult* relay, const PlantSpec& plant,
                                        const ControllerSetup& controller,
                                        std::vector<std::string>& notes) {
  // A null pointer means that the tuner did not run, found == false that it ran without a result.
  // Both leave its figures out of the recommendation, but the notes below tell the two apart.
  const bool haveStep = step != nullptr && step->found;
  const bool haveRelay = relay != nullptr && relay->found;
  // An integrating process needs the relay's result, any other the step test's. A relay result by
  // itself is therefore not enough on a self-regulating plant, even when its quality is high.
  if (plant.integrating ? !haveRelay : !haveStep) {
    const std::string missing = plant.integrating
                                    ? "the relay's Ku and Tu"
                                    : "the step test's Ks and model (for a process that does not "
                                      "integrate, the relay's figures need them)";
    // Chooses the end of the note. In this file's two callers the tuner needed here is skipped in
    // one case only, tune --method oscillation on a self-regulating plant; there the advice to run
    // both tuners helps. After a run that failed, that advice would be pointless.
    const bool ran = plant.integrating ? relay != nullptr : step != nullptr;
    notes.push_back("no recommended setting: it needs " + missing +
                    (ran ? ", which this run did not find"
                         : "; a run of both tuners (--method both) fits a process model to their "
                           "figures and recommends a robust setting from it"));
    return std::nullopt;
  }
  // Can be true only for a self-regulating plant, where the check above has made sure of the step
  // result. When it is false, the relay is known to be present and found, for either kind of
  // plant.
  const bool stepAlone = !plant.integrating && !haveRelay;
  DINT refusal = 0;
  // A null record tells RecommendFrom which tuner to leave out: the step record on an integrating
  // plant, the relay record when the step test stands alone. The two pointers that are
  // dereferenced were shown to be non-null by the checks above, so those checks have to stay in
  // front of this call.
  const std::optional<Recommendation> recommendation = RecommendFrom(
      module, plant.integrating ? nullptr : &step->stepRecord,
      stepAlone ? nullptr : &relay->relayRecord, plant.integrating, controller.cycle, &refusal);
  if (!recommendation) {
    notes.push_back("no recommended setting: KorvanRobustTuning refused the tuners' records: " +
                    DescribeStatus(refusal));
    return std::nullopt;
  }
  const Recommendation& r = *recommendation;
  // The addition about the relay appears only when the relay ran and failed. With tune --method
  // step there is no relay run, and the note says nothing of it.
  notes.push_back(std::string(kRecommended) + ": " + RecommendationText(r) +
                  (stepAlone && relay != nullptr ? "; the relay found nothing" : ""));
  // The block's own caution follows the relay's figures where it has one of its own.
  const std::string blockCaution = BlockCaution(r);
  // Without stepAlone the relay pointer is non-null, which makes the dereference valid. With the
  // step test alone no relay figure enters the recommendation, so there is nothing to caution
  // about.
  const std::optional<std::string> caution =
      stepAlone ? std::nullopt : CautionFor(*relay, controller);
  // The two cautions become one note. The relay's text brings its own "caution: ", so the block's
  // words are appended after a semicolon; standing alone, they need the prefix added.
  if (caution) {
    notes.push_back(*caution + (blockCaution.empty() ? "" : "; " + blockCaution));
  } else if (!blockCaution.empty()) {
    notes.push_back("caution: " + blockCaution);
  }
  return recommendation;
}

// The run of `method` among `results`; none when it did not run.
const TuningResult* RunOf(const std::vector<TuningResult>& results, Method method) {
  // The pointer refers to an element of the vector. It stays valid only while the vector lives and
  // does not grow, so this is called once the tuning runs are complete.
  for (const TuningResult& result : results) {
    if (result.method == method) return &result;
  }
  return nullptr;
}

// Ends the list of settings and the summary with the model of the recommendation and the notes,
// and writes it.
void EndSummary(Session& session, JsonWriter& summary,
                const std::optional<Recommendation>& recommendation,
                const std::vector<std::string>& notes) {
  // Closes the list "settings" that AddSettings and AddTuneSettings leave open on purpose. The
  // caller must arrive with exactly that list and the top-level object open; otherwise the model
  // and the notes would land at the wrong level.
  summary.End();
  if (recommendation) AddRecommendedModel(summary, *recommendation, "model");
  AddNotes(summary, notes);
  // Closes the top-level object; nothing can be added to the summary after this, and only then is
  // it written.
  summary.End();
  session.WriteSummary(summary);
}

// ---- The main job -----------------------------------------------------------------------------

const OptionSpec kMainOptions[] = {
    kPlantOption,
    kCycleOption,
    kEveryOption,
    kOutOption,
    kModuleOption,
    {"--version", "", "print the library's version and the path of the module, and stop"}};

// One PID setting of the main job, with its two loops.
struct Setting {
  // Shown in the tables and used in the file stems of the loops, so two settings of one run must
  // not share a name, or the second would reuse the stems of the first.
  std::string name;
  // Points into the vector of tuning results, which has to outlive the settings and stay unchanged
  // while they are in use.
  const TuningResult* tuning = nullptr;  // none for the recommended setting
  PIDParameters parameters{};
  std::string from;  // what the setting rests on
  // Empty until RunSettingLoops fills it, and left empty for a tuner that failed. Code that reads
  // the loops has to rule out such a setting first, as PrintSettings and AddSettings do.
  std::optional<LoopRun> setPoint;
  std::optional<LoopRun> load;
  std::string judgement;
  // The recommended setting runs in KorvanPID2DOF with set-point weights, and for comparison in
  // KorvanPID as well.
  std::optional<LoopSetup::Weights> weights;
  // Filled together with pidLoad, and only for a setting with weights.
  std::optional<LoopRun> pidSetPoint;
  std::optional<LoopRun> pidLoad;
};

// The two rows of a setting's loops: the set-point step and the load step.
void LoopRows(Table& loops, const std::string& name, const std::optional<LoopMetrics>& sp,
              const std::optional<LoopMetrics>& ld) {
  // A dash stands for a figure that does not apply to the event as well as for one that is
  // missing: a set-point step has no peak deviation here, a load step no overshoot and no rise
  // time. The second row leaves the name blank so that the pair reads as one entry.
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
  // Its set value is also the one the loops step to, so the tuners and the loops work at the same
  // operating point.
  TuningOptions tuning;
  double load = 0.0;
  double loadAt = 0.0;
};

// The order follows the dependencies: the controller is read with the plant at hand, the set value
// with both, and the step height and the default load need the output limits.
MainJobSetup ReadMainJob(const Arguments& args) {
  MainJobSetup job;
  job.plant = ReadPlantOption(args);
  job.controller = ReadController(args, job.plant);
  job.tuning.setValue = ReadSetValue(args, job.plant, job.controller);
  // A share of the width of the output range, not of its upper limit. With the 20 % that the tune
  // help states, limits of 0 ... 100 give a step of 20, and limits of -100 ... 100 give 40.
  job.tuning.stepHeight = kStepShare * (job.controller.outMax - job.controller.outMin);
  // A load of 0 counts as none given, so the main job falls back to its default share of the
  // output range. The loop command differs: there a load of 0 means a run without a load step.
  job.load = job.plant.load != 0.0 ? job.plant.load
                                   : kLoadShare * (job.controller.outMax - job.controller.outMin);
  // The default is the same moment as the set-point step. The two do not disturb each other,
  // because the main job runs them in separate loops.
  job.loadAt = job.plant.loadAt.value_or(kEventAt);
  // Checked together with the other options, so that a load time out of bounds is reported before
  // any tuning has been simulated.
  RequireRunLength("--plant load_at", job.loadAt, job.controller);
  return job;
}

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
  // A tuner that finds nothing does not end the job: its failure is kept in the result and in a
  // note, the other tuner still runs, and MainJob turns the failure into the exit code at the end.
  std::vector<TuningResult> tuned;
  // At most two results are added, so the vector does not reallocate and no result is moved once
  // it is in place.
  tuned.reserve(2);
  // The order here is the order of the rows in the tables and of the entries in the summary.
  for (const Method method : {Method::kStep, Method::kOscillation}) {
    if (method == Method::kStep && job.plant.integrating) {
      notes.push_back(
          "step tuning not started: the step method needs a self-regulating "
          "process, and this one integrates (I=1); the relay runs alone");
      continue;
    }
    tuned.push_back(RunTuning(method, session.TheModule(), job.plant, job.controller, job.tuning,
                              session.TheProgress()));
    // Written for a failed run too, so its time series can be looked at to see why the tuner gave
    // up.
    WriteTuning(session, tuned.back(), job.plant);
    const TuningResult& result = tuned.back();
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
  // A failed tuner gets a setting as well; it runs no loop but keeps its row in the table and its
  // entry in the summary. The initialisers below are positional, so a member added to Setting in
  // the middle needs its place in both lists.
  std::vector<Setting> settings;
  for (const TuningResult& result : tuned) {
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
  if (recommendation) {
    // The recommendation brings one weight, the proportional one; the derivative weight is fixed
    // at 0, so that a jump of the set value does not go through the derivative part. The presence
    // of the weights is what later makes RunSettingLoops use KorvanPID2DOF.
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
  // One length for all the loops keeps the charts and the IAE figures comparable. It counts from
  // the later of the two events: with the set-point step at 1 s, a load at 5 s and integration
  // times of 4 s and 6.4 s, each loop lasts 5 s plus the allowance for 6.4 s.
  double longestIntegral = 0.0;
  for (const Setting& setting : settings) {
    // std::max needs two arguments of one type, hence the widening of the REAL to double.
    longestIntegral = std::max(longestIntegral, double{setting.parameters.IntegrationTime});
  }
  return std::max(kEventAt, job.loadAt) + SettlingAllowance(job.plant, longestIntegral);
}

// The set-point and the load step of one setting, judged and written.
void RunSettingLoops(Session& session, const MainJobSetup& job, double duration, Setting& setting,
                     std::vector<std::string>& notes) {
  // Expects a setting with usable parameters: one from a tuner that succeeded, or the recommended
  // one. Two separate runs are made rather than one with both events, so neither response overlaps
  // the other. A setting with weights gets four runs, first the pair in KorvanPID and then the
  // pair in KorvanPID2DOF.
  LoopSetup setPoint;
  setPoint.name = setting.name + " loop, set-point step";
  setPoint.parameters = setting.parameters;
  setPoint.setValue = job.tuning.setValue;
  setPoint.stepAt = kEventAt;
  setPoint.duration = duration;
  // Copied after the shared values are set, so the parameters, the set value and the duration
  // match those of the set-point run. Anything changed later has to be changed in both, as the
  // names and weights are below.
  LoopSetup loadStep = setPoint;
  loadStep.name = setting.name + " loop, load step";
  // The loop starts at the set value it keeps, so there is no set-point step in this run and the
  // load is the only disturbance.
  loadStep.startValue = job.tuning.setValue;
  loadStep.load = job.load;
  loadStep.loadAt = job.loadAt;
  if (setting.weights) {
    // The same setting in KorvanPID first, then with the weights.
    setPoint.name += ", KorvanPID";
    loadStep.name += ", KorvanPID";
    setting.pidSetPoint = RunAndJudge(session, job.plant, job.controller,
                                      "loop-" + setting.name + "-pid-setpoint", setPoint);
    setting.pidLoad = RunAndJudge(session, job.plant, job.controller,
                                  "loop-" + setting.name + "-pid-load", loadStep);
    setPoint.name = setting.name + " loop, set-point step";
    loadStep.name = setting.name + " loop, load step";
    // The weights are assigned only after the two KorvanPID runs, because a LoopSetup without
    // weights runs in KorvanPID. Moving this line up would make both pairs run in the same block
    // and the comparison would show nothing.
    setPoint.weights = loadStep.weights = setting.weights;
  }
  // The stem keeps the files apart: "loop-recommended-setpoint" for this run,
  // "loop-recommended-pid-setpoint" for its counterpart in KorvanPID.
  setting.setPoint = RunAndJudge(session, job.plant, job.controller,
                                 "loop-" + setting.name + "-setpoint", setPoint);
  setting.load =
      RunAndJudge(session, job.plant, job.controller, "loop-" + setting.name + "-load", loadStep);
  // Taken from the set-point run alone; the load run uses the same plant, controller and
  // parameters.
  const std::optional<Robustness>& robustness = setting.setPoint->result.robustness;
  // One verdict covers the setting, and it asks that both runs settle: a loop that follows the set
  // point but does not recover from the load is not judged as settled.
  setting.judgement = Judgement(robustness, Settles(*setting.setPoint) && Settles(*setting.load));
  const std::string judgement =
      RobustnessText(robustness, Settles(*setting.setPoint) && Settles(*setting.load));
  const std::string by = setting.tuning ? setting.name + " tuning" : "the recommended setting";
  const std::string block =
      setting.weights ? " (KorvanPID2DOF, b = " + FormatNumber(setting.weights->proportional) + ")"
                      : "";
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
  // Pointers avoid copying the runs with their results. The setting's name goes in front because
  // the notes of all the settings end up in one list.
  for (const LoopRun* run : {&*setting.setPoint, &*setting.load}) {
    for (const std::string& note : run->result.notes) {
      notes.push_back(setting.name + " loop: " + note);
    }
  }
}

// The table of the settings and their robustness, and the table of the loops' responses.
void PrintSettings(const std::vector<Setting>& settings) {
  // A row has to bring one cell per heading: eleven in this table, seven in the one of the loops.
  // The row of a failed tuner therefore fills the unused columns with dashes.
  Table settingsTable({"<setting", "Gain", "Ti/s", "Td/s", "Tf/s", "quality", "<from", "Ms", "GM",
                       "PM/deg", "<judgement"});
  Table loops({"<loop", "<event", "overshoot", "peak dev", "rise/s", "settle/s", "IAE"});
  for (const Setting& setting : settings) {
    // Must come before the loops are read: a failed tuner has none, and the dereferences below
    // would reach into empty optionals. The condition is the exact opposite of the one under which
    // MainJob runs the loops.
    if (setting.tuning && !setting.tuning->found) {
      settingsTable.Row(
          {setting.name, "-", "-", "-", "-", "-", "failed", "-", "-", "-", "(no loop)"});
      continue;
    }
    const PIDParameters& p = setting.parameters;
    const std::optional<Robustness>& robustness = setting.setPoint->result.robustness;
    settingsTable.Row({setting.name, FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime),
                       Seconds(p.DerivativeTime), Seconds(p.FilterTime),
                       setting.tuning ? FormatNumber(setting.tuning->quality, 3) + " %" : "-",
                       setting.from, SensitivityCell(robustness), GainMarginCell(robustness),
                       PhaseMarginCell(robustness), setting.judgement});
    LoopRows(loops, setting.name, setting.setPoint->setPoint, setting.load->load);
    // The comparison runs follow directly under the recommended setting, indented, so that the
    // effect of the weights can be read off from neighbouring rows.
    if (setting.weights) {
      LoopRows(loops, "  in KorvanPID", setting.pidSetPoint->setPoint, setting.pidLoad->load);
    }
  }
  settingsTable.Print(std::cout);
  std::cout << "\n";
  loops.Print(std::cout);
  std::cout << "\n";
}

// Leaves the list "settings" open; EndSummary closes it. A caller that does not go on to
// EndSummary has to close it itself.
void AddSettings(JsonWriter& summary, const std::vector<Setting>& settings) {
  summary.List("settings");
  for (const Setting& setting : settings) {
    summary.Object().Text("name", setting.name).Text("from", setting.from);
    // AddTuning writes the parameters along with the tuner's figures. The recommended setting has
    // no tuner behind it, so its parameters are added directly.
    if (setting.tuning) {
      AddTuning(summary, *setting.tuning);
    } else {
      AddParameters(summary, setting.parameters);
    }
    // The entry of a failed tuner ends without robustness and metrics, as no loop was run with it.
    if (setting.setPoint) {
      AddRobustness(summary, setting.setPoint->result.robustness, setting.judgement);
      AddMetrics(summary, "set_point", setting.setPoint->setPoint);
      AddMetrics(summary, "load", setting.load->load);
    }
    if (setting.weights) {
      summary.Text("block", "KorvanPID2DOF")
          .Number("ProportionalWeight", setting.weights->proportional)
          .Number("DerivativeWeight", setting.weights->derivative);
      // A nested object, because the comparison uses the same keys "set_point" and "load" as the
      // setting itself.
      if (setting.pidSetPoint) {
        summary.Object("in_KorvanPID");
        AddMetrics(summary, "set_point", setting.pidSetPoint->setPoint);
        AddMetrics(summary, "load", setting.pidLoad->load);
        summary.End();
      }
    }
    summary.End();
  }
}

// The version comes from the macro this program was built with and is not asked of the module. The
// module is loaded only to learn which file was picked, which shows whether --module or the search
// found the expected one.
int PrintVersion(const Arguments& args) {
  std::cout << "korvan-sim " KORVAN_VERSION_STRING " (Korvan library " KORVAN_VERSION_STRING ")\n";
  const Module module(std::string(args.Value("--module")));
  std::cout << "module: " << module.LoadedFile() << "\n";
  return 0;
}

}  // namespace

// The options come from kMainOptions, the table the command line is checked against, so a new
// option shows up here by itself. The list of commands is plain text, and a new command needs its
// own line in it.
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

// Returns 0 when each tuner that ran found a result, otherwise kExitRunFailed. A failed tuner does
// not cut the job short: the remaining settings are still run, printed and written, so the output
// is complete even with a failing exit code.
int MainJob(std::span<char* const> words) {
  const Arguments args("", kMainOptions, words);
  if (args.Help()) {
    PrintOverview();
    return 0;
  }
  // Answered before any other option's value is read, so --version works beside a plant that would
  // be refused.
  if (args.Has("--version")) {
    return PrintVersion(args);
  }
  // All values are read and checked before the session exists, so a usage error leaves neither
  // output files nor a half-done run behind.
  const MainJobSetup job = ReadMainJob(args);
  Session session(args);
  // The entries are required before the folder is opened, so a module that lacks a block ends the
  // job before anything is written. KorvanRobustTuning and KorvanPID2DOF are asked for in any
  // case, since it is not known yet whether there will be a recommendation.
  RequireEntries<KorvanOscillationTuningInstance, KorvanRobustTuningInstance, KorvanPIDInstance,
                 KorvanPID2DOFInstance>(session.TheModule());
  // RunTuners skips the step tuner on an integrating plant, so a module without it can still serve
  // such a plant.
  if (!job.plant.integrating) RequireEntries<KorvanStepTuningInstance>(session.TheModule());
  RequirePlantEntries(session.TheModule(), job.plant);
  session.OpenFolder();
  PrintMainJob(session, job);

  std::vector<std::string> notes;
  if (job.controller.invert) notes.push_back(InvertNote(job.controller));
  // Has to stay alive and unchanged to the end of the job, because the settings and the arguments
  // of Recommend point into it; const guards against a later change.
  const std::vector<TuningResult> tuned = RunTuners(session, job, notes);
  // Looks at the tuners that ran. The step tuner skipped on an integrating plant is not in the
  // vector and does not count as a failure.
  const bool allFound = std::all_of(tuned.begin(), tuned.end(),
                                    [](const TuningResult& result) { return result.found; });
  const std::optional<Recommendation> recommendation =
      Recommend(session.TheModule(), RunOf(tuned, Method::kStep),
                RunOf(tuned, Method::kOscillation), job.plant, job.controller, notes);
  std::vector<Setting> settings = SettingsOf(tuned, recommendation);
  const double duration = LoopDuration(job, settings);
  std::cout << "loops:      " << Seconds(duration) << " s each\n\n";
  // The recommended setting has no tuner to check and is run whenever it exists. The loops fill
  // the settings in place, so printing and the summary have to come after this.
  for (Setting& setting : settings) {
    if (!setting.tuning || setting.tuning->found) {
      RunSettingLoops(session, job, duration, setting, notes);
    }
  }

  PrintSettings(settings);
  PrintNotes(notes);
  std::cout << "\n" << RobustnessHelp() << "\n" << MetricsHelp() << "\n";
  JsonWriter summary = session.BeginSummary("main job");
  AddPlant(summary, job.plant);
  AddController(summary, job.controller);
  summary.Number("set_value", job.tuning.setValue)
      .Number("load", job.load)
      .Number("load_at_s", job.loadAt)
      .Number("loop_duration_s", duration);
  AddSettings(summary, settings);
  EndSummary(session, summary, recommendation, notes);
  session.PrintClosing();
  return allFound ? 0 : kExitRunFailed;
}

// ---- tune -------------------------------------------------------------------------------------

namespace {

// KORVAN_SIM_TEXT puts the library's limit into the help as text, so the help follows the
// constant. The defaults given in words, such as 20 % or 3600, are typed by hand and have to be
// changed along with the values they describe.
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
  // Starts from the defaults of TuningOptions and overwrites only what was given. The options of a
  // tuner that will not run are checked all the same.
  TuningOptions tuning;
  tuning.setValue = ReadSetValue(args, plant, controller);
  tuning.stepHeight = kStepShare * (controller.outMax - controller.outMin);
  if (args.Has("--step-height")) {
    const std::string accepted = "a non-zero output within the output range " +
                                 FormatNumber(controller.outMin) + " ... " +
                                 FormatNumber(controller.outMax);
    tuning.stepHeight = ReadNumber("--step-height", args.Value("--step-height"), accepted);
    // A step of zero height would give no response to measure. The limits themselves are allowed:
    // with 0 ... 100, the value 100 passes while 120 and -10 are refused; with -100 ... 100, a
    // step of -30 is accepted.
    if (tuning.stepHeight == 0.0 || tuning.stepHeight < controller.outMin ||
        tuning.stepHeight > controller.outMax) {
      Refuse("--step-height", accepted, args.Value("--step-height"));
    }
  }
  // The rest window has to be longer than 0, unlike the step limit below, where 0 is a value of
  // its own and means no limit.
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
  // Stays empty for a tuner that failed; such an empty entry keeps the verdicts in line with the
  // results.
  std::optional<Robustness> robustness;
  std::string judgement;
};

// No loop is simulated here, so there is no run that could fail to settle: the judgement is asked
// for with true in that place and rests on the robustness figures alone. The main job passes what
// its two runs showed instead.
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
  // Relies on the order in which TuneCommand fills the verdicts: one per result at the same index,
  // then the recommended setting's as the last. Two results and a recommendation make three
  // verdicts, the third read through back(). The list is left open for EndSummary.
  summary.List("settings");
  for (std::size_t i = 0; i < results.size(); ++i) {
    const TuningResult& tuned = results[i];
    summary.Object().Text("name", MethodName(tuned.method));
    AddTuning(summary, tuned);
    // The verdict of a failed tuner is empty, so it is left out rather than written as a
    // judgement.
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

// Judges the settings without running their loops, which makes it quicker than the main job and
// leaves out the loops' metrics. A tuner that fails gets its row and its note, the other one still
// runs, and the exit code reports the failure at the end.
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
  // Asking for the step method by name on an integrating plant is an error, because nothing would
  // be left to run. With "both" the same plant is accepted: the relay runs alone and a note says
  // so.
  if (method == "step" && plant.integrating) {
    throw UsageError(
        "--method: the step method needs a self-regulating process, and this plant "
        "integrates (I=1); expected oscillation or both");
  }
  const TuningOptions tuning = ReadTuningOptions(args, plant, controller);
  std::vector<Method> methods;
  // A self-regulating plant with "both" gets step and then relay, an integrating one the relay
  // only. The check above makes sure that the list is not empty.
  if (method != "oscillation" && !plant.integrating) methods.push_back(Method::kStep);
  if (method != "step") methods.push_back(Method::kOscillation);

  Session session(args);
  if (method != "oscillation") RequireEntries<KorvanStepTuningInstance>(session.TheModule());
  if (method != "step") RequireEntries<KorvanOscillationTuningInstance>(session.TheModule());
  // KorvanPID is needed although no loop runs: the settings are judged in it. KorvanRobustTuning
  // is needed for the recommendation.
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
  // Room for all the runs at once, so that adding the second result does not move the first.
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
      // Added in the same pass as the result, so both keep the same index. The reference v is used
      // up before the next verdict is added, which could move the earlier ones.
      verdicts.push_back(JudgeOnPlant(session, plant, controller, p));
      const Judged& v = verdicts.back();
      table.Row({MethodName(m), "found", FormatNumber(p.Gain, 4), Seconds(p.IntegrationTime),
                 Seconds(p.DerivativeTime), Seconds(p.FilterTime),
                 FormatNumber(tuned.quality, 3) + " %", Seconds(tuned.duration), FoundText(tuned),
                 SensitivityCell(v.robustness), GainMarginCell(v.robustness),
                 PhaseMarginCell(v.robustness), v.judgement});
    } else {
      allFound = false;
      // An empty verdict takes the failed tuner's place. Without it, a failed step test would
      // shift the relay's verdict to index 0, and the summary would pair it with the wrong result.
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
    // Has to be the last verdict added, since AddTuneSettings reads the recommended setting's from
    // the end of the vector.
    verdicts.push_back(JudgeOnPlant(session, plant, controller, p));
    const Judged& v = verdicts.back();
    // Quality and duration stay blank: both belong to a tuning run, and this setting was computed
    // from the records of such runs.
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
  // Only the tuners decide the exit code. A missing recommendation is explained in a note and does
  // not change it.
  return allFound ? 0 : kExitRunFailed;
}

// ---- loop -------------------------------------------------------------------------------------

namespace {

// The load step has no option of its own here; it comes from the plant's keys load and load_at.
// The defaults named for the PID parameters have to match the ones set in ReadLoopSetup.
const OptionSpec kLoopOptions[] = {
    kPlantOption,
    kCycleOption,
    {"--gain", "VALUE", "PID Gain, >= 0; default 1"},
    {"--ti", "SECONDS", "PID IntegrationTime in s, >= 0, 0 = no integral action; default 0"},
    {"--td", "SECONDS", "PID DerivativeTime in s, >= 0, 0 = no derivative action; default 0"},
    {"--tf", "SECONDS",
     "PID FilterTime in s, >= 0 (at least one cycle for a derivative part); default 0"},
    kOutMinOption,
    kOutMaxOption,
    {"--start", "VALUE", "set value before the step; the process starts at rest there; default 0"},
    kSetpointOption,
    {"--step-at", "SECONDS", "time of the set-point step in s, within the run; default 1"},
    {"--duration", "SECONDS",
     "length of the run in s; default until the last event and then long enough to settle (see "
     "below)"},
    {"--manual", "FROM:TO:OUT",
     "manual mode from FROM to TO (s), starting within the run, with the output OUT within the "
     "output range; on the return to automatic the integral part is preset (PresetIntegration) "
     "to OUT less the proportional part of that step, so that the output goes on from OUT; "
     "default none"},
    {"--hold", "FROM:TO",
     "hold from FROM to TO (s), starting within the run: the output and the controller parts "
     "stay as they are, and the PID goes on from them afterwards; default none"},
    kWeightOption,
    kDerivativeWeightOption,
    kDeadBandOption,
    kFeedForwardOption,
    kSettingOption,
    kSummaryOption,
    kEveryOption,
    kOutOption,
    kModuleOption,
};

// Splits the text at the colons and then checks the number of parts: "2:5:40" gives from 2, to 5
// and out 40, while "2:5" is refused where an output is expected, and "2:5:40" where none is. The
// message names the whole form, whichever part was wrong.
ModeInterval ReadInterval(std::string_view option, std::string_view text, bool withOutput) {
  const std::string accepted = withOutput ? "FROM:TO:OUT, two times in s with FROM < TO and "
                                            "an output value"
                                          : "FROM:TO, two times in s with FROM < TO";
  std::vector<std::string_view> parts;
  std::size_t begin = 0;
  for (std::size_t colon; (colon = text.find(':', begin)) != std::string_view::npos;
       begin = colon + 1) {
    parts.push_back(text.substr(begin, colon - begin));
  }
  // Adds what follows the last colon. A text without a colon thus gives one part, and a trailing
  // colon gives an empty last one, so both are noticed below.
  parts.push_back(text.substr(begin));
  if (parts.size() != (withOutput ? 3U : 2U)) {
    Refuse(option, accepted, text);
  }
  ModeInterval interval;
  interval.from = ReadAtLeast(option, parts[0], 0.0, accepted);
  interval.to = ReadNumber(option, parts[1], accepted);
  // Written as a negation so that a comparison with a NaN, which is false, is refused as well. An
  // interval of no length is refused too.
  if (!(interval.to > interval.from)) {
    Refuse(option, accepted, text);
  }
  if (withOutput) {
    interval.out = ReadNumber(option, parts[2], accepted);
  }
  return interval;
}

// A default load step falls outside manual mode and hold, where the loop is open and a load is
// no test of it: past the stretch by the settling allowance, or, in a run of given length,
// halfway from the stretch's end to the run's.
double ClearOfModes(const LoopSetup& setup, double at, std::optional<double> allowance) {
  // Two passes, because leaving one stretch can lead into the other, which was already looked at.
  // With manual 10:20, hold 2:12, a time of 5 s and an allowance of 3 s, the first pass moves the
  // time past the hold to 15 s, inside manual mode, and the second moves it to 23 s. A third is
  // not needed, as the time only moves forward past the end of a stretch.
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::optional<ModeInterval>* stretch : {&setup.manual, &setup.hold}) {
      // The end of a stretch is no longer part of it, so a load exactly at its end stays where it
      // is.
      if (!*stretch || at < (*stretch)->from || at >= (*stretch)->to) continue;
      const double to = (*stretch)->to;
      // Without an allowance the run's length is fixed: in a run of 60 s with a hold 20:40, the
      // default of 30 s moves to (40 + 60) / 2 = 50 s. A stretch that lasts to the end of the run
      // leaves no room after it, and the time is kept.
      if (allowance) {
        at = to + *allowance;
      } else if (to < setup.duration) {
        at = (to + setup.duration) / 2.0;
      }
    }
  }
  return at;
}

// The loop from the options: the PID parameters, the set-point step, manual mode and hold, and
// how long it runs.
LoopSetup ReadLoopSetup(const Arguments& args, const PlantSpec& plant,
                        const ControllerSetup& controller,
                        const std::optional<SummarySetting>& setting) {
  // The order matters: the settling allowance needs the integration time, the default load time
  // needs the modes and, where it is given, the duration, and the duration is otherwise worked out
  // from all the events.
  LoopSetup setup;
  setup.name = "loop";
  // The fallback is taken as it is; only a value from the command line is checked.
  const auto time = [&](std::string_view option, double fallback) {
    return args.Has(option) ? ReadAtLeast(option, args.Value(option), 0.0, "a time in s >= 0")
                            : fallback;
  };
  // An option given by name wins over the value of --setting, and that over the built-in default,
  // a proportional controller of gain 1. With --setting and --ti 5, only the integration time is
  // replaced.
  const PIDParameters given = setting ? setting->parameters : PIDParameters{1.0F, 0.0F, 0.0F, 0.0F};
  setup.parameters.Gain = static_cast<REAL>(
      args.Has("--gain") ? ReadAtLeast("--gain", args.Value("--gain"), 0.0, "a gain >= 0")
                         : given.Gain);
  setup.parameters.IntegrationTime = static_cast<REAL>(time("--ti", given.IntegrationTime));
  setup.parameters.DerivativeTime = static_cast<REAL>(time("--td", given.DerivativeTime));
  setup.parameters.FilterTime = static_cast<REAL>(time("--tf", given.FilterTime));
  // May give the setup its weights. From here on their presence decides between KorvanPID2DOF and
  // KorvanPID, for the entries required, the run and the printed text.
  ReadTwoDegreeOptions(args, setting, setup);
  setup.startValue =
      args.Has("--start") ? ReadNumber("--start", args.Value("--start"), "a number") : 0.0;
  setup.setValue = ReadSetValue(args, plant, controller);
  setup.stepAt = time("--step-at", kEventAt);
  if (args.Has("--manual")) {
    setup.manual = ReadInterval("--manual", args.Value("--manual"), true);
    if (setup.manual->out < controller.outMin || setup.manual->out > controller.outMax) {
      throw UsageError("--manual: the output " + FormatNumber(setup.manual->out) +
                       " lies outside the output range " + FormatNumber(controller.outMin) +
                       " ... " + FormatNumber(controller.outMax) +
                       "; expected an output within it");
    }
  }
  if (args.Has("--hold")) {
    setup.hold = ReadInterval("--hold", args.Value("--hold"), false);
  }
  // When both values are equal there is no step, and its time then counts neither for the checks
  // nor for the length of the run.
  const bool step = setup.setValue != setup.startValue;
  const double allowance = SettlingAllowance(plant, setup.parameters.IntegrationTime);
  setup.load = plant.load;
  if (args.Has("--duration")) {
    setup.duration = ReadRunLength(args, "--duration", controller);
    // The duration has to be set before this, since ClearOfModes reads it. A load_at given by the
    // user is taken as it stands, even inside manual mode or a hold; only the default gives way.
    setup.loadAt = plant.loadAt.value_or(ClearOfModes(setup, setup.duration / 2.0, {}));
    if (step) RequireWithinRun("--step-at", setup.stepAt, setup.duration);
    if (setup.load != 0.0) RequireWithinRun("--plant load_at", setup.loadAt, setup.duration);
    // Manual mode and hold have to start within the run but may last beyond its end. An event that
    // does not take place, such as a load of 0, is not checked.
    if (setup.manual) RequireWithinRun("--manual", setup.manual->from, setup.duration);
    if (setup.hold) RequireWithinRun("--hold", setup.hold->from, setup.duration);
  } else {
    // The load waits until the set-point step has had its allowance, so that the two responses can
    // be measured apart. Without a step there is nothing to wait for.
    setup.loadAt = plant.loadAt.value_or(
        ClearOfModes(setup, step ? setup.stepAt + allowance : kEventAt, allowance));
    // Finds the last event, after which one more allowance is added. With the step at 1 s, an
    // allowance of 30 s, a load at 31 s and manual mode 40:50, the last event is the return to
    // automatic at 50 s and the run takes 80 s. The option that set the latest time is remembered,
    // so that a run that gets too long is blamed on it.
    double last = step ? setup.stepAt : 0.0;
    std::string_view latest = "--step-at";
    const auto later = [&](std::string_view option, double at) {
      if (at > last) {
        last = at;
        latest = option;
      }
    };
    if (setup.load != 0.0) later("--plant load_at", setup.loadAt);
    if (setup.manual) later("--manual", setup.manual->to);
    if (setup.hold) later("--hold", setup.hold->to);
    setup.duration = last + allowance;
    RequireRunLength(latest, setup.duration, controller);
  }
  return setup;
}

void PrintLoopController(const ControllerSetup& controller, const LoopSetup& setup) {
  const std::string weights = TwoDegreeText(setup);
  std::cout << "controller: " << (setup.weights ? "KorvanPID2DOF" : "KorvanPID") << " in a "
            << FormatSeconds(controller.cycle * 1e-6) << " s task, " << Parameters(setup.parameters)
            << (weights.empty() ? "" : ", " + weights) << ", output "
            << FormatNumber(controller.outMin) << " ... " << FormatNumber(controller.outMax) << " %"
            << (controller.invert ? ", inverted" : "") << "; " << Seconds(setup.duration)
            << " s\n\n";
}

// The figures of a loop in its summary, KorvanPID2DOF's weights with them where it ran.
void AddLoopSetup(JsonWriter& summary, const LoopSetup& setup) {
  // Writes into the open object. The weights and the dead band appear only when KorvanPID2DOF
  // runs; the key "block" is absent for KorvanPID.
  AddParameters(summary, setup.parameters);
  if (setup.weights) {
    summary.Text("block", "KorvanPID2DOF")
        .Number("ProportionalWeight", setup.weights->proportional)
        .Number("DerivativeWeight", setup.weights->derivative)
        .Number("ErrorDeadBand", setup.deadBand);
  }
  summary.Number("duration_s", setup.duration);
}

}  // namespace

// Returns 0 once the run is done, also for a loop that swings or does not settle: the verdict is
// in the table and the summary, not in the exit code.
int LoopCommand(std::span<char* const> words) {
  const Arguments args("loop", kLoopOptions, words);
  if (args.Help()) {
    std::cout << HelpText(
        "korvan-sim loop [OPTIONS]",
        "Runs a closed loop of KorvanPID and a plant with given PID parameters, output limits "
        "and modes: a set-point step from --start to --setpoint at --step-at, and the plant's "
        "load step (keys load and load_at) if it has one. With KorvanPID2DOF's options "
        "(--weight, --derivative-weight, --dead-band, --feed-forward), or a --setting that runs "
        "in it, the loop runs KorvanPID2DOF. Prints overshoot, rise time, 2 % settling time and "
        "IAE, and how robust the loop is (Ms, gain and phase margin), and writes loop.csv, "
        "loop.svg and summary.json.",
        kLoopOptions,
        PlantHelp() + "\n" + MetricsHelp() + "\n\n" + RobustnessHelp() + "\n\n" + RunLengthHelp() +
            " Without load_at the load step comes once the set-point step has had that time, "
            "or in the middle of a run of given --duration, and past any manual mode or hold "
            "that it would fall into.\n\n" +
            ExitHelp());
    return 0;
  }
  const std::optional<SummarySetting> setting = ReadSettingOption(args);
  // A setting may bring the plant it was found on. An explicit --plant takes precedence, which
  // allows one setting to be tried on another process.
  const bool settingsPlant = setting && setting->plant && !args.Has("--plant");
  const PlantSpec plant = settingsPlant ? ReadPlant(*setting->plant) : ReadPlantOption(args);
  const ControllerSetup controller = ReadController(args, plant);
  const LoopSetup setup = ReadLoopSetup(args, plant, controller, setting);

  Session session(args);
  // Only the block that will run is required, so a module without KorvanPID2DOF still serves a
  // plain PID loop.
  if (setup.weights) {
    RequireEntries<KorvanPID2DOFInstance>(session.TheModule());
  } else {
    RequireEntries<KorvanPIDInstance>(session.TheModule());
  }
  RequirePlantEntries(session.TheModule(), plant);
  session.OpenFolder();
  session.PrintModule();
  if (setting) {
    std::cout << "setting:    " << Echo(setting->name) << " of " << Echo(setting->file)
              << (settingsPlant ? ", with its plant" : "") << "\n";
  }
  PrintPlant(plant);
  PrintLoopController(controller, setup);
  const LoopRun run = RunAndJudge(session, plant, controller, "loop", setup);
  std::string title = "PID loop";
  Table table({"<event", "overshoot", "peak dev", "rise/s", "settle/s", "IAE"});
  // The rows and the title grow with the events that were measured. With both, the chart is titled
  // "PID loop: set-point step and load step"; a run without either keeps "PID loop" and an empty
  // table.
  if (run.setPoint) {
    table.Row({"set point " + FormatNumber(setup.startValue) + " -> " +
                   FormatNumber(setup.setValue) + " at " + Seconds(setup.stepAt) + " s",
               Optional(run.setPoint->overshoot, " %"), "-", Optional(run.setPoint->riseTime),
               Optional(run.setPoint->settlingTime), FormatNumber(run.setPoint->iae, 4)});
    title += ": set-point step";
  }
  if (run.load) {
    table.Row({"load " + FormatNumber(setup.load) + " at " + Seconds(setup.loadAt) + " s", "-",
               Optional(run.load->peakDeviation), "-", Optional(run.load->settlingTime),
               FormatNumber(run.load->iae, 4)});
    title += run.setPoint ? " and load step" : ": load step";
  }
  table.Print(std::cout);
  std::cout << "\n";
  const std::optional<Robustness>& robustness = run.result.robustness;
  const std::string judgement = Judgement(robustness, Settles(run));
  Table margins({"Ms", "GM", "PM/deg", "<judgement"});
  margins.Row({SensitivityCell(robustness), GainMarginCell(robustness), PhaseMarginCell(robustness),
               judgement});
  margins.Print(std::cout);
  // Starts as a copy, since the notes of the simulation, those of the run's evaluation and the one
  // on inversion go out as one list, to the screen and to the summary.
  std::vector<std::string> notes = run.result.notes;
  notes.insert(notes.end(), run.notes.begin(), run.notes.end());
  if (controller.invert) notes.push_back(InvertNote(controller));
  PrintNotes(notes);
  WriteLoop(session, run, title, plant, RobustnessText(robustness, Settles(run)));
  std::cout << "\n" << MetricsHelp() << "\n" << RobustnessHelp() << "\n";

  JsonWriter summary = session.BeginSummary("loop");
  AddPlant(summary, plant);
  AddController(summary, controller);
  AddLoopSetup(summary, setup);
  AddRobustness(summary, robustness, judgement);
  AddMetrics(summary, "set_point", run.setPoint);
  AddMetrics(summary, "load", run.load);
  AddNotes(summary, notes);
  // Closes the top-level object directly. EndSummary does not fit here, as it would first close a
  // list of settings that this command does not open.
  summary.End();
  session.WriteSummary(summary);
  session.PrintClosing();
  return 0;
}

// ---- pwm --------------------------------------------------------------------------------------

namespace {

// The defaults are chosen to show the limitation at work: 80, 60 and 40 % of 1000 make 800 + 600 +
// 400 = 1800 on average, above the limit of 1500. They appear as text here and again in
// ReadPwmSetup, and the two have to agree.
const OptionSpec kPwmOptions[] = {
    {"--demands", "LIST",
     "demanded duty cycles in %, one per channel, comma-separated, V*N for N channels of V; "
     "1 ... " KORVAN_SIM_TEXT(KORVAN_MAX_CHANNELS) " channels; <= 0 is off, >= 100 on, nan "
                                                   "counts as 0; default 80,60,40"},
    {"--powers", "LIST",
     "power of each channel (any unit), one value for all or one per channel; \"none\" passes "
     "no array; default 1000"},
    {"--max-power", "VALUE",
     "power limit of all channels together, on the average over the period, same unit; \"off\" "
     "switches the power limitation off; default 1500"},
    {"--period", "SECONDS",
     "common PWM period in s, above the cycle time and at most 1000 cycles; default 0.1"},
    {"--cycle", "SECONDS",
     "cycle time of the task in s, a whole number of microseconds; default 0.01"},
    {"--min-pulse", "SECONDS", "shortest pulse in s, 0 = one cycle; default 0"},
    {"--min-pause", "SECONDS", "shortest pause in s, 0 = none; default 0"},
    {"--mode", "move|split",
     "a pulse that does not fit into the rest of the period: move it to the period end, or "
     "split it around the period end; default move"},
    kOutOption,
    kModuleOption,
};

// A period within this share of kMostCallsPerPeriod cycles counts as that many: the quotient of
// two decimal times is seldom exact.
constexpr double kCallsTolerance = 1e-9;

// The schedule from the options: the channels' demands and powers, MaxPower and the timing.
PwmSetup ReadPwmSetup(const Arguments& args) {
  // Leaves powers either empty or as long as demands, and maxPower unset when the limitation is
  // off. PwmCommand relies on both when it indexes the powers and reads the limit.
  PwmSetup setup;
  const std::string_view demandsAccepted =
      "a comma-separated list of duty cycles in %, such as 80,60,40 or 50*20";
  for (const double demand :
       ReadList("--demands", args.Value("--demands", "80,60,40"), demandsAccepted, true)) {
    setup.demands.push_back(static_cast<REAL>(demand));
  }
  if (setup.demands.size() > kMostChannels) {
    throw UsageError("--demands: at most " + std::to_string(kMostChannels) + " channels, got " +
                     std::to_string(setup.demands.size()));
  }
  const std::string_view powers = args.Value("--powers", "1000");
  if (powers != "none") {
    const std::vector<double> values = ReadList(
        "--powers", powers, "a comma-separated list of powers, one for all or one per channel");
    // One value serves all channels: with three demands, "1000" becomes 1000, 1000, 1000. Two
    // values for three channels would leave it open which channel goes without, so they are
    // refused.
    if (values.size() != 1 && values.size() != setup.demands.size()) {
      throw UsageError("--powers: expected one power for all channels or one per channel (" +
                       std::to_string(setup.demands.size()) + "), got " +
                       std::to_string(values.size()));
    }
    for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
      setup.powers.push_back(static_cast<REAL>(values[values.size() == 1 ? 0 : channel]));
    }
  }
  const std::string_view maxPower = args.Value("--max-power", "1500");
  if (maxPower != "off") {
    setup.maxPower = ReadNumber("--max-power", maxPower, "a power, or off");
  }
  setup.cycle = ReadCycle("--cycle", args.Value("--cycle", kDefaultCycle));
  setup.period = ReadAbove("--period", args.Value("--period", "0.1"), 0.0, "a period in s > 0");
  // The cycle is in microseconds, the period in seconds: 0.1 s at 10000 us makes 10 calls. The
  // tolerance lets a period through that is meant to be exactly at the limit but whose quotient
  // comes out a trace above it.
  const double calls = setup.period / (setup.cycle * 1e-6);
  if (calls > kMostCallsPerPeriod * (1.0 + kCallsTolerance)) {
    throw UsageError("--period: at most " + WholeNumber(kMostCallsPerPeriod) +
                     " task cycles per period, so that the pattern can be shown; got " +
                     FormatNumber(calls));
  }
  setup.minPulse =
      ReadAtLeast("--min-pulse", args.Value("--min-pulse", "0"), 0.0, "a time in s >= 0");
  setup.minPause =
      ReadAtLeast("--min-pause", args.Value("--min-pause", "0"), 0.0, "a time in s >= 0");
  const std::string_view mode = args.Value("--mode", "move");
  if (mode != "move" && mode != "split") {
    Refuse("--mode", "move or split", mode);
  }
  // The block takes the mode as a number, 1 for split and 0 for move; PwmCommand turns it back
  // into the word for display.
  setup.mode = mode == "split" ? 1 : 0;
  return setup;
}

}  // namespace

// Returns 0 also when the power was limited: that is a result to be shown, not a failed run.
int PwmCommand(std::span<char* const> words) {
  const Arguments args("pwm", kPwmOptions, words);
  if (args.Help()) {
    std::cout << HelpText(
        "korvan-sim pwm [OPTIONS]",
        "Runs KorvanPWMSchedule over a set of channels and prints each channel's duty cycle in "
        "force and its pulse pattern over one period, one letter per task cycle (H on, L off), "
        "with RequiredPower and TotalPower. Writes pwm.svg, a timing diagram of several periods "
        "with the power in use and its average over the period against MaxPower, and "
        "summary.json. The defaults are three channels of power 1000 at 80, 60 and 40 % under a "
        "limit of 1500.",
        kPwmOptions, ExitHelp());
    return 0;
  }
  const PwmSetup setup = ReadPwmSetup(args);
  const std::string_view mode = setup.mode == 1 ? "split" : "move";

  Session session(args);
  RequireEntries<KorvanPWMScheduleInstance>(session.TheModule());
  session.OpenFolder();
  session.PrintModule();
  const PwmResult result = RunPwm(session.TheModule(), setup, session.TheProgress());
  std::cout << "schedule:   " << setup.demands.size() << " channels, period "
            << FormatSeconds(setup.period) << " s, cycle " << FormatSeconds(setup.cycle * 1e-6)
            << " s: " << result.callsPerPeriod << " calls per period; mode " << mode << "\n\n";
  Table table({"channel", "demand %", "in force %", "power", "<pattern (H on, L off)"});
  for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
    // Prints the demand beside the duty cycle in force, so a reduction by the limitation can be
    // seen per channel. The pattern is cut to its first callsPerPeriod letters, one period's
    // worth: 10 letters for 0.1 s at 0.01 s.
    table.Row({std::to_string(channel), FormatNumber(setup.demands[channel], 4),
               FormatNumber(result.dutyCycles[channel], 4),
               setup.powers.empty() ? "-" : FormatNumber(setup.powers[channel]),
               result.patterns[channel].substr(0, result.callsPerPeriod)});
  }
  table.Print(std::cout);
  std::cout << "\n";
  // Reads the limit through the optional, so this branch depends on the limitation being reported
  // active only when a limit was given.
  if (result.limitationActive) {
    std::cout << "RequiredPower " << FormatNumber(result.requiredPower) << "  TotalPower "
              << FormatNumber(result.totalPower) << "  MaxPower " << FormatNumber(*setup.maxPower)
              << "  PowerLimited " << (result.powerLimited ? "TRUE" : "FALSE") << "\n";
  } else {
    std::cout << "power limitation off: RequiredPower " << FormatNumber(result.requiredPower)
              << ", TotalPower " << FormatNumber(result.totalPower) << "\n";
  }
  PrintNotes(result.notes);
  WritePwmDiagram(session.File("pwm.svg"), setup, result);

  JsonWriter summary = session.BeginSummary("pwm");
  summary.Number("period_s", setup.period)
      .Number("cycle_s", setup.cycle * 1e-6)
      .Text("mode", mode)
      .Number("max_power", setup.maxPower)
      .Number("required_power", result.requiredPower)
      .Number("total_power", result.totalPower)
      .Flag("power_limited", result.powerLimited)
      .Flag("power_limitation_active", result.limitationActive);
  summary.List("channels");
  for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
    // Both branches of the power's conditional are spelled as optionals so that they have one
    // type; a channel without a power is passed on as an empty value instead of a made-up 0. The
    // pattern is cut to one period as in the table.
    summary.Object()
        .Number("demand_percent", setup.demands[channel])
        .Number("duty_cycle_percent", result.dutyCycles[channel])
        .Number("power", setup.powers.empty() ? std::optional<double>()
                                              : std::optional<double>(setup.powers[channel]))
        .Text("pattern", result.patterns[channel].substr(0, result.callsPerPeriod))
        .End();
  }
  // Closes the list of channels, so that the notes become a key beside it; the End after the notes
  // closes the summary itself.
  summary.End();
  AddNotes(summary, result.notes);
  summary.End();
  session.WriteSummary(summary);
  session.PrintClosing();
  return 0;
}

}  // namespace korvan::sim
