// The pictures of the pulse blocks: the pulse trains of PWM and PFM at a few settings, and the
// PWM schedule's timing diagram as korvan-sim pwm draws it.
#include <string>
#include <utility>
#include <vector>

#include "korvan.h"
#include "tools/docs/chart.hpp"
#include "tools/docs/picture_runs.hpp"
#include "tools/sim/simulator.hpp"

namespace korvan::docs {
namespace {

namespace fs = std::filesystem;
using sim::Block;
using sim::FormatNumber;
using sim::Module;

// The pulse train of a pulse block set up by the caller, enabled here, over `duration` s.
template <class Record>
PulseRow Pulses(Block<Record>& block, std::string name, double cycle, double duration) {
  // The caller has already written the parameters, so the first call sees them together with
  // Enable. Setting Enable earlier would not matter, as the block runs only in the task below.
  block->Enable = 1;
  PulseRow pulses{std::move(name), {}};
  RunTask(cycle, duration, [&](double) {
    block.Call();
    // Checked after every call, so a refused parameter ends the program instead of leaving a flat
    // row in the picture.
    block.RequireAccepted("the parameters of the picture");
    pulses.on.push_back(block->PulseOut != 0);
  });
  return pulses;
}

// One row of the PWM picture: dutyCycle is in percent, minPulse in seconds.
struct PwmRow {
  std::string name;
  double dutyCycle;
  DINT mode;
  double minPulse;
};

void DrawPWM(const Module& module, const fs::path& folder) {
  // The run spans 0.5 / 0.1 = 5 periods of 0.1 / 0.01 = 10 cycles each. At 25 % the planned
  // on-time is 25 ms, or 2.5 cycles, which is why pulses of 3 and 2 cycles appear. At 5 % it is 5
  // ms, well under the 20 ms minimum pulse of that row.
  constexpr double kCycle = 0.01, kPeriod = 0.1, kDuration = 0.5;
  const PwmRow rows[] = {
      {"DutyCycle 10 %", 10.0, 0, 0.0},
      {"25 %", 25.0, 0, 0.0},
      {"25 %, Mode 1 (centred)", 25.0, 1, 0.0},
      {"45 %", 45.0, 0, 0.0},
      {"80 %", 80.0, 0, 0.0},
      {"5 %, MinPulseWidth 0.02 s", 5.0, 0, 0.02},
  };
  PulseChart chart;
  chart.title = "KorvanPWM: pulse trains at a few duty cycles";
  chart.subtitles = {
      "Period 0.1 s (dotted lines), task cycle 10 ms, Mode 0 (pulse at the period "
      "start) unless named",
      "every pulse lasts whole cycles; the rest of the planned on-time is carried "
      "into the next period (25 %: 3 and 2 cycles)"};
  chart.cycle = kCycle;
  chart.period = kPeriod;
  for (const PwmRow& row : rows) {
    // Each row gets a new block, so on-time carried over in one row cannot leak into the next.
    Block<KorvanPWMInstance> block(module);
    block->Period = static_cast<REAL>(kPeriod);
    block->MinPulseWidth = static_cast<REAL>(row.minPulse);
    block->Mode = row.mode;
    block->DutyCycle = static_cast<REAL>(row.dutyCycle);
    chart.rows.push_back(Pulses(block, row.name, kCycle, kDuration));
  }
  Save(folder, "pwm.svg", Draw(chart));
}

void DrawPFM(const Module& module, const fs::path& folder) {
  constexpr double kCycle = 0.01, kDuration = 2.0;
  PulseChart chart;
  chart.title = "KorvanPFM: pulse trains at a few demands";
  chart.subtitles = {
      "PulseWidth 0.05 s, MinPauseWidth 0.05 s (at most 10 pulses per s), task "
      "cycle 10 ms",
      "the rate is proportional to the demand; 100 % holds the output on"};
  chart.cycle = kCycle;
  // The demand is written once and held for the whole run. A pulse and its shortest pause take
  // 0.05 + 0.05 = 0.1 s, which gives the 10 pulses per s of the subtitle. The last two rows set 99
  // % beside 100 %, where the output stays on.
  for (const double demand : {10.0, 25.0, 50.0, 75.0, 99.0, 100.0}) {
    Block<KorvanPFMInstance> block(module);
    block->PulseWidth = 0.05F;
    block->MinPauseWidth = 0.05F;
    block->In = static_cast<REAL>(demand);
    chart.rows.push_back(Pulses(block, "In " + FormatNumber(demand) + " %", kCycle, kDuration));
  }
  Save(folder, "pfm.svg", Draw(chart));
}

void DrawPWMSchedule(const Module& module, const fs::path& folder) {
  sim::PwmSetup setup;
  setup.demands = {70.0F, 50.0F, 40.0F, 30.0F, 60.0F, 20.0F};
  // The power list takes its length from the demands, so the two stay paired when a demand is
  // added. With 1000 each, two loads make 2000 and three make 3000, so the limit of 2400 falls
  // between them.
  setup.powers = std::vector<REAL>(setup.demands.size(), 1000.0F);
  setup.maxPower = 2400.0;
  setup.period = 0.1;
  setup.cycle = 1000;
  sim::Progress progress(Quiet());
  const sim::PwmResult result = sim::RunPwm(module, setup, progress);
  // The diagram needs the setup as well as the result, and this call writes the file itself
  // instead of going through Save.
  sim::WritePwmDiagram(folder / "pwmschedule.svg", setup, result);
}

}  // namespace

void DrawPulsePictures(const Module& module, const fs::path& folder) {
  DrawPWM(module, folder);
  DrawPFM(module, folder);
  DrawPWMSchedule(module, folder);
}

}  // namespace korvan::docs
