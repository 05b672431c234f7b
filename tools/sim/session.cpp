#include "tools/sim/session.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "korvan_status.h"
#include "tools/sim/errors.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// A loop settles within this many time scales of its process (the plant's time constants and
// dead time together) or of its slowest integral action; its run lasts so long after its last
// event, rounded up to whole tens of seconds, within these bounds.
constexpr double kSettlingTimeScales = 10.0;
constexpr double kShortestAllowance = 30.0;
constexpr double kLongestAllowance = 3600.0;
constexpr double kAllowanceRounding = 10.0;
// An integrating process has no rest output: its default output range is symmetric and its
// default set value a fixed level.
constexpr double kIntegratingOutMin = -100.0;
constexpr double kIntegratingSetValue = 50.0;

// The terminal's width for lists of files.
constexpr std::size_t kLineWidth = 100;

// How a response settled: a response that never leaves the band has no settling time to speak
// of, but a deviation within it.
std::string SettledText(const LoopMetrics& metrics, double band) {
  if (!metrics.settlingTime) return "not settled";
  if (*metrics.settlingTime > 0.0) return "settled after " + Optional(metrics.settlingTime, " s");
  return "no deviation beyond the " + FormatNumber(100.0 * kSettlingBand) + " % band (+-" +
         FormatNumber(band, 4) + ")";
}

// What the response figures say, for a chart's subtitle.
std::string ResponseText(const LoopRun& run) {
  const LoopSetup& setup = run.setup;
  std::string text;
  if (run.setPoint) {
    text +=
        "set point: overshoot " + Optional(run.setPoint->overshoot, " %") + ", rise " +
        Optional(run.setPoint->riseTime, " s") + ", " +
        SettledText(*run.setPoint, kSettlingBand * std::fabs(setup.setValue - setup.startValue));
  }
  if (run.load) {
    const double setValue = setup.loadAt < setup.stepAt ? setup.startValue : setup.setValue;
    const double scale =
        setValue != 0.0 ? std::fabs(setValue) : run.load->peakDeviation.value_or(0.0);
    text += std::string(text.empty() ? "" : "; ") + "load: peak " +
            Optional(run.load->peakDeviation) + ", " +
            SettledText(*run.load, kSettlingBand * scale);
  }
  return text;
}

bool InMode(const LoopSetup& setup, double t) {
  const auto within = [t](const std::optional<ModeInterval>& interval) {
    return interval && t >= interval->from && t < interval->to;
  };
  return within(setup.manual) || within(setup.hold);
}

// A response to the event at `from` is judged until the next event, the start of manual mode or
// hold, or the end of the run.
double JudgedUntil(const LoopSetup& setup, double from) {
  double until = setup.duration;
  const auto next = [&](double t) {
    if (t > from && t < until) until = t;
  };
  if (setup.setValue != setup.startValue) next(setup.stepAt);
  if (setup.load != 0.0) next(setup.loadAt);
  if (setup.manual) next(setup.manual->from);
  if (setup.hold) next(setup.hold->from);
  return until;
}

}  // namespace

std::string PlantHelp() {
  return "plant keys (--plant \"KEY=VALUE ...\"):\n" + PlantKeysHelp() +
         "  The process is built from the module's blocks: KorvanIntegrator (I=1), KorvanPT2 (two "
         "lags) or\n  KorvanPT1 (one lag, or a pure gain), then KorvanTimeDelay (L > 0). The "
         "load adds to the\n  manipulated variable at the process input; the noise adds to what "
         "the controller measures.\n  With K < 0 the process is reverse-acting, and the "
         "controller and the relay tuner run with Invert.\n";
}

std::string ExitHelp() {
  return Wrap(
             "exit status: 0 done; 1 a run failed, or a block refused its parameters (its "
             "status code and what it means are shown); 2 bad command line (one line names the "
             "option and what it accepts; nothing is written).",
             0) +
         "\n";
}

std::string MetricsHelp() {
  return Wrap(
      "Each response is judged from its event until the next event, the start of manual mode or "
      "hold, or the end of the run. rise: 10 % to 90 % of the step; settle: until the process "
      "value stays within 2 % of the step (set-point step) or of the set value (load step) for "
      "the rest of that stretch, and for a quarter of it at least; IAE: integral of |set value - "
      "process value| in units x s; all on the process value without measurement noise.",
      0);
}

