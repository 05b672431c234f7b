#!/usr/bin/env bash
# Runs the commands of the pages as a reader types them, in a copy of the source tree with a home
# folder of its own (so that ~/korvan is a fresh prefix):
#   - README.md's Getting started: every sh block of the section, with its my_loop.c and
#     my_project/CMakeLists.txt;
#   - README.md's korvan-sim identify block, with the korvan-sim that Getting started built;
#   - python/README.md's install block: the example from the installed package, with Debian's
#     python3 and with a venv; and its pip block: the package in the venv, found by pkg-config;
# then, from that installed package, the Python front's status codes, configure() and raise_on,
# and a C program that forgets its task cycle time, which the host layer must report;
# iec/README.md's commands for a bare matiec: its ST program built with examples/iec/korvan-plc
# and run to CSV (with a matiec as tests/support/matiec.sh finds or builds it; skipped without);
# and that the README's table of the Cortex-M core flags is what cmake/arm-none-eabi.cmake builds
# with.
# Usage: documented_commands_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1
work=$2/documented-commands
copy="$work/source"
home="$work/home"
rm -rf "$work"
mkdir -p "$copy" "$home"

step() { echo "--- $*"; }

# blocks FILE START LANGUAGE [first]: the body of every ```LANGUAGE block after the line START, up
# to the next heading of the same level ("## ") or the end of the file; with "first", of the
# first one only.
blocks() {
  awk -v start="$2" -v fence="\`\`\`$3" -v first="${4:-}" '
    index($0, start) == 1 { on = 1; next }
    on && /^## / { exit }
    on && $0 == fence { inside = 1; next }
    inside && $0 == "```" { inside = 0; if (first) exit; next }
    inside { print }' "$1"
}

# in_copy COMMANDS: runs them in the copy as a reader's shell would, with the test's home.
in_copy() {
  (cd "$copy" && HOME="$home" bash -euo pipefail -c "$1")
}

step "a copy of the source tree in $copy"
tar -C "$source" --exclude=./build --exclude=./.git --exclude=./.venv -cf - . | tar -C "$copy" -xf -

getting_started=$(blocks "$source/README.md" "## Getting started" sh)
[ -n "$getting_started" ] || {
  echo "README.md: Getting started has no sh block" >&2
  exit 1
}
# snippet NAME: the fenced block after the README's <!-- getting-started: NAME ... --> line.
snippet() {
  sed -n "\|^<!-- getting-started: $1|,/^\`\`\`\$/p" "$source/README.md" | sed '1,2d;$d'
}
snippet my_loop.c >"$copy/my_loop.c"
mkdir -p "$copy/my_project"
snippet my_project/CMakeLists.txt >"$copy/my_project/CMakeLists.txt"
cp "$copy/my_loop.c" "$copy/my_project/"
[ -s "$copy/my_loop.c" ] && [ -s "$copy/my_project/CMakeLists.txt" ] || {
  echo "README.md: Getting started lacks my_loop.c or my_project/CMakeLists.txt" >&2
  exit 1
}
step "README.md, Getting started:"
echo "$getting_started"
in_copy "$getting_started"

identify=$(blocks "$source/README.md" "<!-- korvan-sim-identify:" sh first)
[ -n "$identify" ] || {
  echo "README.md: no korvan-sim-identify block" >&2
  exit 1
}
step "README.md, korvan-sim identify (korvan-sim is build/release/tools/korvan-sim):"
echo "$identify"
in_copy "PATH=\"$copy/build/release/tools:\$PATH\"; $identify"
grep -q '"name": "oscillation"' "$copy/relay/summary.json" &&
  grep -q '"no_recommendation": .*a logged step test of the process gives it' \
    "$copy/relay/summary.json" || {
  echo "korvan-sim identify: relay/summary.json lacks the relay setting or the step test note" >&2
  exit 1
}
grep -q '"block": "KorvanPID2DOF"' "$copy/korvan-sim-out/summary.json" || {
  echo "korvan-sim loop --setting recommended did not run the setting in KorvanPID2DOF" >&2
  exit 1
}

python_install=$(blocks "$source/python/README.md" "<!-- python-install:" sh first)
[ -n "$python_install" ] || {
  echo "python/README.md: no python-install block" >&2
  exit 1
}
step "python/README.md, from the installed package:"
echo "$python_install"
in_copy "$python_install"
[ "$(head -c 4 "$copy/loop.png" | od -An -c | tr -d ' ')" = '211PNG' ]

python_pip=$(blocks "$source/python/README.md" "<!-- python-pip:" sh first)
step "python/README.md, the package installed into the venv:"
echo "$python_pip"
found=$(in_copy "$python_pip" | tee "$work/pip.log" | tail -n 1)
echo "$found"
[ "$found" = "$home/korvan/lib" ] || {
  echo "the venv's copy found the libraries in '$found', not in $home/korvan/lib" >&2
  exit 1
}

step "the installed Python front: status codes, configure(), raise_on"
HOME="$home" PYTHONPATH="$home/korvan/lib/python" /usr/bin/python3 - <<'EOF'
import os

