/*
 * Runs the PWM schedule block for a few periods, records its outputs call by call, and draws the
 * record as an SVG diagram. RunPwm gives the block the setup's own arrays and samples it in a
 * simulated task until enough periods have passed. The patterns and the power list grow together,
 * one entry per recorded call, and the drawing relies on their equal length. WritePwmDiagram then
 * fixes the layout in two stages, because the rows start below subtitles whose number is known
 * only after wrapping, and draws the parts from that shared layout.
 */
#include "tools/sim/pwm.hpp"

#include <algorithm>
#include <chrono>

#include "tools/sim/block.hpp"
#include "tools/sim/status_text.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {

namespace {

// The schedule's parameters from the setup; its arrays are the setup's own.
void Configure(Block<KorvanPWMScheduleInstance>& schedule, const PwmSetup& setup) {
  schedule->Period = static_cast<REAL>(setup.period);
  schedule->MinPulseWidth = static_cast<REAL>(setup.minPulse);
  schedule->MinPauseWidth = static_cast<REAL>(setup.minPause);
  schedule->Mode = setup.mode;
  schedule->NumberOfChannels = static_cast<UINT>(setup.demands.size());
  // The block receives an address, not a copy. The setup's vectors must therefore stay alive and
  // keep their size while the schedule is being called.
  schedule->DutyCycleAddress = reinterpret_cast<ADDRESS>(setup.demands.data());
  schedule->PowerAddress =
      setup.powers.empty() ? 0U : reinterpret_cast<ADDRESS>(setup.powers.data());
  // A missing limit gives 0 here, and the next line switches the limitation off so that the 0 has
  // no effect. A limit given as 0 does switch it on.
  schedule->MaxPower = static_cast<REAL>(setup.maxPower.value_or(0.0));
  schedule->EnablePowerLimitation = setup.maxPower ? 1 : 0;
  schedule->Enable = 1;
}

// The first call: the block must take its parameters and start; a warning becomes a note.
void RequireStarted(const Block<KorvanPWMScheduleInstance>& schedule, PwmResult& result) {
  // The order matters: refused parameters are reported first with their own message, so an
  // inactive block after this line is one that raised no error.
  schedule.RequireAccepted("the schedule's parameters");
  if (!schedule->Active) {
    // Idle without an error: the enable stage did not complete (no cycle time).
    throw RunError(std::string(schedule.Name()) + " did not start: " + DescribeStatus(*schedule));
  }
  if (schedule->StatusCode != 0) {
    result.notes.push_back(std::string(schedule.Name()) + ": " + DescribeStatus(*schedule));
  }
}

// The pulse outputs of a call, read between calls as the application reads them: a letter per
// channel, and the power of the channels that are on.
void RecordOutputs(const KorvanPWMScheduleInstance& schedule, const PwmSetup& setup,
                   PwmResult& result) {
  // The array belongs to the block and shows the state after the latest call, so it has to be read
  // before the next one.
  const auto* outputs = reinterpret_cast<const BOOL*>(schedule.PulseOutAddress);
  double power = 0.0;
  for (std::size_t channel = 0; channel < setup.demands.size(); ++channel) {
    result.patterns[channel] += outputs[channel] ? 'H' : 'L';
    // With powers of 100, 200 and 50 and the pattern H, L, H the sum is 150. Without powers it
    // stays 0.
    if (outputs[channel] && !setup.powers.empty()) {
      power += setup.powers[channel];
    }
  }
  // Stored even when no powers are given, because the length of this list serves as the count of
  // recorded calls.
  result.powerInUse.push_back(power);
}

// What the block reports at the end: the duty cycles in force and the powers.
void RecordTotals(const KorvanPWMScheduleInstance& schedule, std::size_t channels,
                  PwmResult& result) {
  const auto* inForce = reinterpret_cast<const REAL*>(schedule.DutyCycleOutAddress);
  // Copied, since the result outlives the block that RunPwm creates.
  result.dutyCycles.assign(inForce, inForce + channels);
  result.requiredPower = schedule.RequiredPower;
  result.totalPower = schedule.TotalPower;
  result.powerLimited = schedule.PowerLimited != 0;
  result.limitationActive = schedule.PowerLimitationActive != 0;
}

}  // namespace

