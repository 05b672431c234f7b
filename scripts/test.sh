#!/usr/bin/env bash
# Builds the project and passes every test: the whole suite in a release build, an
# address/undefined-behaviour sanitizer build, a 32-bit build and a thread-sanitizer build, and
# under valgrind memcheck.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh g++-multilib valgrind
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
suite m32 -DCMAKE_BUILD_TYPE=Release -DKORVAN_M32=ON -DKORVAN_BUILD_BENCH=OFF
# The consumers of a system reference record on another core, under ThreadSanitizer.
suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_SANITIZE=thread -DKORVAN_BUILD_BENCH=OFF \
  -DKORVAN_BUILD_TOOLS=OFF

echo "=== valgrind memcheck"
valgrind --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect,possible \
  --suppressions=tests/valgrind.supp -q build/release/tests/korvan_tests --gtest_brief=1

echo "=== python"
# The Python front against the release build, with Debian's interpreter, which sees Debian's
# NumPy, SciPy and matplotlib (another python3 may come first on PATH).
scripts/deps.sh python3 python3-numpy python3-scipy python3-pytest python3-matplotlib
KORVAN_LIB_DIR=build/release /usr/bin/python3 -m pytest -q python/tests

echo "all test suites passed"
