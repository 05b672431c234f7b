#!/usr/bin/env bash
# Builds what the main job needs and runs it; arguments are passed on to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target korvan-example
exec build/release/tools/korvan-example "$@"