// The setup is used by address during the run, and the result is filled from inside the task.
// Errors at the first call leave as exceptions, so a returned result comes from a block that
// started.
PwmResult RunPwm(const Module& module, const PwmSetup& setup, Progress& progress) {
  PwmResult result;
  Block<KorvanPWMScheduleInstance> schedule(module);
  Configure(schedule, setup);
  result.patterns.assign(setup.demands.size(), std::string());

  Runtime runtime(progress);
  bool first = true;
  REAL lastTimer = 0.0F;
  std::size_t periods = 1;
  // The lambda captures by reference and is called from Run below, while all these locals are
  // still alive.
  runtime.AddTask("schedule", setup.cycle, [&] {
    schedule.Call();
    // A new period shows as a timer that did not grow. With timer values 0, 10, 20, 30, 0 the
    // fifth call starts the second period. Equality counts too: if a period is a single call long,
    // the timer reads the same each time. The first call has no earlier value to compare with.
    if (first) {
      RequireStarted(schedule, result);
    } else if (schedule->PeriodTimer <= lastTimer) {
      // The timer went back to the start: the next period has begun.
      if (periods == 1) {
        // This call is not recorded yet, so the list holds just the calls of the first period: 4
        // in the series 0, 10, 20, 30, 0.
        result.callsPerPeriod = result.powerInUse.size();
      }
      // The call that opens the period after the last one shown ends the run and returns
      // unrecorded, so the record holds whole periods and the averages in the diagram are not
      // skewed by a stray call.
      if (++periods > kPeriodsShown) {
        runtime.Stop();
        return;
      }
    }
    first = false;
    lastTimer = schedule->PeriodTimer;
    RecordOutputs(*schedule, setup, result);
  });
  // One period more than is shown, so that the task normally ends the run itself. The cycle is in
  // microseconds, which makes the addition in the call to Run two task cycles of slack.
  const double length = setup.period * static_cast<double>(kPeriodsShown + 1);
  progress.Begin("PWM schedule", length);
  runtime.Run(length + setup.cycle * 2e-6);
  // If no second period began, the whole record counts as one. The drawing loops advance by this
  // number and would not end with a step of 0.
  if (result.callsPerPeriod == 0) {
    result.callsPerPeriod = result.powerInUse.size();
  }
  // Read after the run, so these are the values the block's final call left. In a run ended by the
  // task, that is the call that was not recorded.
  RecordTotals(*schedule, setup.demands.size(), result);
  return result;
}

namespace {

constexpr double kWidth = 860.0;
// The plot lies between kLeft and kRight; the space to the left holds the channel labels, which
// start at x = 20.
constexpr double kLeft = 190.0;
constexpr double kRight = 840.0;
constexpr double kTop = 64.0;  // with one line below the title
constexpr double kSubtitleLine = 15.0;
// A number of characters, not a width: the subtitles are wrapped by counting.
constexpr std::size_t kSubtitleColumns = 124;
constexpr double kRowHeight = 26.0;
// The wave of a channel fills its row but for this margin above and below.
constexpr double kRowMargin = 5.0;
constexpr double kPowerHeight = 120.0;
// Channels drawn one by one; the others share a row that counts how many of them are on.
constexpr std::size_t kChannelsDrawn = 24;

// The styles are named because the legend draws its samples with the same strings as the curves.
constexpr const char* kWaveStyle = "stroke=\"#1f5fa8\" stroke-width=\"1.5\"";
constexpr const char* kPowerStyle = "stroke=\"#d0601a\" stroke-width=\"1.5\"";
constexpr const char* kAverageStyle =
    "stroke=\"#2e8b57\" stroke-width=\"1.5\" stroke-dasharray=\"6,3\"";
constexpr const char* kLimitStyle = "stroke=\"#c02020\" stroke-dasharray=\"5,3\"";

// Where the diagram's parts lie: the channel rows, the power panel below them, and the time
// axis across both.
struct DiagramLayout {
  // LayOut fills the counts and times; the vertical positions stay 0 until PlaceRows has run, so
  // no drawing function may be called before it.
  std::size_t channels = 0;
  std::size_t calls = 0;
  std::size_t drawn = 0;    // channels drawn in a row of their own
  bool summarised = false;  // the others share one row
  bool showPower = false;
  double top = 0.0;
  double rowsBottom = 0.0;
  double powerTop = 0.0;
  double height = 0.0;
  double cycleMs = 0.0;
  double endMs = 0.0;

