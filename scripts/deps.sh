#!/usr/bin/env bash
# Installs the Debian packages the scripts use, when they are missing: the one list of them.
# Usage: scripts/deps.sh [SET ...]   with no SET, every set.
#   build   what builds the library, the examples and korvan-sim (scripts/run.sh)
#   test    what scripts/test.sh needs beyond build: GoogleTest, Google Benchmark, the 32-bit
#           compiler, valgrind, pkg-config and python3 (the tests use both), nm and readelf,
#           MPFR (the reference of the library's exp), clang (the guard of the library's
#           arithmetic is tried with both compilers),
#           NumPy, SciPy, pytest and matplotlib for the Python front's tests, and venv and pip
#           for its documented install
#   format  clang-format and git (scripts/check-format.sh)
#   fuzz    clang and its runtime (scripts/fuzz.sh)
#   iec     what builds the IEC 61131-3 compiler that the ST binding's test uses, from its source,
#           and OpenPLC's runtime for its stage (which runs it in a network namespace: ip)
#   cortexm the arm-none-eabi cross compiler with newlib and its C++ library, and qemu-system-arm
#           (scripts/test.sh: the Cortex-M0+, M4F and M7 builds under emulation)
set -euo pipefail
declare -A sets=(
  [build]="cmake make g++"
  [test]="libgtest-dev libbenchmark-dev g++-multilib valgrind pkgconf python3 binutils libmpfr-dev clang"
  [format]="clang-format git"
  [fuzz]="clang libclang-rt-14-dev"
  [iec]="bison flex autoconf automake libtool iproute2"
  [cortexm]="gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm"
)
# The Python front's tests (a set is read as one line).
sets[test]+=" python3-numpy python3-scipy python3-pytest python3-matplotlib"
# The documented install commands: a venv and pip, as python/README.md has them.
sets[test]+=" python3-venv python3-pip"
if (($# == 0)); then
  set -- build test format fuzz iec cortexm
fi
packages=()
for name in "$@"; do
  if [ -z "${sets[$name]+set}" ]; then
    echo "scripts/deps.sh: no package set '$name' (sets: build test format fuzz iec cortexm)" >&2
    exit 2
  fi
  read -ra words <<<"${sets[$name]}"
  packages+=("${words[@]}")
done
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  # sudo would drop DEBIAN_FRONTEND from the environment: env passes it on to apt-get.
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
