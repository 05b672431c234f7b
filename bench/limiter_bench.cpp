#include <benchmark/benchmark.h>

#include "bench/bench_support.hpp"
#include "korvan.h"

namespace {

// Steady cyclic call: enabled, parameters taken, no edge; In alternates so the rate limit works.
void BM_LimiterSteady(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  KorvanLimiterInstance inst{};
  inst.MinOut = -100.0F;
  inst.MaxOut = 100.0F;
  inst.RiseRateLimit = 50.0F;
  inst.FallRateLimit = 50.0F;
  inst.Enable = true;
  KorvanLimiter(&inst);
  REAL in = 80.0F;
  for (auto _ : state) {
    inst.In = in;
    KorvanLimiter(&inst);
    benchmark::DoNotOptimize(inst.Out);
    in = -in;
  }
}
BENCHMARK(BM_LimiterSteady);
const korvan::bench::TableRow kRow0{
    {"Limiter", "BM_LimiterSteady", "", 0.0, "BM_StateSpaceOrder1"}};

}  // namespace
