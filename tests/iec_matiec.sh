#!/usr/bin/env bash
# The generated Structured Text through a real IEC 61131-3 compiler, matiec's iec2c: every
# declaration of iec/ is accepted on a 32- and a 64-bit target, and the matiec binding of
# iec/matiec/ compiles with gcc for both and runs against libkorvan: tests/iec/binding.st (a PT1
# step, a refused parameter, the PWM schedule's references) and the example
# examples/iec/tune_then_pid.st, each beside the same calls in C (tests/iec/<name>.c) and equal to
# them bit for bit.
#
# Usage: tests/iec_matiec.sh BUILD   (a build with libkorvan and libkorvan_host, e.g. build/release)
# iec2c comes from KORVAN_MATIEC (a built matiec folder: iec2c, lib/, lib/C/); else it is built
# into BUILD/matiec from the source KORVAN_MATIEC_SOURCE (default: the matiec-*.tar.gz of
# ../shared/third_party beside the repository); else it is the iec2c on PATH, with lib/ beside it.
# Without any of them it says so in one line and exits 0.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: tests/iec_matiec.sh BUILD}" && pwd)"
work="$build/iec-matiec"

# build_matiec SOURCE: iec2c from the source tarball, into BUILD/matiec/matiec, once per tarball.
build_matiec() {
  matiec="$build/matiec/matiec"
  if [ -x "$matiec/iec2c" ] && [ ! "$1" -nt "$matiec/iec2c" ]; then
    return
  fi
  rm -rf "$build/matiec" && mkdir -p "$build/matiec"
  tar xzf "$1" -C "$build/matiec"
  (cd "$matiec" && autoreconf -i && ./configure && make -j "${KORVAN_JOBS:-4}") \
    >"$build/matiec/build.log" 2>&1 || {
    tail -n 30 "$build/matiec/build.log"
    echo "iec: building matiec failed (log: $build/matiec/build.log)" >&2
    exit 1
  }
}

matiec=${KORVAN_MATIEC:-}
if [ -z "$matiec" ]; then
  source=${KORVAN_MATIEC_SOURCE:-$(ls "$root"/../shared/third_party/matiec-*.tar.gz 2>/dev/null |
    head -n 1 || true)}
  on_path=$(command -v iec2c || true)
  if [ -n "$source" ] && [ -r "$source" ]; then
    build_matiec "$source"
  elif [ -n "$on_path" ] && [ -d "$(dirname "$on_path")/lib/C" ]; then
    matiec=$(dirname "$on_path")
  else
    echo "iec: skipped: no matiec source or iec2c (KORVAN_MATIEC_SOURCE names its .tar.gz," \
      "KORVAN_MATIEC a built matiec)"
    exit 0
  fi
fi
[ -x "$matiec/iec2c" ] || { echo "iec: no iec2c in $matiec" >&2; exit 1; }

# compile NAME OPTIONS... FILE...: the files as one compilation unit through iec2c into $work/NAME.
compile() {
  local name=$1
  shift
  local options=()
  while [[ $1 == -* ]]; do options+=("$1"); shift; done
  rm -rf "${work:?}/$name" && mkdir -p "$work/$name"
  cat "$@" >"$work/$name/program.st"
  if ! "$matiec/iec2c" "${options[@]}" -I "$matiec/lib" -T "$work/$name" "$work/$name/program.st" \
    >"$work/$name/iec2c.log" 2>&1; then
    cat "$work/$name/iec2c.log"
    echo "iec: iec2c refuses $name, made of: ${*#"$root/"} (the lines are those of $work/$name/program.st)" >&2
    exit 1
  fi
}

iec="$root/iec"
blocks=()
for file in "$iec"/*.st; do
  case $(basename "$file") in korvan_*) ;; *) blocks+=("$file") ;; esac
done
for bits in 32 64; do
  compile "declarations-$bits" "$iec/korvan_address_$bits.st" "$iec/korvan_types.st" \
    "$iec/korvan_status.st" "${blocks[@]}"
done
# The schedule's tables are references (-r).
compile all_blocks -r "$iec/korvan_status.st" "$iec"/matiec/*.st
compile binding -r "$iec/korvan_status.st" "$iec/matiec/pt1.st" "$iec/matiec/pwmschedule.st" \
  "$iec/matiec/oscillationtuning.st" "$iec/matiec/robusttuning.st" \
  "$root/tests/iec/binding.st"
compile tune_then_pid "$iec/korvan_status.st" "$iec"/matiec/{oscillationtuning,pid,pt2,timedelay}.st \
  "$root/examples/iec/tune_then_pid.st"

# The C that iec2c writes, with matiec's run-time headers, korvan.h in every unit, and its own
# warnings (unused standard blocks) left to it.
cflags=(-O2 -std=gnu11 -include korvan.h -I "$root/include" -I "$root/host" -I "$matiec/lib/C"
  -Wno-unused-function -Wno-unused-variable -Wno-unused-but-set-variable)
# POUS.c, without a configuration, is meant to be included after POUS.h. The 32-bit build holds
# the records against the storage sized on this target.
(cd "$work/all_blocks" && printf '#include "POUS.h"\n#include "POUS.c"\n' >pous_unit.c &&
  gcc "${cflags[@]}" -I . -Werror -c pous_unit.c -o pous_unit.o &&
  gcc -m32 "${cflags[@]}" -I . -Werror -c pous_unit.c -o pous_unit_32.o) ||
  { echo "iec: the binding's C does not compile" >&2; exit 1; }

# run NAME CONFIGURATION RESOURCE: the program NAME with its C twin tests/iec/NAME.c.
run() {
  (cd "$work/$1" && gcc "${cflags[@]}" -I . "$2.c" "$3.c" "$root/tests/iec/$1.c" \
    "$build/libkorvan_host.a" "$build/libkorvan.a" -lstdc++ -lm -pthread -o "$1") ||
    { echo "iec: $1 does not build" >&2; exit 1; }
  "$work/$1/$1" || { echo "iec: $1 does not run as its C twin does" >&2; exit 1; }
}
run binding Config0 Res0
run tune_then_pid Plant Cpu
echo "iec: iec2c accepts every file of iec/ and iec/matiec/; the ST programs run as the C entries do"
