#!/usr/bin/env bash
# Builds the library and the scenario of tests/target for Cortex-M0+, M4F and M7 with the
# arm-none-eabi toolchain (cmake/arm-none-eabi.cmake), runs each image under qemu-system-arm and
# compares what it prints with the same scenario built for the host: every line must be the same.
# The M0+ image runs on mps2-an385 (a Cortex-M3, which executes the M0+'s instruction set), the
# M4F image on mps2-an386 and netduinoplus2, the M7 image on mps2-an500. Beside them, on the
# first machine of each core, the library's exp on every 64th REAL argument in [-1, -2^-60]
# (tests/target/exp.cpp) must give the digests of MPFR's correctly rounded results that
# tests/exp/digests.txt holds. Then it counts the
# instructions of every entry's steady call on the M4F (scripts/cortex-m-count.py) into
# build/cortex-m/count.md, and fails when one exceeds its bound in tests/target/count-bounds.tsv
# by more than 10 %; its tables, the counts and the code sizes, go to docs/measured/cortex-m4f.md,
# which the README links (the counts do not vary from run to run: a change there is the code's).
# Usage: scripts/cortex-m.sh HOST-SCENARIO   (e.g. build/release/tests/target/korvan-scenario)
# KORVAN_JOBS sets the number of parallel build jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
host=${1:?usage: scripts/cortex-m.sh HOST-SCENARIO}
jobs=${KORVAN_JOBS:-$(nproc)}
out=build/cortex-m
mkdir -p "$out"

"$host" >"$out/host.txt" || {
  echo "cortex-m: the host scenario failed" >&2
  exit 1
}

# run MACHINE IMAGE OUTPUT: the image under qemu-system-arm, its semihosting output to OUTPUT.
run() {
  timeout 600 qemu-system-arm -M "$1" -display none -monitor none -serial none \
    -chardev "file,id=out,path=$3" -semihosting-config enable=on,target=native,chardev=out \
    -kernel "$2"
}

# The binades the exp image sweeps: 127 down to 67, 2^-60 (tests/exp/walk.hpp).
awk '/ step 64 / && $2 >= 67' tests/exp/digests.txt >"$out/exp-expected.txt"

declare -A machines=([m0plus]="mps2-an385" [m4f]="mps2-an386 netduinoplus2" [m7]="mps2-an500")
declare -A sweeps=()
# A failure stops the script: the exp runs still going with it.
trap 'jobs -p | xargs -r kill 2>/dev/null' EXIT
for core in m0plus m4f m7; do
  dir=build/cortex-$core
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake -DKORVAN_CORTEX_M=$core \
    -DCMAKE_BUILD_TYPE=Release >"$out/build-$core.log" 2>&1 &&
    cmake --build "$dir" -j "$jobs" >>"$out/build-$core.log" 2>&1 || {
    tail -n 40 "$out/build-$core.log"
    echo "cortex-m: the $core build failed ($out/build-$core.log)" >&2
    exit 1
  }
  # The longest run (about a minute on the M0+) goes on beside the scenarios.
  machine=${machines[$core]%% *}
  run "$machine" "$dir/tests/target/korvan-exp.elf" "$out/$core-$machine-exp.txt" &
  sweeps[$core]=$!
  for machine in ${machines[$core]}; do
    result="$out/$core-$machine.txt"
    run "$machine" "$dir/tests/target/korvan-scenario.elf" "$result" || {
      cat "$result"
      echo "cortex-m: the $core image failed on $machine" >&2
      exit 1
    }
    diff "$out/host.txt" "$result" >"$out/$core-$machine.diff" || {
      head -n 40 "$out/$core-$machine.diff"
      echo "cortex-m: the $core image on $machine differs from the host ($result)" >&2
      exit 1
    }
    echo "$core on $machine: $(wc -l <"$result") lines, bit-identical to the host"
  done
done

for core in m0plus m4f m7; do
  machine=${machines[$core]%% *}
  result="$out/$core-$machine-exp.txt"
  wait "${sweeps[$core]}" || {
    cat "$result"
    echo "cortex-m: the $core exp image failed on $machine" >&2
    exit 1
  }
  diff "$out/exp-expected.txt" "$result" >"$out/$core-$machine-exp.diff" || {
    head -n 40 "$out/$core-$machine-exp.diff"
    echo "cortex-m: the $core exp differs from the correctly rounded one ($result)" >&2
    exit 1
  }
  echo "$core on $machine: exp of every 64th argument in $(wc -l <"$result") binades," \
    "correctly rounded as MPFR's"
done

python3 scripts/cortex-m-count.py build/cortex-m4f/tests/target/korvan-count.elf \
  build/cortex-m4f/CMakeFiles/korvan_objects.dir --bounds tests/target/count-bounds.tsv \
  >"$out/count.md" || {
  cat "$out/count.md"
  echo "cortex-m: an instruction count is beyond its bound, or a case and the bounds do not match" >&2
  exit 1
}
{
  echo "<!-- Written by scripts/cortex-m.sh (scripts/cortex-m-count.py): run it, do not edit. -->"
  echo
  sed '/^counts: /d' "$out/count.md" | sed '${/^$/d}'
} >docs/measured/cortex-m4f.md
tail -n 1 "$out/count.md"