std::string RobustnessHelp() {
  return Wrap(
      "Ms: maximum sensitivity, the largest |1 / (1 + L)| of the open loop L = controller x "
      "plant, from the continuous models the blocks publish (the PID's system reference record, "
      "the plant's lag and integrator records, the realised dead time, exact); 1 / Ms is the "
      "shortest distance of the Nyquist curve from -1. GM: gain margin, 1 / |L| where the phase "
      "first reaches -180 deg; PM: phase margin at |L| = 1; inf: no such frequency. Up to Ms "
      "1.4 a loop is robust, up to 2 acceptable, above aggressive; unstable: the Nyquist curve "
      "encircles -1. The controller's sampling is not part of the model.",
      0);
}

std::string RunLengthHelp() {
  return Wrap("Each loop runs until its last event and then " + FormatNumber(kSettlingTimeScales) +
                  " times the plant's time constants and dead time together, or as many integral "
                  "times if longer: " +
                  FormatNumber(kShortestAllowance) + " s at least, " +
                  FormatNumber(kLongestAllowance) + " s at most.",
              0);
}

std::string Seconds(double value) { return FormatNumber(value, 4); }
std::string WholeNumber(double value) { return std::to_string(static_cast<long long>(value)); }
std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  return text;
}
std::string Optional(const std::optional<double>& value, const std::string& unit) {
  return value ? FormatNumber(*value, 4) + unit : "-";
}

PlantSpec ReadPlantOption(const Arguments& args) {
  return ReadPlant(args.Value("--plant", kDefaultPlant));
}

ControllerSetup ReadController(const Arguments& args, const PlantSpec& plant) {
  ControllerSetup controller;
  controller.cycle = ReadCycle("--cycle", args.Value("--cycle", kDefaultCycle));
  controller.outMin = plant.integrating ? kIntegratingOutMin : 0.0;
  if (args.Has("--out-min")) {
    controller.outMin = ReadNumber("--out-min", args.Value("--out-min"), "a number");
  }
  if (args.Has("--out-max")) {
    controller.outMax = ReadNumber("--out-max", args.Value("--out-max"), "a number");
  }
  controller.invert = plant.gain < 0.0;
  return controller;
}

std::string InvertNote(const ControllerSetup& controller) {
  return controller.invert ? "the plant is reverse-acting (K < 0): the controller and the relay "
                             "tuner run with Invert"
                           : "";
}

double ReadSetValue(const Arguments& args, const PlantSpec& plant,
                    const ControllerSetup& controller) {
  if (args.Has("--setpoint")) {
    return ReadNumber("--setpoint", args.Value("--setpoint"), "a number");
  }
  if (plant.integrating) {
    return kIntegratingSetValue;
  }
  return plant.gain * (controller.outMin + controller.outMax) / 2.0;
}

double ReadRunLength(const Arguments& args, std::string_view option,
                     const ControllerSetup& controller) {
  const double most = kMostControllerCycles * controller.cycle * 1e-6;
  const std::string accepted = "a time in s > 0, at most " + WholeNumber(kMostControllerCycles) +
                               " controller cycles (" + FormatSeconds(most) + " s at this cycle)";
  const double seconds = ReadAbove(option, args.Value(option), 0.0, accepted);
  if (seconds > most) {
    Refuse(option, accepted, args.Value(option));
  }
  return seconds;
}

void RequireRunLength(std::string_view option, double duration, const ControllerSetup& controller) {
  const double most = kMostControllerCycles * controller.cycle * 1e-6;
  if (duration > most) {
    throw UsageError(std::string(option) + ": a run to " + Seconds(duration) + " s, more than " +
                     WholeNumber(kMostControllerCycles) + " controller cycles (" +
                     FormatSeconds(most) + " s at this cycle); expected an earlier instant");
  }
}

void RequireWithinRun(std::string_view option, double at, double duration) {
  if (at >= duration) {
    throw UsageError(std::string(option) + ": " + Seconds(at) + " s lies beyond the run of " +
                     Seconds(duration) +
                     " s; expected an instant before its end (or a longer "
                     "--duration)");
  }
}

