#include "tools/sim/replay_chart.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/sim/runtime.hpp"
#include "tools/sim/svg.hpp"

namespace korvan::sim {
namespace {

constexpr double kWidth = 860.0;
constexpr double kLeft = 200.0;
constexpr double kRight = 840.0;
constexpr double kTop = 84.0;
constexpr double kSubtitleLine = 15.0;
constexpr double kPanelHeight = 64.0;
constexpr double kPanelGap = 14.0;
constexpr double kRowHeight = 18.0;
constexpr double kRowMargin = 4.0;
// The chart stays readable: signals beyond these are named in a subtitle, not drawn.
constexpr std::size_t kMostPanels = 16;
// Characters of a subtitle line that fit the chart's width, from its left margin.
constexpr std::size_t kSubtitleColumns = 124;
// Characters of a label that fit the margin left of the panels.
constexpr std::size_t kLabelColumns = 26;
constexpr std::size_t kMostRows = 24;
// Two pixels a bucket, as the other charts thin their series.
constexpr std::size_t kBuckets = static_cast<std::size_t>((kRight - kLeft) / 2.0);
constexpr const char* kTrueFill = "fill=\"#f6dcc8\"";

const char* Style(SignalKind kind) {
  switch (kind) {
    case SignalKind::kInput:
      return "stroke=\"#555555\" stroke-width=\"1.2\"";
    case SignalKind::kOutput:
      return "stroke=\"#d0601a\" stroke-width=\"1.4\"";
    case SignalKind::kField:
      return "stroke=\"#2e8b57\" stroke-width=\"1.2\"";
    case SignalKind::kMeasured:
      return "stroke=\"#1f5fa8\" stroke-width=\"1.2\"";
  }
  return "";
}

// A panel's label on up to three lines in the margin: the name, broken after a member's dot when
// it is long, and what the signal is.
std::vector<std::string> LabelLines(const std::string& label) {
  // The last " (" splits off the role. A label without one gives npos, and substr(0, npos) then
  // keeps the whole label as the name.
  const std::size_t role = label.rfind(" (");
  std::string name = label.substr(0, role);
  std::vector<std::string> lines;
  const std::size_t dot = name.find('.');
  // Only the first dot breaks the name. "ConveyorController.MotorSpeedSetpoint (output)" has a
  // 37-character name and becomes "ConveyorController.", an indented "MotorSpeedSetpoint" and
  // "(output)".
  if (name.size() > kLabelColumns && dot != std::string::npos) {
    lines.push_back(name.substr(0, dot + 1));
    name = "  " + name.substr(dot + 1);
  }
  lines.push_back(name);
  if (role != std::string::npos) lines.push_back(label.substr(role + 1));
  return lines;
}

}  // namespace

// The scale is buckets per unit of time: 320 buckets over 0 to 10 give 32. An empty or reversed
// range gets scale 0, which avoids the division and puts every value in the first bucket.
Sketch::Sketch(double from, double to)
    : from_(from),
      scale_(to > from ? static_cast<double>(kBuckets) / (to - from) : 0.0),
      buckets_(kBuckets) {}

// Call this in time order: the last value, overall and per bucket, is simply the one added latest.
void Sketch::Add(double time, double value) {
  // NaN and infinity are only counted. They would spoil the lowest and highest values, from which
  // the chart takes its value axis.
  if (!std::isfinite(value)) {
    ++notFinite_;
    return;
  }
  if (count_++ == 0) {
    first_ = lowest_ = highest_ = value;
  }
  last_ = value;
  lowest_ = std::min(lowest_, value);
  highest_ = std::max(highest_, value);
  // The clamp comes before the cast because converting a negative double to an unsigned type is
  // undefined. With 0 to 10, time 2.5 lands in bucket 80, while time 10 computes 320 and is held
  // at 319.
  const double position = std::floor((time - from_) * scale_);
  const auto index =
      static_cast<std::size_t>(std::clamp(position, 0.0, static_cast<double>(buckets_.size() - 1)));
  Bucket& bucket = buckets_[index];
  if (!bucket.used) {
    bucket = Bucket{time, value, time, value, time, value, true};
    return;
  }
  // Strict comparisons keep the earliest time at which the bucket's extreme was reached.
  if (value < bucket.low) {
    bucket.low = value;
    bucket.lowAt = time;
  }
  if (value > bucket.high) {
    bucket.high = value;
    bucket.highAt = time;
  }
  bucket.last = value;
  bucket.lastAt = time;
}

// Gives at most three points a bucket: the low and high in the order they occurred, then the last
// value, so that the next step starts from the right level. Short spikes survive the thinning this
// way.
std::vector<std::pair<double, double>> Sketch::Points() const {
  std::vector<std::pair<double, double>> points;
  for (const Bucket& bucket : buckets_) {
    if (!bucket.used) continue;
    const bool lowFirst = bucket.lowAt <= bucket.highAt;
    for (const auto& point :
         {lowFirst ? std::pair{bucket.lowAt, bucket.low} : std::pair{bucket.highAt, bucket.high},
          lowFirst ? std::pair{bucket.highAt, bucket.high} : std::pair{bucket.lowAt, bucket.low},
          std::pair{bucket.lastAt, bucket.last}}) {
      // A bucket with a single value yields the same point three times, and this reduces it to
      // one. Equal values at different times both stay.
      if (points.empty() || points.back() != point) points.push_back(point);
    }
  }
  return points;
}

namespace {

// The signals drawn, the numeric ones in panels and the BOOL ones in rows, as many as fit; the
// names of the others, for a subtitle.
struct Drawn {
  std::vector<const ChartSignal*> panels;
  std::vector<const ChartSignal*> rows;
  std::string left;
};

Drawn ChooseDrawn(const std::vector<ChartSignal>& signals) {
  Drawn drawn;
  for (const ChartSignal& signal : signals) {
    std::vector<const ChartSignal*>& into = signal.digital ? drawn.rows : drawn.panels;
    if (into.size() < (signal.digital ? kMostRows : kMostPanels)) {
      into.push_back(&signal);
    } else {
      drawn.left += (drawn.left.empty() ? "" : ", ") + signal.label;
    }
  }
  return drawn;
}

void Heading(Svg& svg, const std::string& title, const std::vector<std::string>& lines) {
  svg.Title(title);
  svg.Text(20.0, 24.0, title, "font-size=\"15\" font-weight=\"bold\"");
  for (std::size_t line = 0; line < lines.size(); ++line) {
    svg.Text(20.0, 42.0 + kSubtitleLine * static_cast<double>(line), lines[line],
             "fill=\"#555555\"");
  }
}

// The time grid across the panels and rows, its labels and its name below them.
void TimeAxis(Svg& svg, const Ticks& timeTicks, const Scale& x, double top, double bottom) {
  for (const double t : timeTicks.values) {
    svg.Line(x(t), top, x(t), bottom, "stroke=\"#e4e4e4\"");
    svg.Text(x(t), bottom + 16.0, TickLabel(t, timeTicks), "text-anchor=\"middle\"");
  }
  svg.Text((kLeft + kRight) / 2.0, bottom + 38.0, "time / s", "text-anchor=\"middle\"");
}

// A numeric signal in its panel, its label in the margin; `to` is the end of the time axis.
void DrawPanel(Svg& svg, const ChartSignal& signal, double top, const Scale& x, double to) {
  const double bottom = top + kPanelHeight;
  const double lowest = signal.sketch.Empty() ? 0.0 : signal.sketch.Lowest();
  const double highest = signal.sketch.Empty() ? 1.0 : signal.sketch.Highest();
  const Ticks ticks = signal.whole ? WholeTicks(lowest, highest, 2) : NiceTicks(lowest, highest, 2);
  const auto y = [&](double value) {
    return bottom - (value - ticks.low) / (ticks.high - ticks.low) * kPanelHeight;
  };
  for (const double value : ticks.values) {
    svg.Line(kLeft, y(value), kRight, y(value), "stroke=\"#e4e4e4\"");
    svg.Text(kLeft - 6.0, y(value) + 4.0, TickLabel(value, ticks), "text-anchor=\"end\"");
  }
  svg.Rect(kLeft, top, kRight - kLeft, kPanelHeight, "fill=\"none\" stroke=\"#888888\"");
  const std::vector<std::string> label = LabelLines(signal.label);
  for (std::size_t line = 0; line < label.size(); ++line) {
    const double offset =
        14.0 * (static_cast<double>(line) - static_cast<double>(label.size() - 1) / 2.0);
    svg.Text(20.0, top + kPanelHeight / 2.0 + 4.0 + offset, label[line],
             line + 1 == label.size() && label.size() > 1 ? "fill=\"#777777\"" : "");
  }
  // A value holds from its call to the next: steps, not ramps between calls.
  std::vector<Point> points;
  for (const auto& [t, value] : signal.sketch.Points()) {
    if (!points.empty()) points.push_back({x(t), points.back().y});
    points.push_back({x(t), y(value)});
  }
  if (!points.empty()) points.push_back({x(to), points.back().y});
  svg.Polyline(points, Style(signal.kind));
}

// A BOOL signal as a row of the timing diagram, TRUE shaded, so that a row that never changes
// shows which value it holds.
void DrawRow(Svg& svg, const ChartSignal& signal, double top, const Scale& x, double to) {
  const double high = top + kRowMargin;
  const double low = top + kRowHeight - kRowMargin;
  svg.Line(kLeft, top + kRowHeight, kRight, top + kRowHeight, "stroke=\"#dddddd\"");
  svg.Text(20.0, low, signal.label);
  std::vector<Point> wave;
  for (const auto& [t, value] : signal.sketch.Points()) {
    const double level = value != 0.0 ? high : low;
    // A BOOL holds its value until the next call: steps, not slopes.
    if (!wave.empty()) wave.push_back({x(t), wave.back().y});
    wave.push_back({x(t), level});
  }
  if (!wave.empty()) wave.push_back({x(to), wave.back().y});
  for (std::size_t begin = 0; begin < wave.size(); ++begin) {
    if (wave[begin].y != high) continue;
    std::size_t end = begin;
    while (end + 1 < wave.size() && wave[end + 1].y == high) ++end;
    if (wave[end].x > wave[begin].x) {
      svg.Rect(wave[begin].x, high, wave[end].x - wave[begin].x, low - high, kTrueFill);
    }
    begin = end;
  }
  svg.Polyline(wave, Style(signal.kind));
}

}  // namespace

void WriteReplayChart(const std::filesystem::path& path, const std::string& title,
                      const std::vector<std::string>& subtitles,
                      const std::vector<ChartSignal>& signals, double from, double to) {
  const auto start = std::chrono::steady_clock::now();
  const Drawn drawn = ChooseDrawn(signals);
  std::vector<std::string> lines = subtitles;
  if (!drawn.left.empty()) lines.push_back("not drawn: " + drawn.left);
  lines = WrapLines(lines, kSubtitleColumns);
  const double top =
      kTop + kSubtitleLine * static_cast<double>(lines.size() > 2 ? lines.size() - 2 : 0);
  const double panelsBottom =
      top + (kPanelHeight + kPanelGap) * static_cast<double>(drawn.panels.size());
  const double rowsBottom = panelsBottom + kRowHeight * static_cast<double>(drawn.rows.size()) +
                            (drawn.rows.empty() ? 0.0 : 4.0);

  Svg svg(kWidth, rowsBottom + 50.0);
  Heading(svg, title, lines);
  const Ticks timeTicks = NiceTicks(from, to, 10);
  const Scale x{timeTicks.low, timeTicks.high, kLeft, kRight};
  TimeAxis(svg, timeTicks, x, top, rowsBottom);
  for (std::size_t p = 0; p < drawn.panels.size(); ++p) {
    DrawPanel(svg, *drawn.panels[p], top + (kPanelHeight + kPanelGap) * static_cast<double>(p), x,
              to);
  }
  for (std::size_t r = 0; r < drawn.rows.size(); ++r) {
    DrawRow(svg, *drawn.rows[r], panelsBottom + kRowHeight * static_cast<double>(r), x, to);
  }
  SaveFile(path, svg.Document());
  TheEffort().outputSeconds += SecondsSince(start);
}

}  // namespace korvan::sim
