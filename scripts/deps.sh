#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when they are missing.
# Extra packages for a particular job may be named as arguments.
set -euo pipefail
packages=(cmake make g++ binutils libgtest-dev libbenchmark-dev clang-format "$@")
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
