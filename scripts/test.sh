#!/usr/bin/env bash
# Builds the project and passes every test: a release build and an address/undefined-behaviour
# sanitizer build, each running the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

suite() {
  local name=$1
  shift
  echo "=== $name"
  cmake -S . -B "build/$name" "$@" >/dev/null
  cmake --build "build/$name" -j "$jobs"
  ctest --test-dir "build/$name" --output-on-failure -j "$jobs"
}

suite release -DCMAKE_BUILD_TYPE=Release
suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_SANITIZE=address,undefined \
  -DKORVAN_BUILD_BENCH=OFF
echo "all test suites passed"
