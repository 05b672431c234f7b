#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.hpp"
#include "blocks/pid/pid_algorithm.hpp"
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
const korvan::bench::TableRow kRow0{
    {"PID", "BM_PidSteady/WithDerivative", "automatic, derivative active", 60.0, "BM_PidStep"}};
const korvan::bench::TableRow kRow1{
    {"PID", "BM_PidSteady/WithoutDerivative", "automatic, no derivative", 60.0, "BM_PidStep"}};

// The bare PID step with the derivative active: the baseline of the block's call.
void BM_PidStep(benchmark::State& state) {
  const PIDParameters parameters{1.2F, 1.5F, 0.1F, 0.05F};
  REAL out = 0.0F, p = 0.0F, i = 0.0F, d = 0.0F;
  DINT limitState = 0;
  REAL error = 0.25F;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvan::PID(&parameters, error, -error, 0.01F, -100.0F, 100.0F, 0,
                                         &out, &p, &i, &d, &limitState));
    error = -error;
  }
}
BENCHMARK(BM_PidStep);

}  // namespace
