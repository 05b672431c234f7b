#!/usr/bin/env bash
# The generated Structured Text through a real IEC 61131-3 compiler, matiec's iec2c: every
# declaration of iec/ is accepted on a 32- and a 64-bit target.
#
# Usage: tests/iec_matiec.sh BUILD   (a build folder, e.g. build/release)
# iec2c comes from KORVAN_MATIEC (a built matiec folder: iec2c, lib/, lib/C/), else it is built
# into BUILD/matiec from the source KORVAN_MATIEC_SOURCE (default: the matiec-*.tar.gz of
# ../shared/third_party beside the repository). Without either it says so in one line and exits 0.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: tests/iec_matiec.sh BUILD}" && pwd)"
work="$build/iec-matiec"

matiec=${KORVAN_MATIEC:-}
if [ -z "$matiec" ]; then
  source=${KORVAN_MATIEC_SOURCE:-$(ls "$root"/../shared/third_party/matiec-*.tar.gz 2>/dev/null | head -n 1 || true)}
  if [ -z "$source" ] || [ ! -r "$source" ]; then
    echo "iec: skipped: no matiec source (set KORVAN_MATIEC_SOURCE to its .tar.gz, or KORVAN_MATIEC to a built matiec)"
    exit 0
  fi
  matiec="$build/matiec/matiec"
  if [ ! -x "$matiec/iec2c" ] || [ "$source" -nt "$matiec/iec2c" ]; then
    rm -rf "$build/matiec" && mkdir -p "$build/matiec"
    tar xzf "$source" -C "$build/matiec"
    (cd "$matiec" && autoreconf -i && ./configure && make -j "${KORVAN_JOBS:-4}") \
      >"$build/matiec/build.log" 2>&1 || {
      tail -n 30 "$build/matiec/build.log"
      echo "iec: building matiec failed (log: $build/matiec/build.log)" >&2
      exit 1
    }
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
    echo "iec: iec2c refuses $name ($*)" >&2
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
echo "iec: iec2c accepts every file of iec/ on a 32- and a 64-bit target"
