#!/usr/bin/env bash
# Regenerates the files that are drawn from the library rather than written by hand: the field
# lists of include/korvan_fields.h (korvan-records, from the records of korvan.h) and the block
# list for the fuzz build, fuzz/blocks.cmake (korvan-records, from include/korvan_records.h), the IEC
# 61131-3 declarations in iec/ (korvan-iec, from the record and status lists of the headers), and
# the block reference pages in docs/blocks/ (korvan-docs: their record and status tables, index and
# C examples, from the headers and docs/snippets/, and their pictures, drawn by running the blocks
# of the module; the prose of the pages is written by hand and kept as it is), and the field
# comments of korvan.h that the Python front gives as docstrings (python/korvan/field_comments.json),
# and the README's chart of korvan-sim's main job (docs/korvan-sim-loop.svg), and the logged tests
# that the README's korvan-sim identify reads (examples/data/).
# With --check it regenerates them into the build tree instead, and fails, naming every file,
# when the committed ones differ; scripts/test.sh runs that check.
#
# Usage: scripts/docs.sh [--module PATH] [--out FOLDER | --check]
#   --module PATH  the libkorvan.so whose blocks are drawn (default: the release build's)
#   --out FOLDER   the folder that receives the generated files (default: the repository)
#   --check        compare with the committed files instead of writing them
# KORVAN_JOBS sets the number of parallel build jobs (default: one per core).
# Bad input (an unknown option, a missing module, a folder that cannot be written) gets one line
# and exit status 2.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"

# The folders, below the output folder, that the generators write: every file in them but a
# README.md comes from generate() (docs/blocks/README.md, the index of the pages, does too).
generated=(iec docs/blocks examples/data)
# Generated files among hand-written ones: the field lists, the fuzz build's block list, korvan.h's
# field comments for the Python front's docstrings, and the README's chart of the main job.
files=(include/korvan_fields.h fuzz/blocks.cmake python/korvan/field_comments.json
  docs/korvan-sim-loop.svg)

# The field lists first: the library and the other generators are built on them.
records() {
  "$build/tools/records/korvan-records" "$root" "$1"
}

# Writes every generated folder below the folder $1. The declarations come from the headers
# alone; what is drawn by running the blocks (the pictures of the block pages) is to come from
# the module $2. A new generator writes its folder here and adds it to `generated`.
generate() {
  local out=$1
  "$build/tools/iec/korvan-iec" "$out/iec" >/dev/null
  mkdir -p "$out/python/korvan"
  "$build/tools/docs/korvan-docs" --module "$2" --source "$root" --out "$out/docs/blocks" \
    --comments "$out/python/korvan/field_comments.json" --samples "$out/examples/data" >/dev/null
  local sim="$build/docs-sim"
  rm -rf "$sim"
  "$build/tools/korvan-sim" --module "$2" --out "$sim" >/dev/null
  cp "$sim/loop-oscillation-setpoint.svg" "$out/docs/korvan-sim-loop.svg"
  rm -rf "$sim"
}

refuse() {
  echo "scripts/docs.sh: $*" >&2
  exit 2
}

module=""
out="$root"
check=0
while (($# > 0)); do
  case $1 in
    --module) (($# > 1)) || refuse "--module needs the path of a libkorvan.so"; module=$2; shift ;;
    --out) (($# > 1)) || refuse "--out needs a folder"; out=$2; shift ;;
    --check) check=1 ;;
    -h | --help) sed -n '2,19s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) refuse "unknown argument '$1' (--module PATH, --out FOLDER, --check)" ;;
  esac
  shift
done
if [ -n "$module" ] && [ ! -r "$module" ]; then
  refuse "no module at $module"
fi
if ((check)); then
  out="$build/docs-check"
  rm -rf "$out"
fi
if ! mkdir -p "$out" 2>/dev/null || ! touch "$out/.docs-probe" 2>/dev/null; then
  refuse "cannot write to the folder $out"
fi
rm -f "$out/.docs-probe"

# The generators and the module; a first configure leaves out what needs the test packages.
mkdir -p "$build"
options=()
if [ ! -f "$build/CMakeCache.txt" ]; then
  options=(-DKORVAN_BUILD_TESTS=OFF -DKORVAN_BUILD_BENCH=OFF -DKORVAN_BUILD_EXAMPLES=OFF)
fi
log="$build/docs-build.log"
jobs=${KORVAN_JOBS:-$(nproc)}
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release "${options[@]}" &&
  cmake --build "$build" -j "$jobs" --target korvan-records &&
  records "$out" &&
  cmake --build "$build" -j "$jobs" --target korvan korvan-iec korvan-docs korvan-sim; } >"$log" 2>&1; then
  cat "$log"
  echo "scripts/docs.sh: the build failed (log: $log)" >&2
  exit 1
fi
module=${module:-$build/libkorvan.so}

generate "$out" "$module"

if ((!check)); then
  for folder in "${generated[@]}"; do
    echo "docs: wrote $folder/ ($(find "$out/$folder" -type f ! -name README.md | wc -l) files)"
  done
  echo "docs: wrote ${files[*]}"
  exit 0
fi
stale=()
for folder in "${generated[@]}"; do
  while IFS= read -r file; do
    cmp -s "$out/$folder/$file" "$root/$folder/$file" || stale+=("$folder/$file")
  done < <(cd "$out/$folder" && find . -type f | sed 's|^\./||' | sort)
  # A committed file that the generators no longer write is stale too.
  while IFS= read -r file; do
    [ -e "$out/$folder/$file" ] || stale+=("$folder/$file")
  done < <(cd "$root/$folder" 2>/dev/null && find . -type f ! -name README.md | sed 's|^\./||' | sort)
done
for file in "${files[@]}"; do
  cmp -s "$out/$file" "$root/$file" || stale+=("$file")
done
if ((${#stale[@]} > 0)); then
  printf 'docs: %s differs from what scripts/docs.sh generates\n' "${stale[@]}" >&2
  echo "docs: regenerate with scripts/docs.sh and commit the result" >&2
  exit 1
fi
echo "docs: the committed $(printf "%s/ " "${generated[@]}")$(printf "%s " "${files[@]}")are what scripts/docs.sh generates"
