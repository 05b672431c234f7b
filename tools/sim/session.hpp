// What the commands share: the defaults, the common options, the reading of the plant and the
// controller from the command line, the run lengths, the session with its module and output
// folder, and the runs that leave files behind.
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
#include "tools/sim/json.hpp"
#include "tools/sim/loop_analysis.hpp"
#include "tools/sim/metrics.hpp"
#include "tools/sim/module.hpp"
#include "tools/sim/output.hpp"
#include "tools/sim/plant.hpp"
#include "tools/sim/runtime.hpp"
#include "tools/sim/values.hpp"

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
// Time series longer than this many rows are thinned in their CSV file unless --every says.
#define KORVAN_SIM_CSV_ROWS 20000
inline constexpr std::size_t kCsvRows = KORVAN_SIM_CSV_ROWS;

inline constexpr OptionSpec kPlantOption{
    "--plant", "TEXT",
    "the process, as KEY=VALUE pairs (keys below); default \"K=2 T1=5 T2=1 L=0.5\""};
inline constexpr OptionSpec kCycleOption{
    "--cycle", "SECONDS",
    "cycle time of the controller task in s, a whole number of microseconds; default 0.01"};
inline constexpr OptionSpec kOutOption{
    "--out", "DIR",
    "folder for the CSV, SVG and summary.json files, created before anything runs; default "
    "korvan-sim-out in the current folder"};
inline constexpr OptionSpec kModuleOption{
    "--module", "PATH",
    "the libkorvan.so to load at run time; default the one of this build, next to the program"};
inline constexpr OptionSpec
    kEveryOption{"--every", "N",
                 "write every N-th row of each time series to its CSV file, a whole number >= 1, at "
                 "most 1000000000; "
                 "default 1 up "
                 "to " KORVAN_SIM_TEXT(
                     KORVAN_SIM_CSV_ROWS) " rows, longer series thinned to at "
                                          "most " KORVAN_SIM_TEXT(KORVAN_SIM_CSV_ROWS) " rows"};
inline constexpr OptionSpec kOutMinOption{
    "--out-min", "VALUE", "lowest controller output in %; default 0 (-100 with I=1)"};
inline constexpr OptionSpec kOutMaxOption{"--out-max", "VALUE",
                                          "highest controller output in %; default 100"};
inline constexpr OptionSpec kSetpointOption{
    "--setpoint", "VALUE",
    "set value, units of the process value; default K x the middle of the output range (50 with "
    "I=1)"};

// Help texts shared by several commands.
std::string PlantHelp();
std::string ExitHelp();
std::string MetricsHelp();
std::string RobustnessHelp();
std::string RunLengthHelp();

// Numbers as the terminal shows them.
std::string Seconds(double value);
std::string WholeNumber(double value);
std::string Milliseconds(double seconds);
std::string Optional(const std::optional<double>& value, const std::string& unit = "");
std::string Parameters(const PIDParameters& parameters);

PlantSpec ReadPlantOption(const Arguments& args);
// The cycle and the output range, with the defaults that suit the plant; a reverse-acting plant
// (K < 0) gets a reversed controller.
ControllerSetup ReadController(const Arguments& args, const PlantSpec& plant);
// The note every command prints for a reverse-acting plant; empty for a direct-acting one.
std::string InvertNote(const ControllerSetup& controller);
double ReadSetValue(const Arguments& args, const PlantSpec& plant,
                    const ControllerSetup& controller);
// A run length in s, within the rows of time series the program keeps.
double ReadRunLength(const Arguments& args, std::string_view option,
                     const ControllerSetup& controller);
// Refuses an instant of `what` given by `option` that does not lie within a run of `duration`.
void RequireWithinRun(std::string_view option, double at, double duration);
// Refuses a run (or an instant in it) that the event `option` names, beyond what ReadRunLength
// allows.
void RequireRunLength(std::string_view option, double duration, const ControllerSetup& controller);

// How long a loop runs after its last event to settle: a multiple of the plant's time constants
// and dead time together, or of the longest integral time if that is longer, within bounds.
double SettlingAllowance(const PlantSpec& plant, double longestIntegralTime);

// The loaded module, the output folder, the progress line and the account of what was written.
class Session {
 public:
  // Loads the module (--module) and reads --every; bad values throw UsageError.
  explicit Session(const Arguments& args);

  const Module& TheModule() const { return module_; }
  Progress& TheProgress() { return progress_; }

  // Creates the output folder (--out) before the first run; throws UsageError when it cannot.
  void OpenFolder();
  const std::filesystem::path& Folder() const { return folder_; }
  // The path of an output file in the folder.
  std::filesystem::path File(const std::string& name);
  // A time series as CSV, thinned as --every says.
  void WriteSeries(const std::string& name, const Trace& trace);
  // summary.json, begun with what every command records: program, version, module.
  JsonWriter BeginSummary(std::string_view command) const;
  void WriteSummary(const JsonWriter& summary);

  void PrintModule() const;
  // Where the files are, whether the module gave back its memory, and the time taken.
  void PrintClosing() const;

 private:
  std::chrono::steady_clock::time_point start_;
  Progress progress_;
  Module module_;
  std::filesystem::path folder_;
  std::optional<std::size_t> every_;
  bool open_ = false;
  std::vector<std::string> files_;
};

// A tuning run's time series and chart: tune-step.csv, tune-step.svg, ...
void WriteTuning(Session& session, const TuningResult& result, const PlantSpec& plant);

// A loop run with its figures of merit, each taken over the stretch of the run it describes.
struct LoopRun {
  std::string name;  // file name stem
  LoopSetup setup;
  LoopResult result;
  std::optional<LoopMetrics> setPoint;
  std::optional<LoopMetrics> load;
  std::vector<std::string> notes;  // events that could not be judged
};

LoopRun RunAndJudge(Session& session, const PlantSpec& plant, const ControllerSetup& controller,
                    std::string name, const LoopSetup& setup);
// False when a response judged in the run does not settle within it.
bool Settles(const LoopRun& run);
// In words: "unstable", else robust, acceptable or aggressive by Ms, with "does not settle" when
// a response judged in the run does not.
std::string Judgement(const std::optional<Robustness>& robustness, bool settles);
// "Ms 1.66, gain margin 3.6, phase margin 57.4 deg: acceptable".
std::string RobustnessText(const std::optional<Robustness>& robustness, bool settles);
// The gain margin and the phase margin as table cells: "inf" when there is no crossover.
std::string GainMarginCell(const std::optional<Robustness>& robustness);
std::string PhaseMarginCell(const std::optional<Robustness>& robustness);
std::string SensitivityCell(const std::optional<Robustness>& robustness);
void WriteLoop(Session& session, const LoopRun& run, const std::string& title,
               const PlantSpec& plant, const std::string& judgement);

// The figures of a run and of its robustness in a summary.
void AddRobustness(JsonWriter& summary, const std::optional<Robustness>& robustness,
                   const std::string& judgement);
void AddMetrics(JsonWriter& summary, std::string_view key, const std::optional<LoopMetrics>& m);

}  // namespace korvan::sim
