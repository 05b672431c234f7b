// The two kinds of picture of the reference pages, drawn with the simulator's SVG writer: signals
// over time in one or more panels above a common time axis, and pulse trains as rows of a timing
// diagram.
#pragma once

#include <string>
#include <vector>

namespace korvan::docs {

// Line styles by what a line shows, the same on every page.
inline constexpr const char* kInputStyle =
    "stroke=\"#555555\" stroke-width=\"1.2\" stroke-dasharray=\"6,3\"";
inline constexpr const char* kOutputStyle = "stroke=\"#1f5fa8\" stroke-width=\"1.6\"";
inline constexpr const char* kContinuousStyle = "stroke=\"#d0601a\" stroke-width=\"1.2\"";
inline constexpr const char* kSecondOutputStyle = "stroke=\"#2e8b57\" stroke-width=\"1.4\"";

enum class Shape {
  kLine,   // straight lines between the points: a continuous signal
  kSteps,  // each value held until the next point, as a task's output holds between its calls
};

struct Series {
  std::string name;  // in the legend
  const char* style = kOutputStyle;
  Shape shape = Shape::kLine;
  std::vector<double> time;  // s
  std::vector<double> value;
  void Add(double t, double v) {
    time.push_back(t);
    value.push_back(v);
  }
};

// A horizontal line across a panel: a limit or a threshold, named at its right end.
struct Level {
  double value = 0.0;
  std::string name;
};

struct Panel {
  std::string axis;     // the value axis: what and its unit, "Out / %"
  double height = 220;  // px
  std::vector<Series> series;
  std::vector<Level> levels;
};

struct TimeChart {
  std::string title;
  std::vector<std::string> subtitles;
  double duration = 1.0;  // s: the time axis runs from 0
  std::vector<Panel> panels;
};

// The SVG document.
std::string Draw(const TimeChart& chart);

// One pulse train: the output of each call, one value per task cycle from time 0.
struct PulseRow {
  std::string name;
  std::vector<bool> on;
};

struct PulseChart {
  std::string title;
  std::vector<std::string> subtitles;
  double cycle = 0.01;  // s
  double period = 0.0;  // s: a dotted line at every period start; 0 for none
  std::vector<PulseRow> rows;
};

std::string Draw(const PulseChart& chart);

}  // namespace korvan::docs
