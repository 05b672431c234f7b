#!/usr/bin/env bash
# The main job: builds korvan-sim and the module, then runs korvan-sim in the current folder. It
# loads libkorvan.so at run time, tunes a simulated process with both tuners, closes the loop on
# each result and writes its CSV and SVG files to korvan-sim-out/. Arguments are passed on to the
# program (scripts/run.sh --help lists them). KORVAN_JOBS sets the number of parallel build jobs
# (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"
"$root/scripts/deps.sh" build
mkdir -p "$build"
# A first configure leaves out the tests and benchmarks, which need packages the main job does
# not; a build that scripts/test.sh has configured keeps its settings.
options=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  options=(-DKORVAN_BUILD_TESTS=OFF -DKORVAN_BUILD_BENCH=OFF -DKORVAN_BUILD_EXAMPLES=OFF)
fi
# The build speaks only when it fails.
log="$build/run-build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" &&
  cmake --build "$build" -j "${KORVAN_JOBS:-$(nproc)}" --target korvan-sim; } >"$log" 2>&1; then
  cat "$log"
  echo "scripts/run.sh: the build failed (log: $log)" >&2
  exit 1
fi
exec "$build/tools/korvan-sim" "$@"
