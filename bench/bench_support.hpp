// Shared set-up for the benchmarks.
#pragma once

#include "host/korvan_host.hpp"

namespace korvan::bench {

// The task cycle time the blocks see while a benchmark runs, in microseconds.
using CycleTime = korvan::host::ScopedTaskCycleTime;

}  // namespace korvan::bench
