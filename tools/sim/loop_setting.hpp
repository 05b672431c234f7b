// What loop takes beyond KorvanPID's parameters: KorvanPID2DOF's set-point weights, dead band and
// feed-forward (a constant, or a column of a logged file), and a whole setting, with the plant it
// was found for, from a summary.json that the main job, tune or identify wrote.
#pragma once

#include <optional>
#include <string>

#include "korvan.h"
#include "tools/sim/cli.hpp"
#include "tools/sim/experiments.hpp"

namespace korvan::sim {

inline constexpr OptionSpec kWeightOption{
    "--weight", "B",
    "KorvanPID2DOF's ProportionalWeight b, 0 ... 1: the proportional part acts on b SetValue - "
    "ActValue; default 1 (or the setting's)"};
inline constexpr OptionSpec kDerivativeWeightOption{
    "--derivative-weight", "C",
    "KorvanPID2DOF's DerivativeWeight c, 0 ... 1: 0 puts the derivative on the measurement; "
    "default 1, the control error as KorvanPID has it (or the setting's)"};
inline constexpr OptionSpec kDeadBandOption{
    "--dead-band", "VALUE",
    "KorvanPID2DOF's ErrorDeadBand, >= 0, units of the process value: no integration while the "
    "control error is smaller; default 0"};
inline constexpr OptionSpec kFeedForwardOption{
    "--feed-forward", "VALUE|FILE:COLUMN",
    "KorvanPID2DOF's FeedForward, added to the output: a constant in %, or a column of a logged "
    "file read as replay reads one, each value from its time on (the first from the start); "
    "default 0"};
inline constexpr OptionSpec kSettingOption{
    "--setting", "NAME",
    "the PID setting NAME (step, oscillation, recommended) of a summary.json, with its set-point "
    "weights where it has them, and its plant unless --plant is given; the options above and "
    "--gain, --ti, --td, --tf override its values; default none"};
inline constexpr OptionSpec kSummaryOption{
    "--summary", "FILE",
    "the summary.json --setting reads; default summary.json in the --out folder, where the last "
    "command wrote it"};

// A setting from a summary: its parameters, its weights in KorvanPID2DOF, and the plant.
struct SummarySetting {
  std::string name;
  std::string file;
  PIDParameters parameters{};
  std::optional<LoopSetup::Weights> weights;
  std::optional<std::string> plant;  // the summary's plant, as --plant takes it
};

// --setting from --summary; none without --setting. Throws UsageError.
std::optional<SummarySetting> ReadSettingOption(const Arguments& args);

// KorvanPID2DOF's options over what `setting` gives; with any of them, or a setting in
// KorvanPID2DOF, the loop runs KorvanPID2DOF. Throws UsageError.
void ReadTwoDegreeOptions(const Arguments& args, const std::optional<SummarySetting>& setting,
                          LoopSetup& setup);

// "b 0, c 0, dead band 0.5, feed-forward 5", or empty for KorvanPID.
std::string TwoDegreeText(const LoopSetup& setup);

}  // namespace korvan::sim
