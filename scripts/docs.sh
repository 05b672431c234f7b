#!/usr/bin/env bash
# Regenerates the block reference pages in docs/blocks/: the record and status tables, the index,
# the C examples (from docs/blocks/snippets/) and the pictures, which korvan-docs draws by running
# the module's blocks. The prose of the pages is written by hand and kept as it is.
#
# Usage: scripts/docs.sh [--module PATH] [--out DIR]   regenerate (into DIR instead of docs/blocks)
#        scripts/docs.sh --check                       fail when the committed pages are stale
# A module that cannot be loaded or a folder that cannot be written is refused with one line and
# exit status 2.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/release"

check=0
args=()
while (($# > 0)); do
  case "$1" in
    --check) check=1 ;;
    --module | --out)
      if (($# < 2)); then
        echo "scripts/docs.sh: $1 needs a value" >&2
        exit 2
      fi
      args+=("$1" "$2")
      shift
      ;;
    *)
      echo "scripts/docs.sh: unknown argument '$1'; expected --check, --module PATH or --out DIR" >&2
      exit 2
      ;;
  esac
  shift
done

if ((check)) && [ ${#args[@]} -gt 0 ] && [[ " ${args[*]} " == *" --out "* ]]; then
  echo "scripts/docs.sh: --check compares docs/blocks with a fresh folder of its own; leave out --out" >&2
  exit 2
fi

"$root/scripts/deps.sh"
mkdir -p "$build"
# The build speaks only when it fails.
log="$build/docs-build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" -j "$(nproc)" --target korvan-docs korvan korvan_docs_snippets; } \
  >"$log" 2>&1; then
  cat "$log"
  echo "scripts/docs.sh: the build failed (log: $log)" >&2
  exit 1
fi
docs="$build/tools/docs/korvan-docs"

if ((check == 0)); then
  exec "$docs" --source "$root" "${args[@]}"
fi

# The check: regenerate into a fresh folder and compare it with the committed pages, both ways.
fresh="$(mktemp -d)"
trap 'rm -rf "$fresh"' EXIT
"$docs" --source "$root" --out "$fresh" "${args[@]}" >/dev/null
stale=0
for file in "$fresh"/*; do
  name="docs/blocks/$(basename "$file")"
  if ! cmp -s "$file" "$root/$name"; then
    echo "stale: $name differs from what scripts/docs.sh generates" >&2
    stale=1
  fi
done
for file in "$root"/docs/blocks/*.md "$root"/docs/blocks/*.svg; do
  if [ ! -e "$fresh/$(basename "$file")" ]; then
    echo "stale: docs/blocks/$(basename "$file") is not generated any more" >&2
    stale=1
  fi
done
if ((stale)); then
  echo "regenerate the pages with scripts/docs.sh and commit them" >&2
  exit 1
fi
echo "docs: the block pages in docs/blocks/ are up to date"
