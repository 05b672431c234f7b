// A run's time series as CSV.
#pragma once

#include <filesystem>

#include "tools/sim/trace.hpp"

namespace korvan::sim {

// Columns: time_s, set_value, actual_value, process_value, output, load; an empty field where a
// run has no value. Every `every`-th row is written, the first one always.
void WriteCsv(const std::filesystem::path& path, const Trace& trace, std::size_t every);

}  // namespace korvan::sim
