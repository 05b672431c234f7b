#!/usr/bin/env bash
# Fuzzes the blocks: builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers, the library included) and runs every target for a few seconds, starting from its
# committed seed corpus. A finding stops the script with the target's report; the input that
# shows it is kept in build/fuzz/findings/<block>/. The corpus grown by the runs stays in
# build/fuzz/corpus/<block>/ and is the starting point of the next run.
#
# Usage: scripts/fuzz.sh [seconds per target, default 4] [block ...]
#   e.g. scripts/fuzz.sh 3600 pid   fuzzes the PID block for an hour.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz

seconds=${1:-4}
shift || true
build=build/fuzz

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_FUZZ=ON \
  -DKORVAN_BUILD_TESTS=OFF -DKORVAN_BUILD_BENCH=OFF -DKORVAN_BUILD_TOOLS=OFF \
  -DKORVAN_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# The committed seeds must be what the generator writes, or they no longer decode as meant.
rm -rf "$build/seeds"
"$build/fuzz/korvan_fuzz_seeds" "$build/seeds"
stale=0
while IFS= read -r seed; do
  if ! cmp -s "$build/seeds/$seed" "fuzz/corpus/$seed"; then
    echo "stale seed: fuzz/corpus/$seed" >&2
    stale=1
  fi
done < <(cd "$build/seeds" && find . -type f | sed 's|^\./||' | sort)
if ((stale)); then
  echo "regenerate the seeds: $build/fuzz/korvan_fuzz_seeds fuzz/corpus" >&2
  exit 1
fi

if (($# > 0)); then
  blocks=("$@")
else
  mapfile -t blocks <"$build/fuzz-targets.txt"
fi

printf '%-18s %10s %8s\n' block executions corpus
for block in "${blocks[@]}"; do
  target="$build/fuzz/korvan_fuzz_$block"
  if [ ! -x "$target" ]; then
    echo "no fuzz target for '$block' (built: $(tr '\n' ' ' <"$build/fuzz-targets.txt"))" >&2
    exit 1
  fi
  corpus="$build/corpus/$block"
  findings="$build/findings/$block"
  log="$build/fuzz-$block.log"
  mkdir -p "$corpus" "$findings"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$block" \
    >"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "fuzzing $block found a fault; the input is in $findings/" >&2
    exit 1
  fi
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%-18s %10s %8s\n' "$block" "$executions" "$(find "$corpus" -type f | wc -l)"
done
echo "fuzzing found nothing"