  // Requires endMs above 0, so at least one recorded call. With 20 calls of 10 ms, 50 ms lies at
  // 190 + 50 / 200 * 650 = 352.5.
  double X(double ms) const { return kLeft + ms / endMs * (kRight - kLeft); }
  // The left edge of a call; its right edge is the left edge of the next. Passing the number of
  // calls gives kRight.
  double CallX(std::size_t call) const { return X(cycleMs * static_cast<double>(call)); }
  double AxisBottom() const { return showPower ? powerTop + kPowerHeight : rowsBottom; }
};

// Uses the channel counts of the layout but none of its positions, so it can run between LayOut
// and PlaceRows.
std::vector<std::string> Subtitles(const PwmSetup& setup, const PwmResult& result,
                                   const DiagramLayout& layout) {
  std::vector<std::string> subtitles = {"power limitation off"};
  // Reading maxPower here relies on Configure, which enables the limitation just when the setup
  // has a limit.
  if (result.limitationActive) {
    subtitles = {"RequiredPower " + FormatNumber(result.requiredPower) + ", TotalPower " +
                     FormatNumber(result.totalPower) + ", MaxPower " +
                     FormatNumber(*setup.maxPower) +
                     (result.powerLimited ? ": duty cycles scaled down" : ""),
                 "MaxPower limits the average power over the period, not the power at each "
                 "instant"};
  }
  if (layout.summarised) {
    subtitles.push_back("channels " + std::to_string(layout.drawn) + " ... " +
                        std::to_string(layout.channels - 1) +
                        " share one row: its height is the share of them that is on");
  }
  subtitles.push_back(
      "each channel: the pulse it gives, in whole task cycles of the period, and its demand");
  // PlaceRows must be given the number of lines after this wrapping, or the first row would run
  // into the text.
  return WrapLines(subtitles, kSubtitleColumns);
}

// Everything but the vertical placement, which follows the subtitles (PlaceRows).
DiagramLayout LayOut(const PwmSetup& setup, const PwmResult& result) {
  DiagramLayout layout;
  layout.channels = result.patterns.size();
  layout.calls = result.powerInUse.size();
  layout.drawn = std::min(layout.channels, kChannelsDrawn);
  layout.summarised = layout.channels > layout.drawn;
  // The panel depends on powers being given, not on a limit being set.
  layout.showPower = !setup.powers.empty();
  layout.cycleMs = setup.cycle * 1e-3;
  layout.endMs = layout.cycleMs * static_cast<double>(layout.calls);
  return layout;
}

// Needs at least one subtitle, as the subtraction is unsigned. With 3 lines and 4 channels, top is
// 64 + 30 = 94 and the rows end at 94 + 104 = 198. With power the panel starts at 228 and the
// height is 228 + 120 + 24 + 60 = 432; without it the height is 258.
void PlaceRows(DiagramLayout& layout, std::size_t subtitles) {
  const std::size_t rows = layout.drawn + (layout.summarised ? 1 : 0);
  layout.top = kTop + kSubtitleLine * static_cast<double>(subtitles - 1);
  layout.rowsBottom = layout.top + kRowHeight * static_cast<double>(rows);
  layout.powerTop = layout.rowsBottom + 30.0;
  layout.height =
      (layout.showPower ? layout.powerTop + kPowerHeight + 24.0 : layout.rowsBottom) + 60.0;
}

void DrawTitles(Svg& svg, const PwmSetup& setup, const DiagramLayout& layout,
                const std::vector<std::string>& subtitles) {
  const std::string title = "PWM schedule: " + std::to_string(layout.channels) +
                            " channels, period " + FormatSeconds(setup.period) + " s, cycle " +
                            FormatSeconds(setup.cycle * 1e-6) + " s, " +
                            std::to_string(kPeriodsShown) + " periods";
  svg.Title(title);
  svg.Text(20.0, 24.0, title, "font-size=\"15\" font-weight=\"bold\"");
  for (std::size_t line = 0; line < subtitles.size(); ++line) {
    // The line spacing is the one PlaceRows reserves for each extra subtitle; the two must use the
    // same constant.
    svg.Text(20.0, 42.0 + kSubtitleLine * static_cast<double>(line), subtitles[line],
             "fill=\"#555555\"");
  }
}

// A line at every period start, and the time axis below everything.
void DrawTimeAxis(Svg& svg, const PwmResult& result, const DiagramLayout& layout) {
  const Ticks timeTicks = NiceTicks(0.0, layout.endMs, 10);
  const double axisBottom = layout.AxisBottom();
  // The end is included, so 20 calls with 10 per period give lines at 0, 10 and 20, the last on
  // the right edge.
  for (std::size_t call = 0; call <= layout.calls; call += result.callsPerPeriod) {
    svg.Line(layout.CallX(call), layout.top, layout.CallX(call), axisBottom, "stroke=\"#bbbbbb\"");
  }
  for (const double ms : timeTicks.values) {
    // Drops ticks past the end of the record; the small margin keeps one that lies on the end but
    // was rounded slightly above it.
    if (ms <= layout.endMs + 1e-9) {
      svg.Text(layout.X(ms), axisBottom + 16.0, TickLabel(ms, timeTicks), "text-anchor=\"middle\"");
    }
  }
  svg.Text((kLeft + kRight) / 2.0, axisBottom + 38.0, "time / ms", "text-anchor=\"middle\"");
}

// "ch 0: 30 % (25 %)": the share of the calls in which the channel is on, which is what it gives
// (the block places its pulses in whole cycles), and beside it the demand.
std::string ChannelLabel(const PwmSetup& setup, const PwmResult& result, std::size_t channel) {
  const std::string& pattern = result.patterns[channel];
  const auto on = static_cast<double>(std::count(pattern.begin(), pattern.end(), 'H'));
  // With 6 of 20 calls on, the pulse is 30 %. The demand is printed unscaled, so it has to be in
  // percent already.
  const double pulse = pattern.empty() ? 0.0 : 100.0 * on / static_cast<double>(pattern.size());
  return "ch " + std::to_string(channel) + ": " + FormatNumber(pulse, 4) + " % (" +
         FormatNumber(setup.demands[channel], 4) + " %)";
}

// A row per drawn channel with its pulses; the other channels in one row: how many of them are
// on, call by call.
void DrawChannels(Svg& svg, const PwmSetup& setup, const PwmResult& result,
                  const DiagramLayout& layout) {
  for (std::size_t channel = 0; channel < layout.drawn; ++channel) {
    const double row = layout.top + kRowHeight * static_cast<double>(channel);
    // The y axis of an SVG points down, so the high level has the smaller coordinate. The wave is
    // 26 - 2 * 5 = 16 tall.
    const double high = row + kRowMargin;
    const double low = row + kRowHeight - kRowMargin;
    svg.Line(kLeft, row + kRowHeight, kRight, row + kRowHeight, "stroke=\"#dddddd\"");
    svg.Text(20.0, low, ChannelLabel(setup, result, channel));
    std::vector<Point> wave;
    for (std::size_t call = 0; call < layout.calls; ++call) {
      const bool on = result.patterns[channel][call] == 'H';
      if (on) {
        svg.Rect(layout.CallX(call), high, layout.CallX(call + 1) - layout.CallX(call), low - high,
                 "fill=\"#d4e3f5\"");
      }
      // Two points per call, at its left and right edge, keep the level flat within a call and
      // make the edges vertical. One point per call would draw slopes.
      wave.push_back({layout.CallX(call), on ? high : low});
      wave.push_back({layout.CallX(call + 1), on ? high : low});
    }
    svg.Polyline(wave, kWaveStyle);
  }
  if (!layout.summarised) {
    return;
  }
  const double row = layout.top + kRowHeight * static_cast<double>(layout.drawn);
  const double high = row + kRowMargin;
  const double low = row + kRowHeight - kRowMargin;
  // At least 1, because this part is reached just when there are more channels than rows; the
  // division below depends on it.
  const std::size_t others = layout.channels - layout.drawn;
  svg.Text(20.0, low,
           "ch " + std::to_string(layout.drawn) + " ... " + std::to_string(layout.channels - 1));
  std::vector<Point> count;
  for (std::size_t call = 0; call < layout.calls; ++call) {
    std::size_t on = 0;
    for (std::size_t channel = layout.drawn; channel < layout.channels; ++channel) {
      on += result.patterns[channel][call] == 'H' ? 1 : 0;
    }
    // With 2 of 8 channels on, the line lies a quarter of the 16 units above the low level, so 4
    // above it.
    const double y = low - (low - high) * static_cast<double>(on) / static_cast<double>(others);
    count.push_back({layout.CallX(call), y});
    count.push_back({layout.CallX(call + 1), y});
  }
  svg.Polyline(count, kWaveStyle);
}

// The power in use call by call, its average over each period and MaxPower, with a legend.
void DrawPower(Svg& svg, const PwmSetup& setup, const PwmResult& result,
               const DiagramLayout& layout) {
  const double powerTop = layout.powerTop;
  // Requires at least one recorded call, as the iterator of an empty range must not be
  // dereferenced.
  double highest = *std::max_element(result.powerInUse.begin(), result.powerInUse.end());
  // The limit takes part in the scale so that its line stays inside the panel even when the power
  // remains far below it.
  if (setup.maxPower) {
    highest = std::max(highest, *setup.maxPower);
  }
  // If nothing draws power, an axis up to 1 takes the place of an empty range, for which the
  // scaling would have to divide by 0.
  const Ticks ticks = NiceTicks(0.0, highest > 0.0 ? highest : 1.0, 3);
  const auto y = [&](double power) {
    return powerTop + kPowerHeight - power / ticks.high * kPowerHeight;
  };
  for (const double value : ticks.values) {
    svg.Line(kLeft, y(value), kRight, y(value), "stroke=\"#e4e4e4\"");
    svg.Text(kLeft - 6.0, y(value) + 4.0, TickLabel(value, ticks), "text-anchor=\"end\"");
  }
  svg.Rect(kLeft, powerTop, kRight - kLeft, kPowerHeight, "fill=\"none\" stroke=\"#888888\"");
  svg.Text(20.0, powerTop + kPowerHeight / 2.0, "power (units");
  svg.Text(20.0, powerTop + kPowerHeight / 2.0 + 14.0, "of Power)");
  std::vector<Point> line;
  std::vector<Point> average;
  for (std::size_t call = 0; call < layout.calls; ++call) {
    line.push_back({layout.CallX(call), y(result.powerInUse[call])});
    line.push_back({layout.CallX(call + 1), y(result.powerInUse[call])});
  }
  // One average per period, drawn as a flat piece from its first call to its end. The last stretch
  // is cut at the end of the record and divided by its own number of calls. Ten calls, 4 with
  // power 100 and 6 with 0, give 40.
  for (std::size_t first = 0; first < layout.calls; first += result.callsPerPeriod) {
    const std::size_t last = std::min(layout.calls, first + result.callsPerPeriod);
    double sum = 0.0;
    for (std::size_t call = first; call < last; ++call) sum += result.powerInUse[call];
    const double mean = sum / static_cast<double>(last - first);
    average.push_back({layout.CallX(first), y(mean)});
    average.push_back({layout.CallX(last), y(mean)});
  }
  // SVG paints in document order, so the average lies over the power curve, and the limit over
  // both.
  svg.Polyline(line, kPowerStyle);
  svg.Polyline(average, kAverageStyle);
  // A limit of 0 gets neither a line nor a legend entry.
  const bool limited = setup.maxPower && *setup.maxPower > 0.0;
  if (limited) {
    svg.Line(kLeft, y(*setup.maxPower), kRight, y(*setup.maxPower), kLimitStyle);
  }
  // Below the tick labels and the axis title, which DrawTimeAxis puts 16 and 38 units under the
  // panel. The extra height PlaceRows adds for the panel makes room for it.
  const double legend = powerTop + kPowerHeight + 54.0;
  double at = kLeft;
  for (const auto& [label, style] :
       {std::pair{"power in use", kPowerStyle}, std::pair{"average over the period", kAverageStyle},
        std::pair{"MaxPower (limit of the average)", kLimitStyle}}) {
    // The entry is recognised by the start of its label, so rewording the label means changing
    // this test as well.
    if (std::string_view(label).starts_with("MaxPower") && !limited) {
      continue;
    }
    svg.Line(at, legend, at + 24.0, legend, style);
    svg.Text(at + 30.0, legend + 4.0, label);
    // The text width is estimated at 7 units per character: "power in use" has 12, so the next
    // entry starts 40 + 84 = 124 further right, at 314.
    at += 40.0 + 7.0 * static_cast<double>(std::string_view(label).size());
  }
}

}  // namespace

// Expects the result of a run with this same setup, since demands and powers are matched to the
// patterns by channel index.
void WritePwmDiagram(const std::filesystem::path& path, const PwmSetup& setup,
                     const PwmResult& result) {
  const auto start = std::chrono::steady_clock::now();
  DiagramLayout layout = LayOut(setup, result);
  const std::vector<std::string> subtitles = Subtitles(setup, result, layout);
  // Has to come before the Svg is created, which needs the final height.
  PlaceRows(layout, subtitles.size());
  Svg svg(kWidth, layout.height);
  DrawTitles(svg, setup, layout, subtitles);
  DrawTimeAxis(svg, result, layout);
  DrawChannels(svg, setup, result, layout);
  if (layout.showPower) {
    DrawPower(svg, setup, result, layout);
  }
  SaveFile(path, svg.Document());
  // Counts drawing and saving together as output time. If saving throws, nothing is added.
  TheEffort().outputSeconds += SecondsSince(start);
}

}  // namespace korvan::sim
