#!/usr/bin/env bash
# The blocks in a real PLC runtime, OpenPLC v3, headless: its toolchain and core are built from the
# source of ../shared/third_party into BUILD/openplc (once per tarball); scripts/korvan-openplc.sh
# adapts a copy of the tree (and is checked to be idempotent, undoable and to refuse a tree it
# does not know); tests/openplc/loop.st, two programs of Korvan blocks in a 5 ms and a 20 ms task,
# is compiled by OpenPLC's own compile script and run by its runtime in a network namespace of its
# own (its Modbus server binds every address), and tests/openplc/twin.c reads every cycle's values
# over Modbus TCP and holds them against the same loops in C, bit for bit.
#
# Usage: tests/openplc.sh BUILD   (a build with libkorvan and the host layer, e.g. build/release)
# The source is KORVAN_OPENPLC_SOURCE, else the openplc_v3-*.tar.gz of ../shared/third_party beside
# the repository. Without it, or without a network namespace to run in (root), it says so in one
# line and exits 0.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: tests/openplc.sh BUILD}" && pwd)"
jobs=${KORVAN_JOBS:-4}
work="$build/openplc"

source=${KORVAN_OPENPLC_SOURCE:-$(ls "$root"/../shared/third_party/openplc_v3-*.tar.gz 2>/dev/null |
  head -n 1 || true)}
if [ -z "$source" ] || [ ! -r "$source" ]; then
  echo "openplc: skipped: no OpenPLC v3 source (KORVAN_OPENPLC_SOURCE names its .tar.gz)"
  exit 0
fi
if ! unshare -n true 2>/dev/null; then
  echo "openplc: skipped: no network namespace of its own for the runtime (unshare -n needs root)"
  exit 0
fi

# The runtime's toolchain and core, as its background_installer.sh builds them for Linux, with the
# libraries in a prefix of the build tree: BUILD/openplc/pristine/<tree> and BUILD/openplc/deps.
pristine="$work/pristine"
deps="$work/deps"
stamp="$work/pristine.done"
if [ ! -f "$stamp" ] || [ "$source" -nt "$stamp" ]; then
  rm -rf "$pristine" "$deps" "$stamp" && mkdir -p "$pristine" "$deps"
  tar xzf "$source" -C "$pristine"
  tree=$(find "$pristine" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if ! (
    set -e
    cd "$tree"
    (cd utils/matiec_src && autoreconf -i && ./configure && make -j "$jobs")
    cp utils/matiec_src/iec2c webserver/
    g++ utils/st_optimizer_src/st_optimizer.cpp -o webserver/st_optimizer
    g++ -std=c++11 utils/glue_generator_src/glue_generator.cpp -o webserver/core/glue_generator
    (cd utils/libmodbus_src && ./autogen.sh && ./configure --prefix="$deps" &&
      make -j "$jobs" install)
    (cd utils/snap7_src/build/linux && make -j "$jobs" all)
    mkdir -p "$deps/lib" && cp utils/snap7_src/build/bin/linux/libsnap7.so "$deps/lib/"
    (cd utils/dnp3_src && cmake . -DCMAKE_INSTALL_PREFIX="$deps" && make -j "$jobs" &&
      make install)
    cd webserver && ./scripts/change_hardware_layer.sh blank_linux && echo "" >scripts/ethercat
  ) >"$work/build.log" 2>&1; then
    tail -n 30 "$work/build.log"
    echo "openplc: building OpenPLC failed (log: $work/build.log)" >&2
    exit 1
  fi
  touch "$stamp"
fi
tree_name=$(basename "$(find "$pristine" -mindepth 1 -maxdepth 1 -type d | head -n 1)")
echo "openplc: OpenPLC built in $pristine/$tree_name"

# Korvan installed into a prefix of its own, as a PLC engineer installs it, for the adapt script.
prefix="$work/korvan"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "openplc: installing Korvan failed" >&2; exit 1; }
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"

# A fresh copy of the built tree for every run, so that the script meets OpenPLC's own files.
run="$work/run"
rm -rf "$run" && mkdir -p "$run" && cp -a "$pristine/$tree_name" "$run/"
tree="$run/$tree_name"
adapt="$root/scripts/korvan-openplc.sh"
script="$tree/webserver/scripts/compile_program.sh"
cp "$script" "$work/compile_program.original"

