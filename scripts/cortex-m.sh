#!/usr/bin/env bash
# Builds the library and the scenario of tests/target for Cortex-M0+, M4F and M7 with the
# arm-none-eabi toolchain (cmake/arm-none-eabi.cmake), runs each image under qemu-system-arm and
# compares what it prints with the same scenario built for the host: every line must be the same.
# The M0+ image runs on mps2-an385 (a Cortex-M3, which executes the M0+'s instruction set), the
# M4F image on mps2-an386 and netduinoplus2, the M7 image on mps2-an500. Then it counts the
# instructions of every entry's steady call on the M4F (scripts/cortex-m-count.py) into
# build/cortex-m/count.md, and fails when one exceeds its bound in tests/target/count-bounds.tsv
# by more than 10 %.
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

declare -A machines=([m0plus]="mps2-an385" [m4f]="mps2-an386 netduinoplus2" [m7]="mps2-an500")
for core in m0plus m4f m7; do
  dir=build/cortex-$core
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/arm-none-eabi.cmake -DKORVAN_CORTEX_M=$core \
    -DCMAKE_BUILD_TYPE=Release >"$out/build-$core.log" 2>&1 &&
    cmake --build "$dir" -j "$jobs" >>"$out/build-$core.log" 2>&1 || {
    tail -n 40 "$out/build-$core.log"
    echo "cortex-m: the $core build failed ($out/build-$core.log)" >&2
    exit 1
  }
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

python3 scripts/cortex-m-count.py build/cortex-m4f/tests/target/korvan-count.elf \
  build/cortex-m4f/CMakeFiles/korvan_objects.dir --bounds tests/target/count-bounds.tsv \
  >"$out/count.md" || {
  cat "$out/count.md"
  echo "cortex-m: an instruction count is beyond its bound" >&2
  exit 1
}
tail -n 1 "$out/count.md"