double SettlingAllowance(const PlantSpec& plant, double longestIntegralTime) {
  const double scale = std::max(SumTimeConstant(plant), longestIntegralTime);
  const double allowance =
      std::ceil(kSettlingTimeScales * scale / kAllowanceRounding) * kAllowanceRounding;
  return std::clamp(allowance, kShortestAllowance, kLongestAllowance);
}

std::string Parameters(const PIDParameters& p) {
  return "Gain " + FormatNumber(p.Gain, 4) + ", Ti " + Seconds(p.IntegrationTime) + " s, Td " +
         Seconds(p.DerivativeTime) + " s, Tf " + Seconds(p.FilterTime) + " s";
}

// ---- Session ----------------------------------------------------------------------------------

namespace {

std::optional<std::size_t> ReadEvery(const Arguments& args) {
  if (!args.Has("--every")) {
    return std::nullopt;
  }
  // Beyond the longest trace every row but the first is left out anyway; the bound keeps the
  // conversion to a count defined.
  constexpr double kMostEvery = 1e9;
  constexpr std::string_view kAccepted = "a whole number >= 1, at most 1000000000";
  const double every = ReadAtLeast("--every", args.Value("--every"), 1.0, kAccepted);
  if (every != std::floor(every) || every > kMostEvery) {
    Refuse("--every", kAccepted, args.Value("--every"));
  }
  return static_cast<std::size_t>(every);
}

}  // namespace

Session::Session(const Arguments& args)
    : start_(std::chrono::steady_clock::now()),
      progress_(std::cerr),
      module_(std::string(args.Value("--module"))),
      folder_(std::string(args.Value("--out", kDefaultFolder))),
      every_(ReadEvery(args)) {}

void Session::OpenFolder() {
  std::error_code failed;
  std::filesystem::create_directories(folder_, failed);
  if (failed || !std::filesystem::is_directory(folder_)) {
    throw UsageError("--out: cannot create the folder '" + Echo(folder_.string()) +
                     "': " + (failed ? failed.message() : "a file of that name is in the way") +
                     "; expected a folder that exists or can be made");
  }
  open_ = true;
}

std::filesystem::path Session::File(const std::string& name) {
  if (!open_) {
    OpenFolder();
  }
  files_.push_back(name);
  return folder_ / name;
}

void Session::WriteSeries(const std::string& name, const Trace& trace) {
  const std::size_t every =
      every_.value_or(std::max<std::size_t>(1, (trace.Size() + kCsvRows - 1) / kCsvRows));
  WriteCsv(File(name), trace, every);
}

JsonWriter Session::BeginSummary(std::string_view command) const {
  JsonWriter summary;
  summary.Object()
      .Text("program", "korvan-sim")
      .Text("command", command)
      .Text("version", KORVAN_VERSION_STRING)
      .Text("module", module_.LoadedFile());
  return summary;
}

void Session::WriteSummary(const JsonWriter& summary) {
  const auto start = std::chrono::steady_clock::now();
  SaveFile(File("summary.json"), summary.Document());
  TheEffort().outputSeconds += SecondsSince(start);
}

void Session::PrintModule() const {
  std::cout << "module:     " << module_.LoadedFile() << " (opened at run time)\n";
}

void Session::PrintClosing() const {
  std::error_code failed;
  const std::filesystem::path where = std::filesystem::absolute(folder_, failed);
  std::cout << "\nfiles in " << (failed ? folder_ : where).string() << "/:\n ";
  std::size_t column = 1;
  for (const std::string& file : files_) {
    if (column + file.size() + 1 > kLineWidth) {
      std::cout << "\n ";
      column = 1;
    }
    std::cout << ' ' << file;
    column += file.size() + 1;
  }
  const Effort& effort = TheEffort();
  std::cout << "\n" << MemoryReport() << "\n";
  std::cout << "wall time " << Milliseconds(SecondsSince(start_)) << ": simulation "
            << Milliseconds(effort.simulationSeconds) << " (" << effort.blockCalls
            << " block calls), writing files " << Milliseconds(effort.outputSeconds) << "\n";
}

// ---- Runs and their files ---------------------------------------------------------------------

