#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/bench_support.hpp"
#include "korvan.h"

namespace {

// Steady automatic call with every addition at work: both weights, feed-forward, a dead band the
// error stays outside, derivative action. The error alternates in sign as in KorvanPID's case.
void BM_Pid2DofSteady(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  KorvanPID2DOFInstance inst;
  std::memset(&inst, 0, sizeof inst);
  inst.Gain = 1.2F;
  inst.IntegrationTime = 1.5F;
  inst.DerivativeTime = 0.1F;
  inst.FilterTime = 0.05F;
  inst.MinOut = -100.0F;
  inst.MaxOut = 100.0F;
  inst.ProportionalWeight = 0.5F;
  inst.DerivativeWeight = 0.25F;
  inst.ErrorDeadBand = 0.01F;
  inst.FeedForward = 2.0F;
  inst.Enable = true;
  KorvanPID2DOF(&inst);
  REAL act = 0.25F;
  for (auto _ : state) {
    inst.ActValue = act;
    KorvanPID2DOF(&inst);
    benchmark::DoNotOptimize(inst.Out);
    act = -act;
  }
}
BENCHMARK(BM_Pid2DofSteady);
const korvan::bench::TableRow kRow0{{"PID2DOF", "BM_Pid2DofSteady",
                                     "automatic, weights, feed-forward, dead band, derivative",
                                     60.0, "BM_PidStep"}};

}  // namespace
