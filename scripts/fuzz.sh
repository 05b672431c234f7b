#!/usr/bin/env bash
# Fuzzes the blocks: builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers, the library included) and runs every target for a few seconds, starting from its
# committed seed corpus. A target that finds a fault stops with its report; the input that shows
# it is kept in build/fuzz/findings/<block>/. The other targets run on, and the script ends with
# a table of executions and findings per target and fails if any target found something. The
# corpus grown by the runs stays in build/fuzz/corpus/<block>/ and is the starting point of the
# next run.
#
# Usage: scripts/fuzz.sh [seconds per target, default 4] [block ...]
#   e.g. scripts/fuzz.sh 3600 pid   fuzzes the PID block for an hour.
# KORVAN_FUZZ_PARALLEL=k runs k targets at once (default 1, one after the other), e.g. a campaign
# of 15 minutes for each of the 16 targets in two rounds of eight:
#   KORVAN_FUZZ_PARALLEL=8 scripts/fuzz.sh 900
# KORVAN_JOBS sets the number of parallel build jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh fuzz

seconds=${1:-4}
shift || true
parallel=${KORVAN_FUZZ_PARALLEL:-1}
if ! [[ "$parallel" =~ ^[1-9][0-9]*$ ]]; then
  echo "KORVAN_FUZZ_PARALLEL must be a positive count, not '$parallel'" >&2
  exit 2
fi
build=build/fuzz

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_FUZZ=ON \
  -DKORVAN_BUILD_TESTS=OFF -DKORVAN_BUILD_BENCH=OFF -DKORVAN_BUILD_TOOLS=OFF \
  -DKORVAN_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "${KORVAN_JOBS:-$(nproc)}"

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
for block in "${blocks[@]}"; do
  if [ ! -x "$build/fuzz/korvan_fuzz_$block" ]; then
    echo "no fuzz target for '$block' (built: $(tr '\n' ' ' <"$build/fuzz-targets.txt"))" >&2
    exit 1
  fi
done

# One target's run; its log is build/fuzz/fuzz-<block>.log, its outcome (exit status, then the
# findings of this run, one a line) build/fuzz/fuzz-<block>.result.
fuzz_one() {
  local block=$1
  local target="$build/fuzz/korvan_fuzz_$block" corpus="$build/corpus/$block"
  local findings="$build/findings/$block" log="$build/fuzz-$block.log"
  local result="$build/fuzz-$block.result" stamp="$build/fuzz-$block.start"
  mkdir -p "$corpus" "$findings"
  touch "$stamp"
  local status=0
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$block" \
    $(test -d "fuzz/regressions/$block" && echo "fuzz/regressions/$block") \
    >"$log" 2>&1 || status=$?
  {
    echo "$status"
    find "$findings" -type f -newer "$stamp"
  } >"$result.part"
  mv "$result.part" "$result"
  rm -f "$stamp"
}

echo "fuzzing ${#blocks[@]} targets for $seconds s each, $parallel at a time"
for block in "${blocks[@]}"; do
  rm -f "$build/fuzz-$block.result"
  while (($(jobs -rp | wc -l) >= parallel)); do
    wait -n || true
  done
  fuzz_one "$block" &
done
wait

found=0
report=$(printf '%-18s %12s %8s %8s\n' target executions findings corpus)
for block in "${blocks[@]}"; do
  result="$build/fuzz-$block.result"
  log="$build/fuzz-$block.log"
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  mapfile -t outcome <"$result"
  status=${outcome[0]}
  inputs=("${outcome[@]:1}")
  count=${#inputs[@]}
  if ((status != 0 && count == 0)); then
    count=1  # the target died without leaving an input: the log says why
  fi
  if ((count > 0)); then
    found=1
    echo >&2
    # From the violated invariant or the sanitizer's report on, else the end of the log.
    first=$(grep -n -m1 -E 'korvan fuzz: |==ERROR|runtime error|ERROR: libFuzzer' "$log" |
      cut -d: -f1 || true)
    if [ -n "$first" ]; then
      tail -n "+$first" "$log" | head -n 60 >&2
    else
      tail -n 60 "$log" >&2
    fi
    echo "fuzzing $block found a fault (log $log); the input: ${inputs[*]:-none}" >&2
  fi
  report+=$'\n'$(printf '%-18s %12s %8s %8s' "$block" "${executions:-?}" "$count" \
    "$(find "$build/corpus/$block" -type f | wc -l)")
done
echo "$report"
if ((found)); then
  echo "fuzzing found faults; replay an input with KORVAN_FUZZ_TRACE=2 $build/fuzz/korvan_fuzz_<block> <input>" >&2
  exit 1
fi
echo "fuzzing found nothing"
