#include "tools/sim/trace_chart.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "tools/sim/cli.hpp"
#include "tools/sim/runtime.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {
namespace {

// The chart's frame, in pixels.
constexpr double kWidth = 860.0;
constexpr double kHeight = 584.0;
constexpr double kLeft = 78.0;
constexpr double kRight = 840.0;
constexpr double kLegendLine = 91.0;
// Characters of a subtitle line at the chart's font size, the lines there is room for above the
// legend, and the width of a character.
constexpr std::size_t kSubtitleColumns = 118;
constexpr std::size_t kSubtitleRoom = 3;
constexpr double kSubtitleLine = 15.0;
constexpr double kCharacterWidth = 6.6;
// The events are named on a line of their own above the panels.
constexpr double kEventLine = 114.0;
constexpr double kValueTop = 120.0;
constexpr double kValueBottom = 374.0;
constexpr double kOutputTop = 406.0;
constexpr double kOutputBottom = 526.0;
// Samples are thinned to the lowest and the highest value per bucket of this many pixels, in
// the order they occur, so that peaks and edges survive and the file stays small.
constexpr double kBucketPixels = 2.0;

constexpr const char* kSetValueStyle =
    "stroke=\"#555555\" stroke-width=\"1.2\" "
    "stroke-dasharray=\"6,3\"";
constexpr const char* kProcessStyle = "stroke=\"#1f5fa8\" stroke-width=\"1.4\"";
constexpr const char* kMeasuredStyle = "stroke=\"#9fbbe0\" stroke-width=\"1\"";
constexpr const char* kOutputStyle = "stroke=\"#d0601a\" stroke-width=\"1.2\"";
constexpr const char* kLoadStyle =
    "stroke=\"#2e8b57\" stroke-width=\"1.2\" "
    "stroke-dasharray=\"4,3\"";
constexpr const char* kEventStyle =
    "stroke=\"#7a3e9d\" stroke-width=\"1\" stroke-dasharray=\"2,3\"";
constexpr const char* kSpanStyle = "fill=\"#7a3e9d\" fill-opacity=\"0.08\"";
constexpr const char* kLevelStyle =
    "stroke=\"#2e8b57\" stroke-width=\"1\" stroke-dasharray=\"2,3\"";

std::vector<Point> Thin(const std::vector<double>& time, const std::vector<double>& values,
                        const Scale& x, const Scale& y) {
  std::vector<Point> points;
  std::size_t i = 0;
  while (i < time.size()) {
    const double bucket = std::floor(x(time[i]) / kBucketPixels);
    std::size_t lowest = i;
    std::size_t highest = i;
    std::size_t last = i;
    for (; i < time.size() && std::floor(x(time[i]) / kBucketPixels) == bucket; ++i) {
      if (std::isnan(values[i])) {
        continue;
      }
      if (std::isnan(values[lowest]) || values[i] < values[lowest]) lowest = i;
      if (std::isnan(values[highest]) || values[i] > values[highest]) highest = i;
      last = i;
    }
    if (std::isnan(values[lowest])) {
      continue;
    }
    for (const std::size_t k : {std::min(lowest, highest), std::max(lowest, highest), last}) {
      const Point point{x(time[k]), y(values[k])};
      // A run of equal values needs only its two ends.
      const std::size_t n = points.size();
      if (n >= 2 && points[n - 1].y == point.y && points[n - 2].y == point.y) {
        points[n - 1] = point;
      } else if (n == 0 || points[n - 1].x != point.x || points[n - 1].y != point.y) {
        points.push_back(point);
      }
    }
  }
  return points;
}

struct Range {
  double low = INFINITY;
  double high = -INFINITY;
  void Include(const std::vector<double>& values) {
    for (const double value : values) {
      if (!std::isnan(value)) {
        low = std::min(low, value);
        high = std::max(high, value);
      }
    }
  }
  bool Empty() const { return low > high; }
};

bool AnyNonZero(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return v != 0.0; });
}

