#include "tools/sim/pwm.hpp"

#include <algorithm>
#include <chrono>

#include "tools/sim/block.hpp"
#include "tools/sim/status_text.hpp"
#include "tools/sim/svg.hpp"
#include "tools/sim/values.hpp"

namespace korvan::sim {

PwmResult RunPwm(const Module& module, const PwmSetup& setup, Progress& progress) {
  PwmResult result;
  const std::size_t channels = setup.demands.size();
  Block<KorvanPWMScheduleInstance> schedule(module);
  schedule->Period = static_cast<REAL>(setup.period);
  schedule->MinPulseWidth = static_cast<REAL>(setup.minPulse);
  schedule->MinPauseWidth = static_cast<REAL>(setup.minPause);
  schedule->Mode = setup.mode;
  schedule->NumberOfChannels = static_cast<UINT>(channels);
  schedule->DutyCycleAddress = reinterpret_cast<ADDRESS>(setup.demands.data());
  schedule->PowerAddress =
      setup.powers.empty() ? 0U : reinterpret_cast<ADDRESS>(setup.powers.data());
  schedule->MaxPower = static_cast<REAL>(setup.maxPower.value_or(0.0));
  schedule->EnablePowerLimitation = setup.maxPower ? 1 : 0;
  schedule->Enable = 1;
  result.patterns.assign(channels, std::string());

  Runtime runtime(progress);
  bool first = true;
  REAL lastTimer = 0.0F;
  runtime.AddTask("schedule", setup.cycle, [&] {
    schedule.Call();
    if (first) {
      schedule.RequireAccepted("the schedule's parameters");
      if (!schedule->Active) {
        // Idle without an error: the enable stage did not complete (no cycle time).
        throw RunError(std::string(schedule.Name()) +
                       " did not start: " + DescribeStatus(schedule->StatusCode));
      }
      if (schedule->StatusCode != 0) {
        result.notes.push_back(std::string(schedule.Name()) + ": " +
                               DescribeStatus(schedule->StatusCode));
      }
    } else if (schedule->PeriodTimer <= lastTimer) {
      // The timer went back to the start: the next period has begun.
      runtime.Stop();
      return;
    }
    first = false;
    lastTimer = schedule->PeriodTimer;
    // The block's arrays are read between its calls, as the application does.
    const auto* outputs = reinterpret_cast<const BOOL*>(schedule->PulseOutAddress);
    double power = 0.0;
    for (std::size_t channel = 0; channel < channels; ++channel) {
      result.patterns[channel] += outputs[channel] ? 'H' : 'L';
      if (outputs[channel] && !setup.powers.empty()) {
        power += setup.powers[channel];
      }
    }
    result.powerInUse.push_back(power);
  });
  progress.Begin("PWM schedule", setup.period * 2.0);
  runtime.Run(setup.period * 2.0 + setup.cycle * 2e-6);

  const auto* inForce = reinterpret_cast<const REAL*>(schedule->DutyCycleOutAddress);
  result.dutyCycles.assign(inForce, inForce + channels);
  result.requiredPower = schedule->RequiredPower;
  result.totalPower = schedule->TotalPower;
  result.powerLimited = schedule->PowerLimited != 0;
  result.limitationActive = schedule->PowerLimitationActive != 0;
  return result;
}

namespace {

constexpr double kWidth = 860.0;
constexpr double kLeft = 150.0;
constexpr double kRight = 840.0;
constexpr double kTop = 64.0;
constexpr double kRowHeight = 26.0;
// The wave of a channel fills its row but for this margin above and below.
constexpr double kRowMargin = 5.0;
constexpr double kPowerHeight = 120.0;

}  // namespace

void WritePwmDiagram(const std::filesystem::path& path, const PwmSetup& setup,
                     const PwmResult& result) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t channels = result.patterns.size();
  const std::size_t calls = channels > 0 ? result.patterns[0].size() : 0;
  const bool showPower = !setup.powers.empty();
  const double rowsBottom = kTop + kRowHeight * static_cast<double>(channels);
  const double powerTop = rowsBottom + 30.0;
  const double height = (showPower ? powerTop + kPowerHeight : rowsBottom) + 60.0;
  const double cycleMs = setup.cycle * 1e-3;
  const double endMs = cycleMs * static_cast<double>(calls);
  const auto x = [&](double ms) { return kLeft + ms / endMs * (kRight - kLeft); };

