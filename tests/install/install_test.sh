#!/usr/bin/env bash
# Installs the build into a prefix inside the build tree, compiles its block and field lists as C,
# and builds three programs against it, as applications outside the project would, then runs each:
#   - the README's Getting started program with pkg-config (korvan-host: library and host layer);
#   - examples/transfer_deadtime.c with pkg-config (korvan) and the port template instead, and
#     again with a pool too small for its delay, which must end in the block's setup error;
#   - the README's program again with CMake's find_package(Korvan).
# Usage: install_test.sh SOURCE_DIR BUILD_DIR C_COMPILER VERSION
set -euo pipefail
source=$1
build=$2
cc=$3
version=$4
work="$build/install-test"
prefix="$work/prefix"
rm -rf "$work"
mkdir -p "$work"

step() { echo "--- $*"; }

step "cmake --install into $prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
pcdir=$(dirname "$(find "$prefix" -name korvan.pc)")
export PKG_CONFIG_PATH="$pcdir"
[ "$(pkg-config --modversion korvan)" = "$version" ] || {
  echo "korvan.pc has version $(pkg-config --modversion korvan), the project $version" >&2
  exit 1
}

step "the licence in the package metadata and beside it"
grep -qx "License: Apache-2.0" "$pcdir/korvan.pc" && grep -qx "License: Apache-2.0" "$pcdir/korvan-host.pc" &&
  cmp -s "$source/LICENSE" "$(find "$prefix" -path '*/doc/*' -name LICENSE)" || {
  echo "the installed pkg-config files or share/doc do not carry the Apache-2.0 licence" >&2
  exit 1
}

step "the installed block and field lists, as C99"
# korvan_records.h includes the generated korvan_fields.h: both must be installed.
printf '%s\n' '#include "korvan_records.h"' '#define KORVAN_ONE(Field, Type, Count, Role) +1' \
  'int fields_of_pt1 = 0 KORVAN_RECORD(KorvanPT1Instance, KORVAN_ONE);' >"$work/lists.c"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Werror -c "$work/lists.c" $(pkg-config --cflags korvan) -o "$work/lists.o"

step "the README's program"
sed -n '/^<!-- getting-started: my_loop.c/,/^```$/p' "$source/README.md" | sed '1,2d;$d' \
  >"$work/my_loop.c"
[ -s "$work/my_loop.c" ] || {
  echo "README.md has no getting-started program" >&2
  exit 1
}

step "pkg-config korvan-host: $cc my_loop.c $(pkg-config --cflags --libs korvan-host)"
# shellcheck disable=SC2046  # the flags are words
"$cc" -Wall -Werror "$work/my_loop.c" $(pkg-config --cflags --libs korvan-host) \
  -o "$work/my_loop_pkgconfig"
"$work/my_loop_pkgconfig"

step "pkg-config korvan with the port template"
# shellcheck disable=SC2046
"$cc" -Wall -Werror "$source/examples/transfer_deadtime.c" "$source/examples/port/korvan_port.c" \
  -I"$source/examples" -I"$source/examples/port" $(pkg-config --cflags --libs korvan) -lm \
  -o "$work/transfer_deadtime_port"
"$work/transfer_deadtime_port" >/dev/null

step "the port template with a pool too small for the delay: the block's error and the port's word"
# shellcheck disable=SC2046
"$cc" -Wall -Werror -DKORVAN_PORT_POOL_BYTES=64U "$source/examples/transfer_deadtime.c" \
  "$source/examples/port/korvan_port.c" -I"$source/examples" -I"$source/examples/port" \
  $(pkg-config --cflags --libs korvan) -lm -Wl,-rpath,"$(pkg-config --variable=libdir korvan)" \
  -o "$work/transfer_deadtime_small_pool"
status=0
"$work/transfer_deadtime_small_pool" >"$work/small_pool.out" 2>&1 || status=$?
cat "$work/small_pool.out"
[ "$status" = 1 ] && grep -q "0xC0F00003 ErrSetupFailed" "$work/small_pool.out" &&
  grep -q "korvan port: .*raise KORVAN_PORT_POOL_BYTES" "$work/small_pool.out" || {
  echo "a pool too small did not end with the setup error and the port's message (status $status)" >&2
  exit 1
}

step "find_package(Korvan)"
cmake -S "$source/tests/consumer" -B "$work/cmake" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DMY_LOOP_SOURCE="$work/my_loop.c" >"$work/cmake.log"
cmake --build "$work/cmake" >>"$work/cmake.log"
"$work/cmake/my_loop"
echo "all three consumers built against $prefix and ran"
