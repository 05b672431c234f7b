#include <benchmark/benchmark.h>

#include "bench/bench_support.hpp"
#include "blocks/linear/delay_buffer.hpp"
#include "korvan.h"
#include "korvan_platform.h"

namespace {

// Steady cyclic call of a full-length line: 10000 samples at 10 ms, buffer held, line delaying.
void BM_TimeDelaySteady10000(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  KorvanTimeDelayInstance inst{};
  inst.DelayTime = 100.0F;
  inst.Enable = true;
  for (int call = 0; call < 10001; ++call) {
    KorvanTimeDelay(&inst);
  }
  REAL in = 1.0F;
  for (auto _ : state) {
    inst.In = in;
    KorvanTimeDelay(&inst);
    benchmark::DoNotOptimize(inst.Out);
    in = -in;
  }
  inst.Enable = false;
  KorvanTimeDelay(&inst);  // releases the buffer
}
BENCHMARK(BM_TimeDelaySteady10000);
const korvan::bench::TableRow kRow0{
    {"TimeDelay", "BM_TimeDelaySteady10000", "10000 samples", 25.0, "BM_DelayLineStep10000"}};

// The bare delay-line step of the same line: the baseline of the block's call.
void BM_DelayLineStep10000(benchmark::State& state) {
  TimeDelayData line{};
  REAL out = 0.0F;
  REAL in = 1.0F;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvan::TimeDelay(&line, 0.01F, 100.0F, 0.0F, &out, in));
    in = -in;
  }
  MemoryRelease(line.Capacity * korvan::kDelaySampleBytes, line.Buffer);
}
BENCHMARK(BM_DelayLineStep10000);

}  // namespace
