// Runs the benchmarks as usual and then prints one table of every block's steady cyclic call:
// ns per call, the ratio to its bare baseline (the kernel the call is built around) and the bound
// the call must meet. The table is Markdown, as the README shows it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Row {
  const char* benchmark;  // name as registered
  const char* call;       // what the row measures
  double boundNs;         // the call must stay below this
  const char* baseline;   // benchmark of the bare kernel, or nullptr
};

// The order of the README's table.
const std::vector<Row> kRows = {
    {"BM_StateSpaceOrder1", "bare order-1 `StateSpace` step (baseline)", 0.0, nullptr},
    {"BM_PidStep", "bare `PID` step, derivative active (baseline)", 0.0, nullptr},
    {"BM_DelayLineStep10000", "bare `TimeDelay` step, 10000 samples (baseline)", 0.0, nullptr},
    {"BM_PidSteady/WithDerivative", "`KorvanPID`, automatic, derivative active", 60.0,
     "BM_PidStep"},
    {"BM_PidSteady/WithoutDerivative", "`KorvanPID`, automatic, no derivative", 60.0, "BM_PidStep"},
    {"BM_OscillationTuningRun", "`KorvanOscillationTuning`, relay run", 30.0,
     "BM_StateSpaceOrder1"},
    {"BM_StepTuningSettling", "`KorvanStepTuning`, settling window", 30.0, "BM_StateSpaceOrder1"},
    {"BM_StepTuningStep", "`KorvanStepTuning`, step phase", 30.0, "BM_StateSpaceOrder1"},
    {"BM_PT1Steady", "`KorvanPT1`", 20.0, "BM_StateSpaceOrder1"},
    {"BM_PT2Steady", "`KorvanPT2`", 20.0, "BM_StateSpaceOrder1"},
    {"BM_DT1Steady", "`KorvanDT1`", 20.0, "BM_StateSpaceOrder1"},
    {"BM_DT2Steady", "`KorvanDT2`", 20.0, "BM_StateSpaceOrder1"},
    {"BM_IntegratorSteady", "`KorvanIntegrator`", 20.0, "BM_StateSpaceOrder1"},
    {"BM_TransferFcnOrder5Steady", "`KorvanTransferFcn`, order 5", 30.0, "BM_StateSpaceOrder1"},
    {"BM_TimeDelaySteady10000", "`KorvanTimeDelay`, 10000 samples", 25.0, "BM_DelayLineStep10000"},
    {"BM_LimiterSteady", "`KorvanLimiter`", 0.0, "BM_StateSpaceOrder1"},
    {"BM_LevelControllerSteady", "`KorvanLevelController`", 15.0, "BM_StateSpaceOrder1"},
    {"BM_PWMSteady/0", "`KorvanPWM`, pulse at the period start", 15.0, "BM_StateSpaceOrder1"},
    {"BM_PWMSteady/1", "`KorvanPWM`, centred pulse", 15.0, "BM_StateSpaceOrder1"},
    {"BM_PFMSteady", "`KorvanPFM`", 15.0, "BM_StateSpaceOrder1"},
    {"BM_PWMScheduleOrdinaryCall", "`KorvanPWMSchedule`, 500 channels, ordinary call", 2000.0,
     "BM_StateSpaceOrder1"},
    {"BM_PWMSchedulePeriodStartCall", "`KorvanPWMSchedule`, 500 channels, period start", 20000.0,
     "BM_StateSpaceOrder1"},
};

// Keeps the console output and notes the time per iteration of every plain run.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        const double ns =
            run.GetAdjustedCPUTime() * (1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit));
        samples_[run.benchmark_name()].push_back(ns);
      }
    }
  }

  // With --benchmark_repetitions the median of the repetitions stands in the table.
  void PrintTable() {
    for (auto& [name, values] : samples_) {
      std::sort(values.begin(), values.end());
      nanoseconds_[name] = values[values.size() / 2];
    }
    std::printf("\n| Call | ns per call | x baseline | bound, ns | |\n|---|---|---|---|---|\n");
    for (const Row& row : kRows) {
      const auto found = nanoseconds_.find(row.benchmark);
      if (found == nanoseconds_.end()) {
        continue;
      }
      const double ns = found->second;
      std::string ratio = "";
      if (row.baseline != nullptr) {
        const auto base = nanoseconds_.find(row.baseline);
        if (base != nanoseconds_.end() && base->second > 0.0) {
          char text[32];
          std::snprintf(text, sizeof text, "%.1f", ns / base->second);
          ratio = text;
        }
      }
      char bound[32] = "";
      const char* verdict = "";
      if (row.boundNs > 0.0) {
        std::snprintf(bound, sizeof bound, "%.0f", row.boundNs);
        verdict = ns < row.boundNs ? "meets" : "TOO SLOW";
      }
      std::printf("| %s | %.1f | %s | %s | %s |\n", row.call, ns, ratio.c_str(), bound, verdict);
    }
  }

 private:
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, double> nanoseconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  benchmark::Shutdown();
  return 0;
}
