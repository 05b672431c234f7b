#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bench/bench_support.hpp"
#include "korvan.h"

namespace {

constexpr UINT kChannels = 500;

// 500 channels with spread demands and powers, limitation on and scaling down, split mode with
// a minimum pulse and pause: the most work a period start can have.
struct Fixture {
  std::vector<REAL> demands = std::vector<REAL>(kChannels);
  std::vector<REAL> powers = std::vector<REAL>(kChannels);
  KorvanPWMScheduleInstance inst{};

  Fixture() {
    std::mt19937 random(5U);
    std::uniform_real_distribution<float> demand(-5.0F, 105.0F);
    std::uniform_real_distribution<float> power(10.0F, 2000.0F);
    for (UINT i = 0; i < kChannels; ++i) {
      demands[i] = demand(random);
      powers[i] = power(random);
    }
    inst.Period = 1.0F;
    inst.MinPulseWidth = 0.02F;
    inst.MinPauseWidth = 0.02F;
    inst.Mode = 1;
    inst.NumberOfChannels = kChannels;
    inst.DutyCycleAddress = reinterpret_cast<ADDRESS>(demands.data());
    inst.PowerAddress = reinterpret_cast<ADDRESS>(powers.data());
    inst.MaxPower = 100000.0F;
    inst.Enable = true;
    inst.EnablePowerLimitation = true;
    KorvanPWMSchedule(&inst);
  }
  ~Fixture() {
    inst.Enable = false;
    KorvanPWMSchedule(&inst);
  }
};

// An ordinary call: one output decision per channel. The timer is held inside the period so
// that no iteration starts a new one.
void BM_PWMScheduleOrdinaryCall(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  Fixture f;
  for (auto _ : state) {
    f.inst.PeriodTimer = 5000.0F;
    KorvanPWMSchedule(&f.inst);
    benchmark::DoNotOptimize(f.inst.PulseOutAddress);
  }
}
BENCHMARK(BM_PWMScheduleOrdinaryCall);
const korvan::bench::TableRow kRow0{{"PWMSchedule", "BM_PWMScheduleOrdinaryCall",
                                     "500 channels, ordinary call", 2000.0, "BM_StateSpaceOrder1"}};

// A period-start call: duty cycles, power sums and scaling, layout, then the outputs.
void BM_PWMSchedulePeriodStartCall(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  Fixture f;
  for (auto _ : state) {
    f.inst.PeriodTimer = f.inst.PeriodTicks;
    KorvanPWMSchedule(&f.inst);
    benchmark::DoNotOptimize(f.inst.TotalPower);
  }
}
BENCHMARK(BM_PWMSchedulePeriodStartCall);
const korvan::bench::TableRow kRow1{{"PWMSchedule", "BM_PWMSchedulePeriodStartCall",
                                     "500 channels, period start", 20000.0, "BM_StateSpaceOrder1"}};

}  // namespace
