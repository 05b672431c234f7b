/*
 * Times steady calls of six linear blocks next to one bare order-1 StateSpace step. Each block's
 * function fills in only its parameters and hands the instance by value to SteadyElement, which
 * enables it, calls it once untimed and then times calls with an input of alternating sign. The
 * TableRow objects register at start-up, and the report finds a time by the row's benchmark
 * string, so that string must equal the registered function name or the row is silently dropped.
 */
#include <benchmark/benchmark.h>

#include "bench/bench_support.hpp"
#include "dsys/state_space.hpp"
#include "korvan.h"

namespace {

// The input alternates so that the filters never settle into the output threshold.
constexpr REAL kHigh = 80.0F;

// The baseline: one bare order-1 kernel step, as the blocks run it.
void BM_StateSpaceOrder1(benchmark::State& state) {
  // Bilinear form of 1 / (1 + s) at 0.01 s, lowest power first: 0.01 / 2.01 = 0.004975 and -1.99 /
  // 2.01 = -0.99005.
  const LREAL num[2] = {0.0049751243781094526, 0.0049751243781094526};
  const LREAL den[2] = {-0.99004975124378114, 1.0};
  LREAL w[1] = {0.0};
  LREAL in = kHigh;
  for (auto _ : state) {
    benchmark::DoNotOptimize(korvan::StateSpace(in, 1, num, den, w));
    in = -in;
  }
}
BENCHMARK(BM_StateSpaceOrder1);

// Steady cyclic call of a fixed element: enabled, parameters taken, record written, no edge.
template <class Inst, void (*Entry)(Inst*)>
void SteadyElement(benchmark::State& state, Inst inst) {
  korvan::bench::CycleTime cycle(10000);
  inst.Enable = true;
  // The enable edge and the parameter take-over fall in this call, outside the timed loop.
  Entry(&inst);
  REAL in = kHigh;
  for (auto _ : state) {
    inst.In = in;
    Entry(&inst);
    benchmark::DoNotOptimize(inst.Out);
    in = -in;
  }
}

void BM_PT1Steady(benchmark::State& state) {
  KorvanPT1Instance inst{};
  inst.Gain = 2.0F;
  inst.TimeConstant = 1.0F;
  SteadyElement<KorvanPT1Instance, KorvanPT1>(state, inst);
}
BENCHMARK(BM_PT1Steady);
const korvan::bench::TableRow kRow0{{"PT1", "BM_PT1Steady", "", 20.0, "BM_StateSpaceOrder1"}};

void BM_PT2Steady(benchmark::State& state) {
  KorvanPT2Instance inst{};
  inst.Gain = 2.0F;
  inst.TimeConstant1 = 1.0F;
  inst.TimeConstant2 = 0.5F;
  SteadyElement<KorvanPT2Instance, KorvanPT2>(state, inst);
}
BENCHMARK(BM_PT2Steady);
const korvan::bench::TableRow kRow1{{"PT2", "BM_PT2Steady", "", 20.0, "BM_StateSpaceOrder1"}};

void BM_DT1Steady(benchmark::State& state) {
  KorvanDT1Instance inst{};
  inst.Gain = 2.0F;
  // Not 0, since that would time the difference quotient instead of the filter.
  inst.TimeConstant = 1.0F;
  SteadyElement<KorvanDT1Instance, KorvanDT1>(state, inst);
}
BENCHMARK(BM_DT1Steady);
const korvan::bench::TableRow kRow2{{"DT1", "BM_DT1Steady", "", 20.0, "BM_StateSpaceOrder1"}};

void BM_DT2Steady(benchmark::State& state) {
  KorvanDT2Instance inst{};
  inst.Gain = 2.0F;
  // Both nonzero keep the model at second order: 2 s / (1 + 1.5 s + 0.5 s^2).
  inst.TimeConstant1 = 1.0F;
  inst.TimeConstant2 = 0.5F;
  SteadyElement<KorvanDT2Instance, KorvanDT2>(state, inst);
}
BENCHMARK(BM_DT2Steady);
const korvan::bench::TableRow kRow3{{"DT2", "BM_DT2Steady", "", 20.0, "BM_StateSpaceOrder1"}};

void BM_IntegratorSteady(benchmark::State& state) {
  KorvanIntegratorInstance inst{};
  inst.Gain = 2.0F;
  SteadyElement<KorvanIntegratorInstance, KorvanIntegrator>(state, inst);
}
BENCHMARK(BM_IntegratorSteady);
const korvan::bench::TableRow kRow4{
    {"Integrator", "BM_IntegratorSteady", "", 20.0, "BM_StateSpaceOrder1"}};

// Order 5 in s: the longest kernel step the block runs.
void BM_TransferFcnOrder5Steady(benchmark::State& state) {
  KorvanTransferFcnInstance inst{};
  // Ascending coefficients of (1 + 2x)(1 + x)(1 + 0.5x)(1 + 0.25x)(1 + 0.125x), all exact in REAL;
  // the last is nonzero, which keeps the order at 5.
  const REAL den[6] = {1.0F, 3.875F, 4.84375F, 2.421875F, 0.484375F, 0.03125F};
  inst.Numerator[0] = 1.5F;
  for (int i = 0; i < 6; ++i) {
    inst.Denominator[i] = den[i];
  }
  SteadyElement<KorvanTransferFcnInstance, KorvanTransferFcn>(state, inst);
}
BENCHMARK(BM_TransferFcnOrder5Steady);
const korvan::bench::TableRow kRow5{
    {"TransferFcn", "BM_TransferFcnOrder5Steady", "order 5", 30.0, "BM_StateSpaceOrder1"}};

}  // namespace
