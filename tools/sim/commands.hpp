// The program's commands, one file each in tools/sim/commands/: the main job (no command given),
// tune, loop, pwm, replay and identify. Each returns the exit status; bad input throws
// UsageError, a failed run RunError.
#pragma once

#include <span>

namespace korvan::sim {

int MainJob(std::span<char* const> words);
int TuneCommand(std::span<char* const> words);
int LoopCommand(std::span<char* const> words);
int PwmCommand(std::span<char* const> words);
int ReplayCommand(std::span<char* const> words);
int IdentifyCommand(std::span<char* const> words);

// The overview that `korvan-sim --help` prints.
void PrintOverview();

}  // namespace korvan::sim
