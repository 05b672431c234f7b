// The options the commands share: their defaults, their help, and the reading of the plant, the
// controller, the set value and the run lengths from the command line. Bad values throw
// UsageError, which names the option and says what it accepts.
#pragma once

#include <string>
#include <string_view>

#include "tools/sim/cli.hpp"
#include "tools/sim/experiments.hpp"
#include "tools/sim/plant.hpp"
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

}  // namespace korvan::sim
