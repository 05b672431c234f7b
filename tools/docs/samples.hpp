// Logged tests as a data logger writes them, for the README's korvan-sim identify: an oven's step
// test and its relay test, recorded from a simulated process (the module's own blocks) in a
// logger's German format: semicolons, decimal commas, a time of day, units in the header, CRLF.
#pragma once

#include <filesystem>

#include "tools/sim/simulator.hpp"

namespace korvan::docs {

// The process that made them: K e^(-L s) / (1 + T s) from the heating in % to the temperature in
// degrees C, above an ambient of 20 degrees C.
inline constexpr double kSampleGain = 1.5;
inline constexpr double kSampleLag = 40.0;
inline constexpr double kSampleDeadTime = 8.0;

// Writes oven-step.csv and oven-relay.csv into `folder`.
void WriteLoggerSamples(const sim::Module& module, const std::filesystem::path& folder);

}  // namespace korvan::docs