  Svg svg(kWidth, height);
  const std::string title = "PWM schedule: " + std::to_string(channels) + " channels, period " +
                            FormatSeconds(setup.period) + " s, cycle " +
                            FormatSeconds(setup.cycle * 1e-6) + " s";
  svg.Title(title);
  svg.Text(20.0, 24.0, title, "font-size=\"15\" font-weight=\"bold\"");
  std::string powers = "power limitation off";
  if (result.limitationActive) {
    powers = "RequiredPower " + FormatNumber(result.requiredPower) + ", TotalPower " +
             FormatNumber(result.totalPower) + ", MaxPower " + FormatNumber(*setup.maxPower) +
             (result.powerLimited ? ": duty cycles scaled down" : "");
  }
  svg.Text(20.0, 42.0, powers, "fill=\"#555555\"");

  const Ticks timeTicks = NiceTicks(0.0, endMs, 10);
  const double axisBottom = showPower ? powerTop + kPowerHeight : rowsBottom;
  for (std::size_t call = 0; call <= calls; ++call) {
    const double at = x(cycleMs * static_cast<double>(call));
    svg.Line(at, kTop, at, axisBottom, "stroke=\"#eeeeee\"");
  }
  for (const double ms : timeTicks.values) {
    if (ms <= endMs + 1e-9) {
      svg.Text(x(ms), axisBottom + 16.0, TickLabel(ms, timeTicks), "text-anchor=\"middle\"");
    }
  }
  svg.Text((kLeft + kRight) / 2.0, axisBottom + 38.0, "time in the period / ms",
           "text-anchor=\"middle\"");

  for (std::size_t channel = 0; channel < channels; ++channel) {
    const double top = kTop + kRowHeight * static_cast<double>(channel);
    const double high = top + kRowMargin;
    const double low = top + kRowHeight - kRowMargin;
    svg.Line(kLeft, top + kRowHeight, kRight, top + kRowHeight, "stroke=\"#dddddd\"");
    svg.Text(20.0, low,
             "ch " + std::to_string(channel) + ": " + FormatNumber(result.dutyCycles[channel], 4) +
                 " %");
    std::vector<Point> wave;
    for (std::size_t call = 0; call < calls; ++call) {
      const bool on = result.patterns[channel][call] == 'H';
      const double from = x(cycleMs * static_cast<double>(call));
      const double to = x(cycleMs * static_cast<double>(call + 1));
      if (on) {
        svg.Rect(from, high, to - from, low - high, "fill=\"#d4e3f5\"");
      }
      wave.push_back({from, on ? high : low});
      wave.push_back({to, on ? high : low});
    }
    svg.Polyline(wave, "stroke=\"#1f5fa8\" stroke-width=\"1.5\"");
  }

  if (showPower) {
    double highest = *std::max_element(result.powerInUse.begin(), result.powerInUse.end());
    if (setup.maxPower) {
      highest = std::max(highest, *setup.maxPower);
    }
    const Ticks ticks = NiceTicks(0.0, highest > 0.0 ? highest : 1.0, 3);
    const auto y = [&](double power) {
      return powerTop + kPowerHeight - power / ticks.high * kPowerHeight;
    };
    for (const double value : ticks.values) {
      svg.Line(kLeft, y(value), kRight, y(value), "stroke=\"#e4e4e4\"");
      svg.Text(kLeft - 6.0, y(value) + 4.0, TickLabel(value, ticks), "text-anchor=\"end\"");
    }
    svg.Rect(kLeft, powerTop, kRight - kLeft, kPowerHeight, "fill=\"none\" stroke=\"#888888\"");
    svg.Text(20.0, powerTop + kPowerHeight / 2.0, "power in use");
    std::vector<Point> line;
    for (std::size_t call = 0; call < calls; ++call) {
      line.push_back({x(cycleMs * static_cast<double>(call)), y(result.powerInUse[call])});
      line.push_back({x(cycleMs * static_cast<double>(call + 1)), y(result.powerInUse[call])});
    }
    svg.Polyline(line, "stroke=\"#d0601a\" stroke-width=\"1.5\"");
    if (setup.maxPower && *setup.maxPower > 0.0) {
      svg.Line(kLeft, y(*setup.maxPower), kRight, y(*setup.maxPower),
               "stroke=\"#c02020\" stroke-dasharray=\"5,3\"");
      svg.Text(kRight - 4.0, y(*setup.maxPower) - 4.0, "MaxPower", "text-anchor=\"end\"");
    }
  }
  SaveFile(path, svg.Document());
  TheEffort().outputSeconds += SecondsSince(start);
}

}  // namespace korvan::sim
