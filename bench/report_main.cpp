// Runs the benchmarks as usual and then prints one table of every block's steady cyclic call:
// ns per call, the ratio to its bare baseline (the kernel the call is built around) and the bound
// the call must meet. The table is Markdown, as the README shows it; its rows are the blocks of
// the block list, each with the cases its benchmark file states (korvan::bench::TableRow). A block
// without a row fails the program, so that a run with no benchmark (--benchmark_filter='^$', as
// the tests run it) checks that every block has one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_support.hpp"
#include "korvan_records.h"

namespace korvan::bench {

std::vector<Row>& Rows() {
  static std::vector<Row> rows;
  return rows;
}

}  // namespace korvan::bench

namespace {

using korvan::bench::Row;

// A bare kernel that block calls are compared with.
struct Baseline {
  const char* benchmark;  // name as registered
  const char* call;       // what the row measures
};

const std::vector<Baseline> kBaselines = {
    {"BM_StateSpaceOrder1", "bare order-1 `StateSpace` step (baseline)"},
    {"BM_PidStep", "bare `PID` step, derivative active (baseline)"},
    {"BM_DelayLineStep10000", "bare `TimeDelay` step, 10000 samples (baseline)"},
};

// The table's order: every block of the block list, each with its cases.
const std::vector<std::string> kBlocks = {
#define KORVAN_BENCH_BLOCK(block, variant, file) #block,
    KORVAN_BLOCKS(KORVAN_BENCH_BLOCK)
#undef KORVAN_BENCH_BLOCK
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

  // With --benchmark_repetitions the median of the repetitions stands in the table. FALSE when a
  // block of the block list has no row: its steady call is measured nowhere.
  bool PrintTable() {
    bool everyBlock = true;
    for (auto& [name, values] : samples_) {
      std::sort(values.begin(), values.end());
      nanoseconds_[name] = values[values.size() / 2];
    }
    std::printf("\n| Call | ns per call | x baseline | bound, ns | |\n|---|---|---|---|---|\n");
    for (const Baseline& baseline : kBaselines) {
      const auto found = nanoseconds_.find(baseline.benchmark);
      if (found != nanoseconds_.end()) {
        std::printf("| %s | %.1f |  |  |  |\n", baseline.call, found->second);
      }
    }
    for (const std::string& block : kBlocks) {
      bool listed = false;
      for (const Row& row : korvan::bench::Rows()) {
        if (row.block == block) {
          listed = true;
          PrintRow(row);
        }
      }
      if (!listed) {
        std::printf("| `Korvan%s` | no benchmark |  |  |  |\n", block.c_str());
        std::fprintf(stderr, "korvan_bench: no benchmark states a row of Korvan%s\n",
                     block.c_str());
        everyBlock = false;
      }
    }
    return everyBlock;
  }

 private:
  void PrintRow(const Row& row) const {
    const auto found = nanoseconds_.find(row.benchmark);
    if (found == nanoseconds_.end()) {
      return;  // not run: filtered out on the command line
    }
    const double ns = found->second;
    std::string ratio = "";
    const auto base = nanoseconds_.find(row.baseline);
    if (base != nanoseconds_.end() && base->second > 0.0) {
      char text[32];
      std::snprintf(text, sizeof text, "%.1f", ns / base->second);
      ratio = text;
    }
    char bound[32] = "";
    const char* verdict = "";
    if (row.boundNs > 0.0) {
      std::snprintf(bound, sizeof bound, "%.0f", row.boundNs);
      verdict = ns < row.boundNs ? "meets" : "TOO SLOW";
    }
    const std::string call = std::string("`Korvan") + row.block + "`" +
                             (row.detail[0] != '\0' ? std::string(", ") + row.detail : "");
    std::printf("| %s | %.1f | %s | %s | %s |\n", call.c_str(), ns, ratio.c_str(), bound, verdict);
  }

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
  const bool everyBlock = reporter.PrintTable();
  benchmark::Shutdown();
  return everyBlock ? 0 : 1;
}