# fails WHAT COMMAND...: the command must fail with status 2 and one line on stderr.
refuses() {
  local what=$1 status=0
  shift
  "$@" >"$work/refusal.out" 2>"$work/refusal.err" || status=$?
  if [ "$status" != 2 ] || [ "$(wc -l <"$work/refusal.err")" != 1 ] || [ -s "$work/refusal.out" ]; then
    cat "$work/refusal.out" "$work/refusal.err"
    echo "openplc: the adapt script does not refuse $what in one line with status 2" >&2
    exit 1
  fi
}
mkdir -p "$run/not-openplc/webserver/scripts" && echo '#!/bin/bash' >"$run/not-openplc/webserver/scripts/compile_program.sh"
refuses "a tree without OpenPLC's compile lines" "$adapt" "$run/not-openplc"
refuses "a missing tree" "$adapt" "$run/no-such-tree"
refuses "no tree" "$adapt"
"$adapt" "$tree" >"$work/adapt.log"
cp "$script" "$work/compile_program.adapted"
"$adapt" "$tree" >>"$work/adapt.log"
cmp -s "$script" "$work/compile_program.adapted" ||
  { echo "openplc: adapting twice gives another script than adapting once" >&2; exit 1; }
"$adapt" --undo "$tree" >>"$work/adapt.log"
cmp -s "$script" "$work/compile_program.original" && [ ! -e "$script.korvan-original" ] ||
  { echo "openplc: --undo does not give OpenPLC's script back" >&2; exit 1; }
"$adapt" --undo "$tree" >>"$work/adapt.log"
"$adapt" "$tree" >>"$work/adapt.log"
cmp -s "$script" "$work/compile_program.adapted" ||
  { echo "openplc: adapting after --undo gives another script" >&2; exit 1; }

