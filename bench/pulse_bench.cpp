#include <benchmark/benchmark.h>

#include "bench/bench_support.hpp"
#include "korvan.h"

namespace {

// Steady cyclic calls: enabled, parameters taken, no edge. The inputs move so that every branch
// of the step is taken in turn.

void BM_LevelControllerSteady(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  KorvanLevelControllerInstance inst{};
  inst.OutLevel1 = 100.0F;
  inst.OutLevel2 = 50.0F;
  inst.OutLevel3 = 0.0F;
  inst.Level1On = 80.0F;
  inst.Level1Off = 70.0F;
  inst.Level3Off = 30.0F;
  inst.Level3On = 20.0F;
  inst.Enable = true;
  KorvanLevelController(&inst);
  // Through all three levels and both hysteresis bands.
  constexpr REAL kIn[] = {50.0F, 85.0F, 75.0F, 65.0F, 15.0F, 25.0F, 35.0F, 85.0F, 15.0F, 50.0F};
  std::size_t i = 0;
  for (auto _ : state) {
    inst.In = kIn[i];
    KorvanLevelController(&inst);
    benchmark::DoNotOptimize(inst.Out);
    i = i + 1 == sizeof kIn / sizeof kIn[0] ? 0 : i + 1;
  }
}
BENCHMARK(BM_LevelControllerSteady);
const korvan::bench::TableRow kRow0{
    {"LevelController", "BM_LevelControllerSteady", "", 15.0, "BM_StateSpaceOrder1"}};

// Arg: the mode (0 start, 1 centred). A period of 10 cycles at 45 %, so one call in ten plans a
// period.
void BM_PWMSteady(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  KorvanPWMInstance inst{};
  inst.Mode = static_cast<DINT>(state.range(0));
  inst.Period = 0.1F;
  inst.DutyCycle = 45.0F;
  inst.Enable = true;
  KorvanPWM(&inst);
  for (auto _ : state) {
    KorvanPWM(&inst);
    benchmark::DoNotOptimize(inst.PulseOut);
  }
}
BENCHMARK(BM_PWMSteady)->Arg(0)->Arg(1);
const korvan::bench::TableRow kRow1{
    {"PWM", "BM_PWMSteady/0", "pulse at the period start", 15.0, "BM_StateSpaceOrder1"}};
const korvan::bench::TableRow kRow2{
    {"PWM", "BM_PWMSteady/1", "centred pulse", 15.0, "BM_StateSpaceOrder1"}};

// 50 %: pulses of 5 cycles every 20, so pauses and pulses are both stepped through.
void BM_PFMSteady(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  KorvanPFMInstance inst{};
  inst.PulseWidth = 0.05F;
  inst.MinPauseWidth = 0.05F;
  inst.In = 50.0F;
  inst.Enable = true;
  KorvanPFM(&inst);
  for (auto _ : state) {
    KorvanPFM(&inst);
    benchmark::DoNotOptimize(inst.PulseOut);
  }
}
BENCHMARK(BM_PFMSteady);
const korvan::bench::TableRow kRow3{{"PFM", "BM_PFMSteady", "", 15.0, "BM_StateSpaceOrder1"}};

}  // namespace
