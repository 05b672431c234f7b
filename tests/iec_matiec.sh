#!/usr/bin/env bash
# The generated Structured Text through a real IEC 61131-3 compiler, matiec's iec2c: every
# declaration of iec/ is accepted on a 32- and a 64-bit target; the C that iec2c writes for the
# matiec binding of iec/matiec/ compiles as C11 and as C++11 (and C++20), for both, without a
# diagnostic from the binding's lines; and it runs against libkorvan: tests/iec/binding.st (the task
# clock, a block without a cycle time, TIME parameters to the nearest REAL, a PT1 step, a refused
# parameter, the PWM schedule's references, read over the whole of their type under the address
# sanitizer), as C and as C++, and the example examples/iec/tune_then_pid.st, each beside the same
# calls in C (tests/iec/<name>.c) and equal to them bit for bit.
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

# shellcheck source=tests/support/matiec.sh
source "$root/tests/support/matiec.sh"
if ! find_matiec "$root" "$build"; then
  echo "iec: skipped: no matiec source or iec2c (KORVAN_MATIEC_SOURCE names its .tar.gz," \
    "KORVAN_MATIEC a built matiec)"
  exit 0
fi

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
    echo "iec: iec2c refuses $name, made of: ${*#"$root/"} (the lines are those of $work/$name/program.st, with embedded C counted twice;" \
      "examples/iec/korvan-plc names each file's lines)" >&2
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
compile binding -r "$iec/korvan_status.st" \
  "$iec"/matiec/{taskclock,pt1,timedelay,pwmschedule,oscillationtuning,robusttuning}.st \
  "$root/tests/iec/binding.st"
compile tune_then_pid "$iec/korvan_status.st" \
  "$iec"/matiec/{taskclock,oscillationtuning,pid,pt2,timedelay}.st "$root/examples/iec/tune_then_pid.st"

# Two lines of matiec's run-time headers are not C++ (a `tm` of their own beside <time.h>'s, and
# a call of div that C++'s overloads make ambiguous); a runtime that compiles as C++ (OpenPLC) has
# a copy with them changed, and so has the C++ build here.
rm -rf "$work/lib-cxx" && cp -r "$matiec/lib/C" "$work/lib-cxx"
sed -i -e '/^#include <time.h>$/d' -e 's/div(IN\.tv_sec, /div((int)IN.tv_sec, /' \
  "$work/lib-cxx/iec_std_lib.h"

# The C that iec2c writes, with matiec's run-time headers and the host layer's header (and with
# it korvan.h) in every unit. matiec's own lines have warnings of their own, left to them.
flags=(-O2 -include korvan_host.h -I "$root/include")
c=(gcc -std=gnu11 "${flags[@]}" -I "$matiec/lib/C")
cxx=(g++ -std=gnu++11 "${flags[@]}" -I "$work/lib-cxx")

# binding_lines POUS.c: the line ranges of the C bodies of the Korvan function blocks.
binding_lines() {
  awk '/^  #define SetFbVar/ { start = NR } /^  #undef GetFbVar/ && start { print start, NR; start = 0 }' "$1"
}

# compile_binding NAME COMPILER...: POUS.c (meant to be included after POUS.h) compiled with every
# warning; fails on an error, or on any diagnostic from the lines of the binding.
compile_binding() {
  local name=$1
  shift
  local log="$work/all_blocks/$name.log"
  if ! (cd "$work/all_blocks" && "$@" -Wall -Wextra -Wpedantic -I . -c pous_unit.c -o "$name.o") \
    >"$log" 2>&1; then
    grep -E 'error' "$log" | head -n 20
    echo "iec: the binding does not compile with $* (log: $log)" >&2
    exit 1
  fi
  local ours
  ours=$(awk 'NR == FNR { from[NR] = $1; to[NR] = $2; n = NR; next }
    match($0, /^POUS\.c:[0-9]+:/) {
      line = substr($0, 7, RLENGTH - 7) + 0
      for (i = 1; i <= n; ++i) if (line >= from[i] && line <= to[i]) { print; break }
    }' <(binding_lines "$work/all_blocks/POUS.c") "$log")
  if [ -n "$ours" ]; then
    echo "$ours"
    echo "iec: the binding's lines have diagnostics with $* (log: $log)" >&2
    exit 1
  fi
}
printf '#include "POUS.h"\n#include "POUS.c"\n' >"$work/all_blocks/pous_unit.c"
# The 32-bit builds hold the records against the storage sized on this target.
compile_binding c11-64 "${c[@]}"
compile_binding c11-32 "${c[@]}" -m32
compile_binding cxx11-64 "${cxx[@]}"
compile_binding cxx11-32 "${cxx[@]}" -m32
compile_binding cxx20-64 "${cxx[@]/gnu++11/gnu++20}"

# run NAME COMPILER...: the program NAME with its C twin tests/iec/NAME.c.
run() {
  local name=$1
  shift
  (cd "$work/$name" && "$@" -w -I . Config0.c Res0.c "$root/tests/iec/$name.c" \
    "$build/libkorvan_host.a" "$build/libkorvan.a" -lstdc++ -lm -pthread -o "$name") ||
    { echo "iec: $name does not build with $*" >&2; exit 1; }
  "$work/$name/$name" || { echo "iec: $name does not run as its C twin does ($*)" >&2; exit 1; }
}
# Under the address sanitizer: no index an ST program may write reaches beyond the function
# block's own memory.
run binding "${c[@]}" -fsanitize=address,undefined -fno-sanitize-recover=all
run binding "${cxx[@]}" -x c++
run tune_then_pid "${c[@]}"
echo "iec: iec2c accepts every file of iec/ and iec/matiec/; the binding compiles as C and C++," \
  "32- and 64-bit; the ST programs run as the C entries do"
