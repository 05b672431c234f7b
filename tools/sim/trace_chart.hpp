// The chart of a run's time series as SVG: the process value above, the output below, and what
// happened in the run marked across both.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/sim/trace.hpp"

namespace korvan::sim {

// Something that happens in a run: an instant (a step) or a stretch of time (manual mode).
struct ChartEvent {
  double from = 0.0;  // s
  double to = 0.0;    // s; `from` for an instant
  std::string label;
};

// A level that a result rests on (a switching band, a swing, a settled value, a step height),
// drawn across its panel with its label.
struct ChartLevel {
  double value = 0.0;
  std::string label;
  bool output = false;  // on the output panel, else on the process value's
};

struct ChartText {
  std::string title;
  std::vector<std::string> subtitles;  // wrapped to the width; past three lines the chart grows
  std::string outputLabel;  // what drives the process: "controller output", "tuner output"
  std::vector<ChartEvent> events;
  std::vector<ChartLevel> levels;
  // The names of the upper panel's curves: the process value, and what was measured of it.
  std::string processLabel = "process value";
  std::string measuredLabel = "actual value (with noise)";
};

// Set value and process value over time above, the output (and any load) below, the events
// marked across both. With measurement noise the actual value the controller measured is drawn
// beneath the process value.
void WriteChart(const std::filesystem::path& path, const Trace& trace, const ChartText& text);

}  // namespace korvan::sim