import korvan

home = os.environ["HOME"]
assert str(korvan.LIBRARY_DIRECTORY).startswith(os.path.join(home, "korvan")), korvan.LIBRARY_DIRECTORY
assert korvan.Status(0xC0F0000B) is korvan.Status.ErrPidOutputLimits
pid = korvan.PID(Gain=1.0, IntegrationTime=1.0, cycle=0.01)
pid.step()
assert pid.StatusCode == 0xC0F0000B, pid.status_text
assert pid.configure(MinOut=0.0, MaxOut=100.0) is korvan.Status.NoStatus
pid.step()  # the call after configure() takes the set
assert pid.Active
pt1 = korvan.PT1(Gain=1.0, TimeConstant=1.0, cycle=0.01)
pt1.step()
assert pt1.configure(Gain=2.0) is korvan.Status.NoStatus
pt1.step()
assert pt1.GainUsed == 2.0
assert korvan.robustness(pid, pt1).stable and korvan.Loop.feedback(pid, pt1).run(n=3).time[-1] == 0.02
try:
    pt1.configure(TimeConstant=-1.0)
    raise AssertionError("a refused set did not raise")
except korvan.ParameterError as refused:
    assert refused.status == 0x80F00415, refused
try:
    korvan.PT1(TimeConstant=-1.0, cycle=0.01, raise_on="error").step()
    raise AssertionError("raise_on did not raise")
except korvan.BlockError as error:
    assert error.status == 0xC0F00415, error
print("installed front: status codes, configure() and raise_on as documented")
EOF

step "a program without its task cycle time, which calls no host function, links and is told so"
cat >"$work/no_cycle.c" <<'EOF'
#include <string.h>

#include "korvan.h"

int main(void) {
  KorvanPT1Instance lag;
  memset(&lag, 0, sizeof lag);
  lag.Gain = 1.0F;
  lag.Enable = 1;
  KorvanPT1(&lag); /* no KorvanHostSetTaskCycleTime before */
  KorvanPT1(&lag);
  return !lag.Active && lag.Error && lag.StatusCode == KorvanErrNoCycleTime ? 0 : 1;
}
EOF
export PKG_CONFIG_PATH="$home/korvan/lib/pkgconfig"
# shellcheck disable=SC2046  # the flags are words
cc -Wall -Werror "$work/no_cycle.c" $(pkg-config --cflags --libs korvan-host) -o "$work/no_cycle"
# From another folder with an empty library path, as a service starts a program: the rpath of the
# pkg-config file finds the library.
(cd / && env -u LD_LIBRARY_PATH "$work/no_cycle") 2>"$work/no_cycle.err"
cat "$work/no_cycle.err"
[ "$(grep -c 'KorvanHostSetTaskCycleTime' "$work/no_cycle.err")" = 1 ] || {
  echo "the host layer did not report the missing cycle time once" >&2
  exit 1
}
step "iec/README.md, a bare matiec: the program built with korvan-plc, run, its CSV"
# shellcheck source=tests/support/matiec.sh
source "$source/tests/support/matiec.sh"
if find_matiec "$source" "$2"; then
  ln -sfn "$matiec" "$home/matiec"
  sed -n '/^<!-- iec-program: loop.st/,/^```$/p' "$source/iec/README.md" | sed '1,2d;$d' \
    >"$copy/loop.st"
  [ -s "$copy/loop.st" ] || { echo "iec/README.md has no iec-program block" >&2; exit 1; }
  bare_matiec=$(blocks "$source/iec/README.md" "<!-- bare-matiec:" sh first)
  [ -n "$bare_matiec" ] || { echo "iec/README.md: no bare-matiec block" >&2; exit 1; }
  echo "$bare_matiec"
  in_copy "$bare_matiec"
  # The loop settles at its set point, 40, within the 30 s it ran.
  awk -F, 'NR == 1 && $3 != "Main.Controller.Out" { exit 1 }
    END { exit !(NR == 3001 && $4 > 39.5 && $4 < 40.5) }' "$copy/loop.csv" || {
    head -n 2 "$copy/loop.csv"
    tail -n 1 "$copy/loop.csv"
    echo "the ST loop's CSV is not 3000 cycles that end at its set point" >&2
    exit 1
  }
  tail -n 1 "$copy/loop.csv"
else
  echo "iec/README.md's matiec commands: skipped, no matiec (KORVAN_MATIEC_SOURCE, KORVAN_MATIEC)"
fi
step "README.md's Cortex-M core flags against cmake/arm-none-eabi.cmake"
for core in m0plus m4f m7; do
  flags=$(sed -n "/KORVAN_CORTEX_M STREQUAL \"$core\"/{n;s/.*korvan_core_flags \"\(.*\)\")/\1/p}" \
    "$source/cmake/arm-none-eabi.cmake")
  grep -qF "| \`$core\` | \`$flags\` |" "$source/README.md" || {
    echo "README.md does not give $core's flags as the toolchain file has them: '$flags'" >&2
    exit 1
  }
done
echo "the documented commands ran as written"
