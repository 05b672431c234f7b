#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.hpp"
#include "korvan.h"

namespace {

// Steady automatic call: enabled, parameters taken, no edge; the error alternates in sign so
// that the integral stays bounded and the derivative part keeps changing.
void BM_PidSteady(benchmark::State& state, REAL derivativeTime) {
  korvan::bench::CycleTime cycle(10000);
  KorvanPIDInstance inst;
  std::memset(&inst, 0, sizeof inst);
  inst.Gain = 1.2F;
  inst.IntegrationTime = 1.5F;
  inst.DerivativeTime = derivativeTime;
  inst.FilterTime = 0.05F;
  inst.MinOut = -100.0F;
  inst.MaxOut = 100.0F;
  inst.Enable = true;
  KorvanPID(&inst);
  REAL act = 0.25F;
  for (auto _ : state) {
    inst.ActValue = act;
    KorvanPID(&inst);
    benchmark::DoNotOptimize(inst.Out);
    act = -act;
  }
}
BENCHMARK_CAPTURE(BM_PidSteady, WithDerivative, 0.1F);
BENCHMARK_CAPTURE(BM_PidSteady, WithoutDerivative, 0.0F);

}  // namespace