// Grid, tick labels and the axis title of one panel; returns its value scale.
Scale Panel(Svg& svg, const Range& range, double top, double bottom, std::string_view label,
            const Scale& x, const Ticks& timeTicks, bool timeLabels) {
  const int count = bottom - top > 200.0 ? 6 : 3;
  Ticks ticks = NiceTicks(range.low, range.high, count);
  // A curve that reaches the top tick would run along the frame: the scale goes one step on.
  if (range.high > ticks.high - 0.02 * (ticks.high - ticks.low)) {
    ticks = NiceTicks(range.low, range.high + 0.05 * (ticks.high - ticks.low), count);
  }
  const Scale y{ticks.low, ticks.high, bottom, top};
  for (const double value : ticks.values) {
    svg.Line(kLeft, y(value), kRight, y(value), "stroke=\"#e4e4e4\"");
    svg.Text(kLeft - 6.0, y(value) + 4.0, TickLabel(value, ticks), "text-anchor=\"end\"");
  }
  for (const double t : timeTicks.values) {
    svg.Line(x(t), top, x(t), bottom, "stroke=\"#e4e4e4\"");
    if (timeLabels) {
      svg.Text(x(t), bottom + 16.0, TickLabel(t, timeTicks), "text-anchor=\"middle\"");
    }
  }
  svg.Rect(kLeft, top, kRight - kLeft, bottom - top, "fill=\"none\" stroke=\"#888888\"");
  const double middle = (top + bottom) / 2.0;
  svg.Text(20.0, middle, label,
           "text-anchor=\"middle\" transform=\"rotate(-90 20 " + std::to_string(middle) + ")\"");
  return y;
}

void LegendEntry(Svg& svg, double& x, double y, std::string_view label, std::string_view style) {
  svg.Line(x, y, x + 24.0, y, style);
  svg.Text(x + 30.0, y + 4.0, label);
  x += 40.0 + kCharacterWidth * static_cast<double>(label.size());
}

void Heading(Svg& svg, const std::string& title, const std::vector<std::string>& lines) {
  svg.Title(title);
  svg.Text(kLeft, 24.0, title, "font-size=\"15\" font-weight=\"bold\"");
  for (std::size_t line = 0; line < lines.size(); ++line) {
    svg.Text(kLeft, 42.0 + kSubtitleLine * static_cast<double>(line), lines[line],
             "fill=\"#555555\"");
  }
}

// The events across both panels, named in time order, each moved right past the one before
// where they would overlap.
void Events(Svg& svg, std::vector<ChartEvent> events, const Scale& x, double end, double top,
            double bottom, double nameLine) {
  std::sort(events.begin(), events.end(),
            [](const ChartEvent& a, const ChartEvent& b) { return a.from < b.from; });
  double free = kLeft;
  for (const ChartEvent& event : events) {
    const double from = x(event.from);
    if (event.to > event.from) {
      const double to = x(std::min(event.to, end));
      svg.Rect(from, top, to - from, bottom - top, kSpanStyle);
    } else {
      svg.Line(from, nameLine - 10.0, from, bottom, kEventStyle);
    }
    const double at = std::max(from + 3.0, free);
    svg.Text(at, nameLine, event.label, "fill=\"#7a3e9d\" font-size=\"11\"");
    free = at + kCharacterWidth * static_cast<double>(event.label.size()) + 8.0;
  }
}

// Where the parts of the chart go: subtitles of more lines than there is room for above the
// legend move everything below them down.
struct Layout {
  double shift = 0.0;
  double valueTop = kValueTop;
  double valueBottom = kValueBottom;
  double outputTop = kOutputTop;
  double outputBottom = kOutputBottom;
  double eventLine = kEventLine;
  double legendLine = kLegendLine;
};

Layout LayoutFor(std::size_t subtitleLines) {
  Layout layout;
  layout.shift =
      kSubtitleLine *
      static_cast<double>(std::max<std::size_t>(subtitleLines, kSubtitleRoom) - kSubtitleRoom);
  for (double* y : {&layout.valueTop, &layout.valueBottom, &layout.outputTop, &layout.outputBottom,
                    &layout.eventLine, &layout.legendLine}) {
    *y += layout.shift;
  }
  return layout;
}

// The curves a trace has beside the process value and the output.
struct Curves {
  bool setValue = false;
  bool noise = false;  // the actual value the controller measured differs from the process value
  bool load = false;
};

Curves CurvesOf(const Trace& trace) {
  return {!std::all_of(trace.setValue.begin(), trace.setValue.end(),
                       [](double v) { return std::isnan(v); }),
          trace.actualValue != trace.processValue, AnyNonZero(trace.load)};
}

