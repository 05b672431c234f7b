// The files a run leaves behind: its time series as CSV and a chart of it as SVG.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/sim/trace.hpp"

namespace korvan::sim {

// Columns: time_s, set_value, actual_value, process_value, output, load; an empty field where a
// run has no value.
void WriteCsv(const std::filesystem::path& path, const Trace& trace);

struct ChartText {
  std::string title;
  std::vector<std::string> subtitles;  // up to two lines
  std::string outputLabel;  // what drives the process: "controller output", "tuner output"
};

// Set value and actual value over time above, the output (and any load) below.
void WriteChart(const std::filesystem::path& path, const Trace& trace, const ChartText& text);

// Creates the output folder; throws RunError when it cannot.
void MakeFolder(const std::filesystem::path& folder);

}  // namespace korvan::sim
