#!/usr/bin/env bash
# The committed seed corpus is what the seed generator writes: a seed that no longer decodes as
# meant steers the fuzzer nowhere. Every folder the generator writes is compared both ways; the
# CSV reader's seeds (corpus/replaycsv/) are written by hand.
# Usage: fuzz_seeds_test.sh GENERATOR CORPUS SCRATCH
set -euo pipefail
generator=$1 corpus=$2 scratch=$3
rm -rf "$scratch"
"$generator" "$scratch" >/dev/null
stale=0
while IFS= read -r folder; do
  while IFS= read -r seed; do
    if ! cmp -s "$scratch/$folder/$seed" "$corpus/$folder/$seed"; then
      echo "stale seed: fuzz/corpus/$folder/$seed" >&2
      stale=1
    fi
  done < <(cd "$scratch/$folder" && find . -type f | sed 's|^\./||')
  while IFS= read -r seed; do
    if [ ! -e "$scratch/$folder/$seed" ]; then
      echo "seed the generator no longer writes: fuzz/corpus/$folder/$seed" >&2
      stale=1
    fi
  done < <(cd "$corpus/$folder" 2>/dev/null && find . -type f | sed 's|^\./||')
done < <(cd "$scratch" && find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | sort)
if ((stale)); then
  echo "regenerate the seeds with the fuzz build's korvan_fuzz_seeds fuzz/corpus" >&2
  exit 1
fi
echo "the committed seeds are what the generator writes"
