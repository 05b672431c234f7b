// Shared set-up for the benchmarks.
#pragma once

#include <vector>

#include "host/korvan_host.hpp"

namespace korvan::bench {

// The task cycle time the blocks see while a benchmark runs, in microseconds.
using CycleTime = korvan::host::ScopedTaskCycleTime;

// A row of the report's table: a steady cyclic call of a block of the block list, stated beside
// its benchmark.
struct Row {
  const char* block;      // Korvan<block> is the entry
  const char* benchmark;  // name as registered
  const char* detail;     // what sets the case apart, or ""
  double boundNs;         // the call must stay below this; 0 for no bound
  const char* baseline;   // benchmark of the bare kernel
};

// Every row the benchmark files state, in the order each file states them.
std::vector<Row>& Rows();

// States a row at start-up: `const korvan::bench::TableRow kRow0{{"PT1", ...}};`.
struct TableRow {
  explicit TableRow(const Row& row) { Rows().push_back(row); }
};

}  // namespace korvan::bench
