#!/usr/bin/env bash
# Builds the project and passes every test, stage by stage: the whole suite in a release build
# (examples and install test included), the check that the generated files (the field lists of
# include/korvan_fields.h, iec/, docs/blocks/, ...) are what their generators write, the generated
# Structured Text through matiec's IEC 61131-3 compiler (skipped without its source), the blocks
# in OpenPLC v3's runtime from its own compile script to Modbus TCP (skipped without its source), an
# address/undefined-behaviour sanitizer build, a 32-bit build, a thread-sanitizer build (the
# consumers of a system reference record in other threads), the release suite under valgrind
# memcheck, the Cortex-M0+, M4F and M7 builds under qemu-system-arm against the host, and the
# Python front's tests against the release build.
#
# Each stage prints one line; its whole output goes to build/logs/<stage>.log, and a stage that
# fails shows the end of its log and stops the script. KORVAN_JOBS sets the number of parallel
# jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KORVAN_JOBS:-$(nproc)}
logs=build/logs
mkdir -p "$logs"
passed=0

# fail STAGE WHAT: the end of the stage's log, less the lines of tests that passed, then stop.
fail() {
  echo "$1: $2; the end of $logs/$1.log:"
  grep -vE '^ +Start +[0-9]+: |Passed +[0-9.]+ sec$' "$logs/$1.log" | tail -n 60
  echo "$1: $2 (whole log: $logs/$1.log)" >&2
  exit 1
}

# suite NAME CMAKE-OPTIONS...: configures and builds build/NAME, then runs its tests with ctest.
suite() {
  local name=$1 start=$SECONDS
  shift
  local log="$logs/$name.log"
  { cmake -S . -B "build/$name" "$@" && cmake --build "build/$name" -j "$jobs"; } >"$log" 2>&1 ||
    fail "$name" "the build failed"
  local built=$((SECONDS - start))
  ctest --test-dir "build/$name" --output-on-failure -j "$jobs" >>"$log" 2>&1 ||
    fail "$name" "tests failed"
  local summary
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1)
  passed=$((passed + $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")))
  printf '%-9s built in %3d s; %s (%d s)\n' "$name" "$built" "$summary" $((SECONDS - start - built))
}

scripts/deps.sh build test iec cortexm >"$logs/deps.log" 2>&1 ||
  fail deps "installing the packages failed"
echo "deps      every package of scripts/deps.sh build test iec cortexm is installed"

suite release -DCMAKE_BUILD_TYPE=Release -DKORVAN_BUILD_TESTS=ON -DKORVAN_BUILD_BENCH=ON \
  -DKORVAN_BUILD_TOOLS=ON -DKORVAN_BUILD_EXAMPLES=ON

scripts/docs.sh --check >"$logs/docs.log" 2>&1 || fail docs "the committed generated files are stale"
printf '%-9s %s\n' docs "$(tail -n 1 "$logs/docs.log" | sed 's/^docs: //')"

KORVAN_JOBS=$jobs tests/iec_matiec.sh build/release >"$logs/iec.log" 2>&1 ||
  fail iec "iec2c refuses a generated file, or the ST program does not run as the C entries do"
printf '%-9s %s\n' iec "$(tail -n 1 "$logs/iec.log" | sed 's/^iec: //')"

KORVAN_JOBS=$jobs tests/openplc.sh build/release >"$logs/openplc.log" 2>&1 ||
  fail openplc "OpenPLC does not build or run the blocks, or its values are not the C loops'"
printf '%-9s %s\n' openplc "$(tail -n 1 "$logs/openplc.log" | sed 's/^openplc: //')"

suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_SANITIZE=address,undefined \
  -DKORVAN_BUILD_BENCH=OFF
suite m32 -DCMAKE_BUILD_TYPE=Release -DKORVAN_M32=ON -DKORVAN_BUILD_BENCH=OFF
# The tools are left out: the consumers are the record tests and the record example.
suite tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAN_SANITIZE=thread -DKORVAN_BUILD_BENCH=OFF \
  -DKORVAN_BUILD_TOOLS=OFF

# Fair scheduling: valgrind runs one thread at a time, and without it a thread that spins (the
# record tests' consumer) can keep the other from running for seconds.
start=$SECONDS
: >"$logs/valgrind.log"
for binary in korvan_tests korvan_tool_tests; do
  valgrind --fair-sched=yes --error-exitcode=1 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible --suppressions=tests/valgrind.supp -q \
    "build/release/tests/$binary" --gtest_brief=1 >>"$logs/valgrind.log" 2>&1 ||
    fail valgrind "memcheck found errors in $binary, or a test failed"
done
count=$(sed -nE 's/^\[  PASSED  \] ([0-9]+) tests?\..*/\1/p' "$logs/valgrind.log" | awk '{ n += $1 } END { print n }')
passed=$((passed + count))
printf '%-9s %s tests of korvan_tests and korvan_tool_tests clean under memcheck (%d s)\n' \
  valgrind "$count" $((SECONDS - start))

# The scenario of tests/target on three Cortex-M cores under emulation, bit for bit against the
# release build's, and the library's exp on each against MPFR's digests.
start=$SECONDS
KORVAN_JOBS=$jobs scripts/cortex-m.sh build/release/tests/target/korvan-scenario \
  >"$logs/cortex-m.log" 2>&1 || fail cortex-m "a Cortex-M build differs from the host, or failed"
printf '%-9s %s, %s (%d s)\n' cortex-m \
  "$(grep -c 'bit-identical' "$logs/cortex-m.log") runs on M0+, M4F and M7 bit-identical to the host" \
  "exp correctly rounded on $(grep -c 'correctly rounded as' "$logs/cortex-m.log") cores" \
  $((SECONDS - start))

# The Python front against the release build, with Debian's interpreter, which sees the NumPy,
# SciPy and matplotlib of the test set (another python3 may come first on PATH).
start=$SECONDS
KORVAN_LIB_DIR=build/release KORVAN_REQUIRE_HELPERS=1 /usr/bin/python3 -m pytest -q python/tests >"$logs/python.log" 2>&1 ||
  fail python "tests failed"
count=$(sed -nE 's/^([0-9]+) passed.*/\1/p' "$logs/python.log" | tail -n 1)
passed=$((passed + count))
printf '%-9s %s tests of the Python front passed (%d s)\n' python "$count" $((SECONDS - start))

echo "all test suites passed"
echo "tests: $passed passed, 0 failed"