namespace {

// The figures a tuner's result rests on, on its chart: the relay's switching band, the swing it
// measured and the two periods it timed, and its levels; the step test's rest level, the level
// its Ks puts the response at, the step and the sum time constant from the step on.
void MarkWhatTheResultRestsOn(const TuningResult& result, ChartText& text) {
  if (result.method == Method::kOscillation) {
    const KorvanOscillationTuningInstance& r = result.relayRecord;
    const double direction = r.Direction < 0 ? -1.0 : 1.0;
    const double center = direction * r.MeanCenter;
    text.levels.push_back({r.SetValueUsed + r.Hysteresis,
                           "switching band +-" + FormatNumber(r.Hysteresis, 3), false});
    text.levels.push_back({r.SetValueUsed - r.Hysteresis, "", false});
    text.levels.push_back(
        {center + r.MeanAmplitude, "swing +-" + FormatNumber(r.MeanAmplitude, 4) + " (a)", false});
    text.levels.push_back({center - r.MeanAmplitude, "", false});
    text.levels.push_back(
        {r.RelayHigh, "relay step d = " + FormatNumber((r.RelayHigh - r.RelayLow) / 2.0, 4), true});
    text.levels.push_back({r.RelayLow, "", true});
    text.events.push_back(
        {r.MaxTimes[1], r.MaxTimes[3], "2 Tu = " + Seconds(2.0 * r.CriticalPeriod) + " s"});
    return;
  }
  const KorvanStepTuningInstance& r = result.stepRecord;
  const double end = result.trace.Size() > 0 ? result.trace.time.back() : 0.0;
  const double stepAt = end - r.StepTime;
  const double last = result.trace.Size() > 0 ? result.trace.processValue.back() : 0.0;
  const double sign = last >= r.SettledValue ? 1.0 : -1.0;
  text.levels.push_back({r.SettledValue, "rest level", false});
  text.levels.push_back({r.SettledValue + sign * r.ProcessGain * std::fabs(r.StepHeightUsed),
                         "rest + Ks x step, Ks = " + FormatNumber(r.ProcessGain, 4), false});
  text.levels.push_back({r.StepHeightUsed, "step height " + FormatNumber(r.StepHeightUsed), true});
  text.events.push_back(
      {stepAt, stepAt + r.SumTimeConstant, "T_sum = " + Seconds(r.SumTimeConstant) + " s"});
}

}  // namespace

void WriteTuning(Session& session, const TuningResult& result, const PlantSpec& plant) {
  const std::string name = std::string("tune-") + MethodName(result.method);
  session.WriteSeries(name + ".csv", result.trace);
  ChartText text;
  text.title = std::string(result.method == Method::kStep ? "Step" : "Oscillation") +
               " tuning on the plant " + Describe(plant);
  text.subtitles.push_back(result.found ? "found " + Parameters(result.parameters) + ", quality " +
                                              FormatNumber(result.quality, 3) + " %"
                                        : "no result: " + result.failure);
  text.outputLabel = "tuner output";
  if (result.found) {
    MarkWhatTheResultRestsOn(result, text);
  }
  WriteChart(session.File(name + ".svg"), result.trace, text);
}

LoopRun RunAndJudge(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                    std::string name, const LoopSetup& setup) {
  LoopRun run{std::move(name), setup, {}, {}, {}, {}};
  run.result = RunLoop(session.TheModule(), plant, controller, setup, session.TheProgress());
  if (setup.setValue != setup.startValue && setup.stepAt < setup.duration) {
    if (InMode(setup, setup.stepAt)) {
      run.notes.push_back("the set-point step at " + Seconds(setup.stepAt) +
                          " s falls into manual mode or hold: not judged");
    } else {
      run.setPoint = SetPointMetrics(run.result.trace, setup.stepAt, setup.startValue,
                                     setup.setValue, JudgedUntil(setup, setup.stepAt));
    }
  }
  if (setup.load != 0.0 && setup.loadAt < setup.duration) {
    const double setValue = setup.loadAt < setup.stepAt ? setup.startValue : setup.setValue;
    if (InMode(setup, setup.loadAt)) {
      run.notes.push_back("the load step at " + Seconds(setup.loadAt) +
                          " s falls into manual mode or hold: not judged");
    } else {
      run.load =
          LoadMetrics(run.result.trace, setup.loadAt, setValue, JudgedUntil(setup, setup.loadAt));
    }
  }
  return run;
}

bool Settles(const LoopRun& run) {
  return (!run.setPoint || run.setPoint->settlingTime) && (!run.load || run.load->settlingTime);
}

