#!/usr/bin/env bash
# Measures every block's steady cyclic call with the benchmarks of bench/ in the release build
# (build/release, brought up to date here) and writes the table that korvan_bench prints after
# them to docs/measured/benchmarks.md, headed by the machine, the compiler and the load they were
# measured under; the README links that page. A measurement, not a test: run it on a quiet
# machine, and commit the page.
#
# Usage: scripts/bench.sh [REPETITIONS]   (default 5: the table has their median)
# KORVAN_JOBS sets the number of parallel build jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}
build=build/release
jobs=${KORVAN_JOBS:-$(nproc)}
log="$build/bench.log"
mkdir -p "$build"
if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVAN_BUILD_BENCH=ON &&
  cmake --build "$build" -j "$jobs" --target korvan_bench; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "scripts/bench.sh: the build failed (log: $log)" >&2
  exit 1
fi
load=$(cut -d ' ' -f 1 /proc/loadavg)
"$build/bench/korvan_bench" --benchmark_repetitions="$repetitions" >"$build/bench.txt"
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
{
  echo "<!-- Written by scripts/bench.sh: run it, do not edit. -->"
  echo
  version=$("$compiler" --version | head -n 1)
  echo "Measured $(date -u +%Y-%m-%d) on $cpu ($(nproc) CPUs), $version, release build (-O3)," \
    "median of $repetitions repetitions; load average $load at the start."
  echo
  sed -n '/^| Call | ns per call/,/^$/p' "$build/bench.txt" | sed '${/^$/d}'
} >docs/measured/benchmarks.md
echo "bench: wrote docs/measured/benchmarks.md"
