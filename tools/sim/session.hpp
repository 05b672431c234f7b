// What the commands share: the defaults, the common options, the reading of the plant and the
// controller from the command line, the session with its module and output folder, and the runs
// that leave files behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvan.h"
#include "tools/sim/cli.hpp"
#include "tools/sim/experiments.hpp"
#include "tools/sim/metrics.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/plant.hpp"
#include "tools/sim/runtime.hpp"

namespace korvan::sim {

// 10 ms: a common cycle of a PLC control task.
inline constexpr std::string_view kDefaultCycle = "0.01";
inline constexpr std::string_view kDefaultFolder = "korvan-sim-out";
// The set-point step of the loops, and the main job's load step, come this long after the start,
// so that the charts show the rest state first.
inline constexpr double kEventAt = 1.0;
// Default step height of the step tuner, and the main job's load step when the plant gives
// none: shares of the output span.
inline constexpr double kStepShare = 0.2;
inline constexpr double kLoadShare = -0.2;

inline constexpr OptionSpec kPlantOption{
    "--plant", "TEXT",
    "the process, as KEY=VALUE pairs (keys below); default \"K=2 T1=5 T2=1 L=0.5\""};
inline constexpr OptionSpec kCycleOption{
    "--cycle", "SECONDS",
    "cycle time of the controller task in s, a whole number of microseconds; default 0.01"};
inline constexpr OptionSpec kOutOption{
    "--out", "DIR",
    "folder for the CSV and SVG files; default korvan-sim-out in the current folder"};
inline constexpr OptionSpec kModuleOption{
    "--module", "PATH",
    "the libkorvan.so to load at run time; default the one of this build, next to the program"};
inline constexpr OptionSpec kOutMinOption{"--out-min", "VALUE",
                                          "lowest controller output; default 0 (-100 with I=1)"};
inline constexpr OptionSpec kOutMaxOption{"--out-max", "VALUE",
                                          "highest controller output; default 100"};
inline constexpr OptionSpec kSetpointOption{
    "--setpoint", "VALUE",
    "set value, units of the process value; default K x the middle of the output range (50 with "
    "I=1)"};

// Help texts shared by several commands.
std::string PlantHelp();
std::string ExitHelp();
std::string MetricsHelp();

// Numbers as the terminal shows them.
std::string Seconds(double value);
std::string WholeNumber(double value);
std::string Milliseconds(double seconds);
std::string Optional(const std::optional<double>& value, const std::string& unit = "");
std::string Parameters(const PIDParameters& parameters);

PlantSpec ReadPlantOption(const Arguments& args);
// The cycle and the output range, with the defaults that suit the plant.
ControllerSetup ReadController(const Arguments& args, const PlantSpec& plant);
double ReadSetValue(const Arguments& args, const PlantSpec& plant,
                    const ControllerSetup& controller);
// A run length in s, within the rows of time series the program keeps.
double ReadRunLength(const Arguments& args, std::string_view option,
                     const ControllerSetup& controller);
// Long enough for a tuned loop to settle: ten sum time constants, at least 30 s.
double DefaultLoopDuration(const PlantSpec& plant);

// The loaded module, the output folder, the progress line and the account of what was written.
class Session {
 public:
  explicit Session(const Arguments& args);

  const Module& TheModule() const { return module_; }
  Progress& TheProgress() { return progress_; }

  // The path of an output file; the folder is made when the first file is due.
  std::filesystem::path File(const std::string& name);

  void PrintModule() const;
  // Where the files are, whether the module gave back its memory, and the time taken.
  void PrintClosing() const;

 private:
  std::chrono::steady_clock::time_point start_;
  Progress progress_;
  Module module_;
  std::filesystem::path folder_;
  std::vector<std::string> files_;
};

// A tuning run's time series and chart: tune-step.csv, tune-step.svg, ...
void WriteTuning(Session& session, const TuningResult& result, const PlantSpec& plant);

// A loop run with its figures of merit.
struct LoopRun {
  std::string name;  // file name stem
  LoopSetup setup;
  LoopResult result;
  LoopMetrics setPoint;
  std::optional<LoopMetrics> load;
};

LoopRun RunAndJudge(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                    std::string name, const LoopSetup& setup);
void WriteLoop(Session& session, const LoopRun& run, const std::string& title,
               const PlantSpec& plant);

}  // namespace korvan::sim