# iec/README.md's commands as a reader types them, in a home of their own: ~/korvan the installed
# Korvan, ~/OpenPLC_v3 the tree, and in a folder with the repository's scripts/ and iec/, its
# example program as loop.st. They adapt the tree again (with the flags of ~/korvan) and compile
# the example with OpenPLC's script.
home="$work/home"
docs="$work/docs"
rm -rf "$home" "$docs" && mkdir -p "$home" "$docs"
ln -s "$prefix" "$home/korvan" && ln -s "$tree" "$home/OpenPLC_v3"
cp -r "$root/scripts" "$root/iec" "$docs/"
sed -n '/^<!-- iec-program: loop.st/,/^```$/p' "$root/iec/README.md" | sed '1,2d;$d' >"$docs/loop.st"
commands=$(awk '/^<!-- openplc: the commands/ { on = 1; next }
  on && $0 == "```sh" { inside = 1; next } inside && $0 == "```" { exit } inside { print }' \
  "$root/iec/README.md")
[ -n "$commands" ] && [ -s "$docs/loop.st" ] ||
  { echo "openplc: iec/README.md has no OpenPLC commands or no example program" >&2; exit 1; }
export CPATH="$deps/include" LIBRARY_PATH="$deps/lib" LD_LIBRARY_PATH="$deps/lib"
# libmodbus lies in the build tree, not where OpenPLC's installer puts it: among pkg-config's own
# folders, which the commands' PKG_CONFIG_PATH comes in front of.
system_pc=$(pkg-config --variable pc_path pkg-config)
if ! (cd "$docs" && PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig:$system_pc" HOME="$home" \
  bash -euo pipefail -c "$commands") \
  >"$work/readme.log" 2>&1 || ! grep -q "Compilation finished successfully" "$work/readme.log"; then
  tail -n 30 "$work/readme.log"
  echo "openplc: iec/README.md's OpenPLC commands do not run as written (log: $work/readme.log)" >&2
  exit 1
fi

# The program: the status codes, the binding of the blocks it uses, and tests/openplc/loop.st
# with its rings written in, as one file in OpenPLC's st_files/.
expand_rings() {
  awk '
    NR == FNR {
      if (match($0, /\(\*@ring [0-9]+ [0-9]+ [^*]*\*\)/)) layout[++n] = substr($0, RSTART + 8, RLENGTH - 10)
      next
    }
    /\(\*@ring-vars\*\)/ {
      k = split(layout[++v], w, " ")
      # matiec takes located variables in a section of their own.
      print "VAR\n  RingSlot : INT;\nEND_VAR\nVAR"
      for (e = 0; e < w[2] + 0; ++e)
        for (f = 3; f <= k; ++f) {
          split(w[f], part, ":")
          print "  Ring_" e "_" (f - 3) " AT %MD" (w[1] + e * (k - 2) + f - 3) " : " part[1] ";"
        }
      print "END_VAR"
      next
    }
    /\(\*@ring / {
      k = split(layout[++r], w, " ")
      print "    CASE RingSlot OF"
      for (e = 0; e < w[2] + 0; ++e) {
        line = "      " e ":"
        for (f = 3; f <= k; ++f)
          line = line " Ring_" e "_" (f - 3) " := " substr(w[f], index(w[f], ":") + 1) ";"
        print line
      }
      print "    END_CASE;\n    RingSlot := (RingSlot + 1) MOD " w[2] ";"
      next
    }
    { print }' "$1" "$1"
}
iec="$root/iec"
{
  cat "$iec/korvan_status.st" "$iec"/matiec/{taskclock,pid,limiter,pt2,timedelay,pwm,pt1,pwmschedule}.st
  expand_rings "$root/tests/openplc/loop.st"
} >"$tree/webserver/st_files/korvan_twin.st"

# OpenPLC's own compile step, with the libraries of its build in the build tree.
export PKG_CONFIG_PATH="$deps/lib/pkgconfig:$PKG_CONFIG_PATH"
if ! (cd "$tree/webserver" && ./scripts/compile_program.sh korvan_twin.st) >"$work/compile.log" 2>&1 ||
  ! grep -q "Compilation finished successfully" "$work/compile.log"; then
  tail -n 40 "$work/compile.log"
  echo "openplc: OpenPLC's compile script does not build the program (log: $work/compile.log)" >&2
  exit 1
fi

gcc -O2 -std=c11 -Wall -Wextra -Werror -I "$root/include" "$root/tests/openplc/twin.c" \
  "$build/libkorvan.a" "$build/libkorvan_host.a" -lstdc++ -lm -pthread -o "$work/twin"

# The runtime in a network namespace of its own, loopback only: it listens for commands on
# 127.0.0.1:43628 and, once told, serves Modbus TCP on port 502 of every address it has.
run_runtime() {
  ip link set lo up
  (cd "$tree/webserver/core" && exec ./openplc) >"$work/runtime.log" 2>&1 &
  local runtime=$!
  # shellcheck disable=SC2064  # the runtime's id now
  trap "kill -9 $runtime 2>/dev/null || true" EXIT
  local tries=0
  until { exec 3<>/dev/tcp/127.0.0.1/43628; } 2>/dev/null; do
    ((++tries < 100)) || { echo "openplc: the runtime does not listen for commands" >&2; return 1; }
    sleep 0.1
  done
  printf 'start_modbus(502)\n' >&3
  exec 3>&-
  local status=0
  "$work/twin" 127.0.0.1 502 || status=$?
  { exec 3<>/dev/tcp/127.0.0.1/43628 && printf 'quit()\n' >&3 && exec 3>&-; } 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$runtime" 2>/dev/null || break
    sleep 0.1
  done
  return "$status"
}
export -f run_runtime
export tree work
if ! unshare -n bash -c 'set -euo pipefail; run_runtime' >"$work/twin.log" 2>&1; then
  cat "$work/twin.log"
  tail -n 20 "$work/runtime.log"
  echo "openplc: the runtime's values are not the C loops' (logs: $work/twin.log, $work/runtime.log)" >&2
  exit 1
fi
cat "$work/twin.log"
# The blocks had their cycle times from the task clocks: the host layer never had to say it.
if grep -q "korvan host:" "$work/runtime.log"; then
  grep "korvan host:" "$work/runtime.log"
  echo "openplc: a block asked for a cycle time that no task clock had set" >&2
  exit 1
fi
echo "openplc: built by OpenPLC's compile script as scripts/korvan-openplc.sh adapts it, run by its" \
  "runtime: $(sed -n 's/^openplc: //p' "$work/twin.log")"