// The value ranges of the two panels: the curves drawn on each, and the levels marked on it.
void PanelRanges(const Trace& trace, const ChartText& text, const Curves& curves, Range& values,
                 Range& outputs) {
  for (const ChartLevel& level : text.levels) {
    (level.output ? outputs : values).Include({level.value});
  }
  values.Include(trace.setValue);
  values.Include(trace.actualValue);
  values.Include(trace.processValue);
  outputs.Include(trace.out);
  if (curves.load) {
    outputs.Include(trace.load);
  }
  if (values.Empty()) values.Include({0.0, 1.0});
  if (outputs.Empty()) outputs.Include({0.0, 1.0});
}

void Levels(Svg& svg, const std::vector<ChartLevel>& levels, const Scale& yValue,
            const Scale& yOutput) {
  for (const ChartLevel& level : levels) {
    const double y = level.output ? yOutput(level.value) : yValue(level.value);
    svg.Line(kLeft, y, kRight, y, kLevelStyle);
    if (!level.label.empty()) {
      svg.Text(kRight - 4.0, y - 3.0, level.label,
               "fill=\"#2e8b57\" font-size=\"10\" text-anchor=\"end\"");
    }
  }
}

void DrawCurves(Svg& svg, const Trace& trace, const Curves& curves, const Scale& x,
                const Scale& yValue, const Scale& yOutput) {
  if (curves.setValue) {
    svg.Polyline(Thin(trace.time, trace.setValue, x, yValue), kSetValueStyle);
  }
  if (curves.noise) {
    svg.Polyline(Thin(trace.time, trace.actualValue, x, yValue), kMeasuredStyle);
  }
  svg.Polyline(Thin(trace.time, trace.processValue, x, yValue), kProcessStyle);
  svg.Polyline(Thin(trace.time, trace.out, x, yOutput), kOutputStyle);
  if (curves.load) {
    svg.Polyline(Thin(trace.time, trace.load, x, yOutput), kLoadStyle);
  }
}

void Legend(Svg& svg, const ChartText& text, const Curves& curves, double line) {
  double x = kLeft;
  if (curves.setValue) LegendEntry(svg, x, line, "set value", kSetValueStyle);
  LegendEntry(svg, x, line, text.processLabel, kProcessStyle);
  if (curves.noise) LegendEntry(svg, x, line, text.measuredLabel, kMeasuredStyle);
  LegendEntry(svg, x, line, text.outputLabel, kOutputStyle);
  if (curves.load) LegendEntry(svg, x, line, "load disturbance", kLoadStyle);
}

}  // namespace

void WriteChart(const std::filesystem::path& path, const Trace& trace, const ChartText& text) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> lines = WrapLines(text.subtitles, kSubtitleColumns);
  const Layout layout = LayoutFor(lines.size());
  Svg svg(kWidth, kHeight + layout.shift);
  Heading(svg, text.title, lines);

  const double end = trace.Size() > 0 && trace.time.back() > 0.0 ? trace.time.back() : 1.0;
  const Ticks timeTicks = NiceTicks(0.0, end, 10);
  const Scale x{timeTicks.low, timeTicks.high, kLeft, kRight};
  const Curves curves = CurvesOf(trace);
  Range values;
  Range outputs;
  PanelRanges(trace, text, curves, values, outputs);
  const Scale yValue =
      Panel(svg, values, layout.valueTop, layout.valueBottom, "process value", x, timeTicks, false);
  const Scale yOutput =
      Panel(svg, outputs, layout.outputTop, layout.outputBottom, "output / %", x, timeTicks, true);
  svg.Text((kLeft + kRight) / 2.0, layout.outputBottom + 38.0, "time / s",
           "text-anchor=\"middle\"");

  Events(svg, text.events, x, timeTicks.high, layout.valueTop, layout.outputBottom,
         layout.eventLine);
  Levels(svg, text.levels, yValue, yOutput);
  DrawCurves(svg, trace, curves, x, yValue, yOutput);
  Legend(svg, text, curves, layout.legendLine);

  SaveFile(path, svg.Document());
  TheEffort().outputSeconds += SecondsSince(start);
}

}  // namespace korvan::sim
