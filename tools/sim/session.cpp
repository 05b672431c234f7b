#include "tools/sim/session.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "tools/sim/output.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// Loops run for this many sum time constants of the process, at least kShortestLoop seconds.
constexpr double kLoopTimeConstants = 10.0;
constexpr double kShortestLoop = 30.0;
// An integrating process has no rest output: its default output range is symmetric and its
// default set value a fixed level.
constexpr double kIntegratingOutMin = -100.0;
constexpr double kIntegratingSetValue = 50.0;

// The terminal's width for lists of files.
constexpr std::size_t kLineWidth = 100;

std::string Judgement(const LoopRun& run) {
  std::string text;
  if (run.setup.setValue != run.setup.startValue) {
    text +=
        "overshoot " + Optional(run.setPoint.overshoot, " %") + ", rise " +
        Optional(run.setPoint.riseTime, " s") + ", settled " +
        (run.setPoint.settlingTime ? "after " + Optional(run.setPoint.settlingTime, " s") : "not");
  }
  if (run.load) {
    text += std::string(text.empty() ? "" : "; ") + "load: peak " +
            Optional(run.load->peakDeviation) + ", settled " +
            (run.load->settlingTime ? "after " + Optional(run.load->settlingTime, " s") : "not");
  }
  return text;
}

}  // namespace

std::string PlantHelp() {
  return "plant keys (--plant \"KEY=VALUE ...\"):\n" + PlantKeysHelp() +
         "  The process is built from the module's blocks: KorvanIntegrator (I=1), KorvanPT2 (two "
         "lags) or\n  KorvanPT1 (one lag, or a pure gain), then KorvanTimeDelay (L > 0). The "
         "load adds to the\n  manipulated variable at the process input; the noise adds to what "
         "the controller measures.\n";
}

std::string ExitHelp() {
  return Wrap(
             "exit status: 0 done; 1 a run failed, or a block refused its parameters (its status "
             "code and "
             "what it means are shown); 2 bad command line (one line names the option and what it "
             "accepts).",
             0) +
         "\n";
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

// A run length in s for `option`, within the rows of time series the program keeps.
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

double DefaultLoopDuration(const PlantSpec& plant) {
  return std::max(kShortestLoop,
                  std::ceil(kLoopTimeConstants * SumTimeConstant(plant) / 10.0) * 10.0);
}

std::string Parameters(const PIDParameters& p) {
  return "Gain " + FormatNumber(p.Gain, 4) + ", Ti " + Seconds(p.IntegrationTime) + " s, Td " +
         Seconds(p.DerivativeTime) + " s, Tf " + Seconds(p.FilterTime) + " s";
}

Session::Session(const Arguments& args)
    : start_(std::chrono::steady_clock::now()),
      progress_(std::cerr),
      module_(std::string(args.Value("--module"))),
      folder_(std::string(args.Value("--out", kDefaultFolder))) {}

std::filesystem::path Session::File(const std::string& name) {
  if (files_.empty()) {
    MakeFolder(folder_);
  }
  files_.push_back(name);
  return folder_ / name;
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

void WriteTuning(Session& session, const TuningResult& result, const PlantSpec& plant) {
  const std::string name = std::string("tune-") + MethodName(result.method);
  WriteCsv(session.File(name + ".csv"), result.trace);
  ChartText text;
  text.title = std::string(result.method == Method::kStep ? "Step" : "Oscillation") +
               " tuning on the plant " + Describe(plant);
  text.subtitles.push_back(result.found ? "found " + Parameters(result.parameters) + ", quality " +
                                              FormatNumber(result.quality, 3) + " %"
                                        : "no result: " + result.failure);
  text.outputLabel = "tuner output";
  WriteChart(session.File(name + ".svg"), result.trace, text);
}

LoopRun RunAndJudge(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                    std::string name, const LoopSetup& setup) {
  LoopRun run{std::move(name), setup, {}, {}, {}};
  run.result = RunLoop(session.TheModule(), plant, controller, setup, session.TheProgress());
  const bool loadInRun = setup.load != 0.0 && setup.loadAt < setup.duration;
  const double setPointUntil =
      loadInRun && setup.loadAt > setup.stepAt ? setup.loadAt : setup.duration;
  run.setPoint = SetPointMetrics(run.result.trace, setup.stepAt, setup.startValue, setup.setValue,
                                 setPointUntil);
  if (loadInRun) {
    run.load = LoadMetrics(run.result.trace, setup.loadAt, setup.setValue, setup.duration);
  }
  return run;
}

void WriteLoop(Session& session, const LoopRun& run, const std::string& title,
               const PlantSpec& plant) {
  WriteCsv(session.File(run.name + ".csv"), run.result.trace);
  ChartText text;
  text.title = title;
  text.subtitles = {"plant " + Describe(plant) + "; " + Parameters(run.setup.parameters),
                    Judgement(run)};
  text.outputLabel = "controller output";
  WriteChart(session.File(run.name + ".svg"), run.result.trace, text);
}

std::string MetricsHelp() {
  return Wrap(
      "rise: 10 % to 90 % of the step; settle: until the process value stays within 2 % of the "
      "step (set-point step) or of the set value (load step) for the rest of the run; IAE: "
      "integral of |set value - process value| in units x s; all on the process value without "
      "measurement noise.",
      0);
}

}  // namespace korvan::sim
