#include <benchmark/benchmark.h>

#include "bench/bench_support.hpp"
#include "korvan.h"
#include "tests/support/finished_tuners.h"

namespace {

// Both tuners' records after finished runs on korvan-sim's default plant.
struct Records {
  KorvanStepTuningInstance step{};
  KorvanOscillationTuningInstance relay{};
  Records() { KorvanTestFinishedTuners(&step, &relay); }
};

KorvanRobustTuningInstance Formed(const Records& records) {
  KorvanRobustTuningInstance inst{};
  inst.StepTuning = reinterpret_cast<ADDRESS>(&records.step);
  inst.OscillationTuning = reinterpret_cast<ADDRESS>(&records.relay);
  inst.Enable = true;
  KorvanRobustTuning(&inst);
  return inst;
}

// Steady call with a setting formed: it only shows the setting's code.
void BM_RobustTuningSteady(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  const Records records;
  KorvanRobustTuningInstance inst = Formed(records);
  for (auto _ : state) {
    KorvanRobustTuning(&inst);
    benchmark::DoNotOptimize(inst.Gain);
  }
}
BENCHMARK(BM_RobustTuningSteady);
const korvan::bench::TableRow kRow0{
    {"RobustTuning", "BM_RobustTuningSteady", "setting formed", 15.0, "BM_StateSpaceOrder1"}};

// The take-over that forms the setting: an Update edge in every other call, each reading both
// records, fitting the models and searching the frequency response of the setting on its model.
void BM_RobustTuningTakeOver(benchmark::State& state) {
  korvan::bench::CycleTime cycle(10000);
  const Records records;
  KorvanRobustTuningInstance inst = Formed(records);
  for (auto _ : state) {
    inst.Update = true;
    KorvanRobustTuning(&inst);
    inst.Update = false;
    KorvanRobustTuning(&inst);
    benchmark::DoNotOptimize(inst.Gain);
  }
}
BENCHMARK(BM_RobustTuningTakeOver);
const korvan::bench::TableRow kRow1{{"RobustTuning", "BM_RobustTuningTakeOver",
                                     "the Update edge that forms the setting, and one call",
                                     50000.0, "BM_StateSpaceOrder1"}};

}  // namespace