std::string Judgement(const std::optional<Robustness>& robustness, bool settles) {
  if (robustness && !robustness->stable) {
    return "unstable";
  }
  std::string text = robustness ? SensitivityClass(robustness->maxSensitivity) : "not analysed";
  // Tasks whose cycles are long against the loop make it another loop than the continuous
  // model's: their holds' lag at the crossover says how far.
  const double holdLag = robustness ? HoldLag(*robustness) : 0.0;
  if (robustness && holdLag > 0.0 && holdLag >= robustness->phaseMargin.value_or(INFINITY)) {
    text = "unstable with the tasks' sampling";
  } else if (holdLag > kLargestHoldLag) {
    text = "not judged: the tasks' holds add " + FormatNumber(holdLag, 3) + " deg at the crossover";
  }
  if (!settles) {
    text += ", does not settle within the run";
  }
  return text;
}

// The peak of |S| means nothing for a loop that is unstable: no figure is shown for it.
std::string SensitivityCell(const std::optional<Robustness>& robustness) {
  return robustness && robustness->stable ? FormatNumber(robustness->maxSensitivity, 3) : "-";
}

std::string GainMarginCell(const std::optional<Robustness>& robustness) {
  if (!robustness) return "-";
  return robustness->gainMargin ? FormatNumber(*robustness->gainMargin, 3) : "inf";
}

std::string PhaseMarginCell(const std::optional<Robustness>& robustness) {
  if (!robustness) return "-";
  return robustness->phaseMargin ? FormatNumber(*robustness->phaseMargin, 3) : "inf";
}

std::string RobustnessText(const std::optional<Robustness>& robustness, bool settles) {
  const std::string judgement = Judgement(robustness, settles);
  if (!robustness) {
    return judgement;
  }
  return "Ms " + SensitivityCell(robustness) + ", gain margin " + GainMarginCell(robustness) +
         ", phase margin " + PhaseMarginCell(robustness) + " deg: " + judgement;
}

void WriteLoop(Session& session, const LoopRun& run, const std::string& title,
               const PlantSpec& plant, const std::string& judgement) {
  session.WriteSeries(run.name + ".csv", run.result.trace);
  ChartText text;
  text.title = title;
  text.subtitles = {"plant " + Describe(plant) + "; " + Parameters(run.setup.parameters), judgement,
                    ResponseText(run)};
  text.outputLabel = "controller output";
  const LoopSetup& setup = run.setup;
  if (setup.setValue != setup.startValue && setup.stepAt < setup.duration) {
    text.events.push_back(
        {setup.stepAt, setup.stepAt,
         "set point " + FormatNumber(setup.startValue) + " -> " + FormatNumber(setup.setValue)});
  }
  if (setup.load != 0.0 && setup.loadAt < setup.duration) {
    text.events.push_back({setup.loadAt, setup.loadAt, "load " + FormatNumber(setup.load)});
  }
  if (setup.manual) {
    text.events.push_back({setup.manual->from, setup.manual->to,
                           "manual, output " + FormatNumber(setup.manual->out)});
  }
  if (setup.hold) {
    text.events.push_back({setup.hold->from, setup.hold->to, "hold"});
  }
  WriteChart(session.File(run.name + ".svg"), run.result.trace, text);
}

void AddRobustness(JsonWriter& summary, const std::optional<Robustness>& robustness,
                   const std::string& judgement) {
  // Without a model there are no figures; a margin without its crossover is infinite: null.
  if (robustness) {
    summary
        .Number("Ms", robustness->stable ? std::optional<double>(robustness->maxSensitivity)
                                         : std::nullopt)
        .Number("gain_margin", robustness->gainMargin)
        .Number("phase_margin_deg", robustness->phaseMargin)
        .Flag("stable", robustness->stable);
  }
  summary.Text("judgement", judgement);
}

void AddMetrics(JsonWriter& summary, std::string_view key, const std::optional<LoopMetrics>& m) {
  if (!m) {
    return;
  }
  summary.Object(key)
      .Number("overshoot_percent", m->overshoot)
      .Number("peak_deviation", m->peakDeviation)
      .Number("rise_s", m->riseTime)
      .Number("settle_s", m->settlingTime)
      .Number("IAE", m->iae)
      .End();
}

}  // namespace korvan::sim
