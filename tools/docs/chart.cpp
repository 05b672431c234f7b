/*
 * Turns chart descriptions into finished SVG text, one Draw overload for each kind of chart. Both
 * first compute the total height from the subtitles and the panels or rows, because the Svg object
 * takes its size on construction, and then place the heading, the grid and the curves from top to
 * bottom. NiceTicks supplies the range and marks of an axis, and a Scale made from that range
 * turns values into pixels. Vertical pixels grow downward. Later shapes cover earlier ones, so the
 * order of the drawing calls matters.
 */
#include "tools/docs/chart.hpp"

#include <algorithm>
#include <cmath>

#include "tools/sim/simulator.hpp"

namespace korvan::docs {
namespace {

using sim::NiceTicks;
using sim::Point;
using sim::Scale;
using sim::Svg;
using sim::TickLabel;
using sim::Ticks;

// The 20 px between kRight and this width leave room for half of a tick label centred on the right
// edge of the frame.
constexpr double kWidth = 860.0;
constexpr double kRight = 840.0;
// The time chart's value axes and the pulse chart's row names stand left of these.
constexpr double kTimeLeft = 78.0;
constexpr double kPulseLeft = 190.0;
// Text is not measured: its width is estimated as this many pixels for each byte of the string.
constexpr double kCharacterWidth = 6.6;
constexpr double kLevelCharacterWidth = 6.1;  // at font size 11
constexpr double kSubtitleStep = 15.0;
// A legend line above each panel, and the room between two panels for it.
constexpr double kLegendAbove = 14.0;
constexpr double kPanelGap = 40.0;
// Below the last panel: tick labels, then the name of the time axis.
constexpr double kTickLabelBelow = 16.0;
constexpr double kAxisNameBelow = 36.0;
constexpr double kBottomMargin = 14.0;
// Offsets within a row count from its top: high at 6 and low at 24 leave 12 px between one row's
// low line and the high line of the row below.
constexpr double kRowHeight = 30.0;
constexpr double kPulseHigh = 6.0;
constexpr double kPulseLow = 24.0;

constexpr const char* kGridStyle = "stroke=\"#e4e4e4\"";
constexpr const char* kFrameStyle = "fill=\"none\" stroke=\"#888888\"";
constexpr const char* kLevelStyle =
    "stroke=\"#7a3e9d\" stroke-width=\"1\" stroke-dasharray=\"2,3\"";
constexpr const char* kPeriodStyle =
    "stroke=\"#999999\" stroke-width=\"1\" stroke-dasharray=\"3,3\"";
constexpr const char* kPulseStyle = "stroke=\"#1f5fa8\" stroke-width=\"1.4\"";
constexpr const char* kPulseFill = "fill=\"#1f5fa8\" fill-opacity=\"0.15\"";

// Title and subtitles; returns the height they take.
double Heading(Svg& svg, double left, const std::string& title,
               const std::vector<std::string>& subtitles) {
  svg.Title(title);
  svg.Text(left, 24.0, title, "font-size=\"15\" font-weight=\"bold\"");
  double y = 42.0;
  for (const std::string& subtitle : subtitles) {
    // Baselines lie at 42, 57, 72 and so on. Both Draw functions reserve 42 px plus one step for
    // each subtitle, so a change to these positions must be made there too.
    svg.Text(left, y, subtitle, "fill=\"#555555\"");
    y += kSubtitleStep;
  }
  return y - kSubtitleStep;
}

// The centre of rotation must be the position given to Text as well; then the label turns in place
// and reads from bottom to top.
std::string Rotated(double x, double y) {
  return "text-anchor=\"middle\" transform=\"rotate(-90 " + std::to_string(x) + " " +
         std::to_string(y) + ")\"";
}

// Converts samples to pixels; value must be at least as long as time. As kSteps, the samples (0,
// 2) and (1, 5) become (0, 2), (1, 2), (1, 5) and, if the axis reaches that far, (2, 5).
std::vector<Point> Points(const Series& series, const Scale& x, const Scale& y, double end) {
  std::vector<Point> points;
  const std::size_t n = series.time.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double t = series.time[i];
    const double v = series.value[i];
    if (series.shape == Shape::kSteps && i > 0) {
      points.push_back({x(t), y(series.value[i - 1])});
    }
    points.push_back({x(t), y(v)});
  }
  if (series.shape == Shape::kSteps && n > 1) {
    // The last value holds for one more cycle, within the axis.
    const double last = std::min(end, 2.0 * series.time[n - 1] - series.time[n - 2]);
    points.push_back({x(last), y(series.value[n - 1])});
  }
  return points;
}

void Legend(Svg& svg, double y, const std::vector<Series>& series) {
  double x = kTimeLeft;
  for (const Series& entry : series) {
    // The 40 px are 30 up to the start of the name and 10 before the next entry. "SetValue" takes
    // 40 + 8 * 6.6 = 92.8 px.
    const double width = 40.0 + kCharacterWidth * static_cast<double>(entry.name.size());
    if (x + width > kRight + 40.0) {
      // One line of legend fits between two panels: the pages keep their names short.
      throw sim::RunError("the legend of a chart is too long: " + entry.name);
    }
    svg.Line(x, y, x + 24.0, y, entry.style);
    svg.Text(x + 30.0, y + 4.0, entry.name);
    x += width;
  }
}

void DrawPanel(Svg& svg, const Panel& panel, double top, const Scale& x, const Ticks& timeTicks,
               bool timeLabels, double end) {
  // Levels widen the range as the samples do, so a limit that the signal never reaches still lies
  // inside the frame. The panel needs at least one sample or level, or these infinities reach
  // NiceTicks.
  double low = INFINITY;
  double high = -INFINITY;
  for (const Series& series : panel.series) {
    for (const double v : series.value) {
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  for (const Level& level : panel.levels) {
    low = std::min(low, level.value);
    high = std::max(high, level.value);
  }
  // A little room above and below, so that no line runs along the frame.
  const double pad = (high - low) * 0.04;
  const double bottom = top + panel.height;
  const Ticks ticks = NiceTicks(low - pad, high + pad, panel.height > 160.0 ? 6 : 4);
  // The low end maps to bottom, the larger pixel value, so that larger values are drawn higher.
  const Scale y{ticks.low, ticks.high, bottom, top};
  for (const double value : ticks.values) {
    svg.Line(kTimeLeft, y(value), kRight, y(value), kGridStyle);
    svg.Text(kTimeLeft - 6.0, y(value) + 4.0, TickLabel(value, ticks), "text-anchor=\"end\"");
  }
  for (const double t : timeTicks.values) {
    svg.Line(x(t), top, x(t), bottom, kGridStyle);
    if (timeLabels) {
      svg.Text(x(t), bottom + kTickLabelBelow, TickLabel(t, timeTicks), "text-anchor=\"middle\"");
    }
  }
  svg.Rect(kTimeLeft, top, kRight - kTimeLeft, bottom - top, kFrameStyle);
  const double middle = (top + bottom) / 2.0;
  svg.Text(20.0, middle, panel.axis, Rotated(20.0, middle));
  for (const Level& level : panel.levels) {
    svg.Line(kTimeLeft, y(level.value), kRight, y(level.value), kLevelStyle);
  }
  for (const Series& series : panel.series) {
    svg.Polyline(Points(series, x, y, end), series.style);
  }
  // The names of the levels stay readable above the signals.
  for (const Level& level : panel.levels) {
    const double width = kLevelCharacterWidth * static_cast<double>(level.name.size()) + 6.0;
    // The box ends 2 px above the level's line, so the line itself stays uncovered, and leaves
    // about 3 px on either side of the name.
    svg.Rect(kRight - 2.0 - width, y(level.value) - 13.0, width, 11.0,
             "fill=\"white\" fill-opacity=\"0.85\"");
    svg.Text(kRight - 5.0, y(level.value) - 4.0, level.name,
             "text-anchor=\"end\" fill=\"#7a3e9d\" font-size=\"11\"");
  }
  Legend(svg, top - kLegendAbove, panel.series);
}

}  // namespace

std::string Draw(const TimeChart& chart) {
  double height = 0.0;
  for (const Panel& panel : chart.panels) {
    height += panel.height + kPanelGap;
  }
  const double headingHeight = 42.0 + kSubtitleStep * static_cast<double>(chart.subtitles.size());
  const double firstTop = headingHeight + kLegendAbove + 10.0;
  // The sum counts a gap after each panel, and the one after the last is taken off again. Two
  // subtitles and panels of 260 and 200 px give 96 + 540 - 40 + 36 + 14 = 646.
  const double total = firstTop + height - kPanelGap + kAxisNameBelow + kBottomMargin;
  Svg svg(kWidth, std::round(total));
  Heading(svg, kTimeLeft, chart.title, chart.subtitles);
  const Ticks timeTicks = NiceTicks(0.0, chart.duration, 10);
  const Scale x{timeTicks.low, timeTicks.high, kTimeLeft, kRight};
  double top = firstTop;
  for (std::size_t i = 0; i < chart.panels.size(); ++i) {
    const bool last = i + 1 == chart.panels.size();
    // The panels share one time scale, so only the last carries tick labels. The end of the axis,
    // which may differ from the duration, limits how far a held last value is drawn.
    DrawPanel(svg, chart.panels[i], top, x, timeTicks, last, timeTicks.high);
    top += chart.panels[i].height + kPanelGap;
  }
  const double bottom = top - kPanelGap;
  svg.Text((kTimeLeft + kRight) / 2.0, bottom + kAxisNameBelow, "time / s",
           "text-anchor=\"middle\"");
  return svg.Document();
}

std::string Draw(const PulseChart& chart) {
  // The first row sets the time axis for all rows, so the rows should have equal length.
  const std::size_t calls = chart.rows.empty() ? 0 : chart.rows.front().on.size();
  const double duration = static_cast<double>(calls) * chart.cycle;
  const double headingHeight = 42.0 + kSubtitleStep * static_cast<double>(chart.subtitles.size());
  const double top = headingHeight + 8.0;
  const double bottom = top + kRowHeight * static_cast<double>(chart.rows.size());
  Svg svg(kWidth, std::round(bottom + kAxisNameBelow + kBottomMargin));
  Heading(svg, kTimeLeft, chart.title, chart.subtitles);
  const Ticks timeTicks = NiceTicks(0.0, duration, 10);
  const Scale x{timeTicks.low, timeTicks.high, kPulseLeft, kRight};
  for (const double t : timeTicks.values) {
    svg.Line(x(t), top, x(t), bottom, kGridStyle);
    svg.Text(x(t), bottom + kTickLabelBelow, TickLabel(t, timeTicks), "text-anchor=\"middle\"");
  }
  if (chart.period > 0.0) {
    // Period starts on whole calls: the index of the call, not a product, avoids drift.
    const auto periodCalls = static_cast<std::size_t>(std::llround(chart.period / chart.cycle));
    // A period below half a cycle rounds to 0 calls; the check then skips the loop, which would
    // otherwise never advance. With a period of 0.1 s and a cycle of 0.01 s, lines stand at calls
    // 0, 10, 20 and so on, including the end of the last call.
    for (std::size_t call = 0; periodCalls > 0 && call <= calls; call += periodCalls) {
      const double t = static_cast<double>(call) * chart.cycle;
      svg.Line(x(t), top, x(t), bottom, kPeriodStyle);
    }
  }
  svg.Rect(kPulseLeft, top, kRight - kPulseLeft, bottom - top, kFrameStyle);
  for (std::size_t r = 0; r < chart.rows.size(); ++r) {
    const PulseRow& row = chart.rows[r];
    const double rowTop = top + kRowHeight * static_cast<double>(r);
    svg.Text(kPulseLeft - 8.0, rowTop + 19.0, row.name, "text-anchor=\"end\"");
    std::vector<Point> points;
    bool level = false;
    // One pass beyond the last call reads as off, which closes a pulse still on at the end. For
    // off, on, on, off the edges lie at calls 1 and 3.
    for (std::size_t call = 0; call <= row.on.size(); ++call) {
      const bool next = call < row.on.size() && row.on[call];
      const double t = x(static_cast<double>(call) * chart.cycle);
      // Two points at the same time draw the vertical edge. Call 0 adds them even without a
      // change, to give the line its start.
      if (call == 0 || next != level) {
        points.push_back({t, rowTop + (level ? kPulseHigh : kPulseLow)});
        points.push_back({t, rowTop + (next ? kPulseHigh : kPulseLow)});
      }
      // Only a rising edge starts a fill, so each pulse gets one rectangle, up to the call after
      // its last on value.
      if (next && !level) {
        std::size_t end = call;
        while (end < row.on.size() && row.on[end]) {
          ++end;
        }
        const double to = x(static_cast<double>(end) * chart.cycle);
        svg.Rect(t, rowTop + kPulseHigh, to - t, kPulseLow - kPulseHigh, kPulseFill);
      }
      level = next;
    }
    points.push_back({x(duration), rowTop + (level ? kPulseHigh : kPulseLow)});
    svg.Polyline(points, kPulseStyle);
  }
  svg.Text((kPulseLeft + kRight) / 2.0, bottom + kAxisNameBelow, "time / s",
           "text-anchor=\"middle\"");
  return svg.Document();
}

}  // namespace korvan::docs
