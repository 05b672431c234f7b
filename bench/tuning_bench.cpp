#include <benchmark/benchmark.h>

#include "bench/bench_support.hpp"
#include "korvan.h"

namespace {

// Steady call during a relay run: the process value swings across the band with a period of
// 2000 samples, so the relay switches and the cycles are recorded. A finished run (every four
// periods or so) is started again at once.
void BM_OscillationTuningRun(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  KorvanOscillationTuningInstance inst{};
  inst.SetValue = 50.0F;
  inst.MinOut = 0.0F;
  inst.MaxOut = 100.0F;
  inst.Enable = true;
  inst.Start = true;
  KorvanOscillationTuning(&inst);
  int n = 0;
  int runCalls = 0;
  for (auto _ : state) {
    inst.ActValue = (n % 2000) < 1000 ? 53.0F : 47.0F;
    inst.Start = inst.TuningActive || !inst.Start;
    KorvanOscillationTuning(&inst);
    benchmark::DoNotOptimize(inst.Out);
    runCalls += inst.TuningActive ? 1 : 0;
    ++n;
  }
  state.counters["run share"] = static_cast<double>(runCalls) / n;
}
BENCHMARK(BM_OscillationTuningRun);
const korvan::bench::TableRow kRow0{
    {"OscillationTuning", "BM_OscillationTuningRun", "relay run", 30.0, "BM_StateSpaceOrder1"}};

// Steady call in the settling window: one line-fit update per call on a noisy rest value. The
// window is 60000 samples long; a new run follows a finished window at once.
void BM_StepTuningSettling(benchmark::State& state) {
  korvan::bench::CycleTime cycle(100000);
  KorvanStepTuningInstance inst{};
  inst.SettlingTime = 6000.0F;
  inst.StepHeight = 10.0F;
  inst.Enable = true;
  inst.Start = true;
  KorvanStepTuning(&inst);
  int n = 0;
  int settlingCalls = 0;
  for (auto _ : state) {
    inst.ActValue = (n % 2) == 0 ? 20.01F : 19.99F;
    inst.Start = inst.TuningPhase == 2 || !inst.Start;
    KorvanStepTuning(&inst);
    benchmark::DoNotOptimize(inst.Out);
    settlingCalls += inst.TuningPhase == 2 ? 1 : 0;
    ++n;
  }
  state.counters["settling share"] = static_cast<double>(settlingCalls) / n;
}
BENCHMARK(BM_StepTuningSettling);
const korvan::bench::TableRow kRow1{
    {"StepTuning", "BM_StepTuningSettling", "settling window", 30.0, "BM_StateSpaceOrder1"}};

// Steady call in the step phase: a response that keeps rising never settles, so every call
// updates the area and the T-sum estimate and tests the three endings. Every million calls the
// run is aborted and started again, before the ramp grows too coarse in REAL.
void BM_StepTuningStep(benchmark::State& state) {
  korvan::bench::CycleTime cycle(100000);
  KorvanStepTuningInstance inst{};
  inst.SettlingTime = 1.0F;
  inst.StepHeight = 10.0F;
  inst.MinActValue = -1.0E6F;
  inst.MaxActValue = 1.0E6F;
  inst.Enable = true;
  constexpr int kRunLength = 1000000;
  int n = 0;
  int stepCalls = 0;
  for (auto _ : state) {
    const int sample = n % kRunLength;
    inst.Start = sample != 0;
    inst.ActValue = 0.001F * static_cast<REAL>(sample);
    KorvanStepTuning(&inst);
    benchmark::DoNotOptimize(inst.Out);
    stepCalls += inst.TuningPhase == 3 ? 1 : 0;
    ++n;
  }
  state.counters["step share"] = static_cast<double>(stepCalls) / n;
}
BENCHMARK(BM_StepTuningStep);
const korvan::bench::TableRow kRow2{
    {"StepTuning", "BM_StepTuningStep", "step phase", 30.0, "BM_StateSpaceOrder1"}};

}  // namespace
