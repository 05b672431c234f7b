#!/usr/bin/env bash
# Adapts an OpenPLC v3 tree so that its compile step builds and links programs of Korvan blocks:
# webserver/scripts/compile_program.sh gets the Korvan include folder and korvan_host.h (the
# blocks' records and the host layer's KorvanHostSetTaskCycleTime, which KorvanTaskClock calls) on
# its lines that compile the C iec2c writes, and the library with its host layer and their rpath
# on its link lines, for every platform it knows. The flags are those pkg-config gives for
# korvan-host (set PKG_CONFIG_PATH to PREFIX/lib/pkgconfig of an installed Korvan), written into
# the script as they are now. The original script is kept beside it; running this again puts the
# flags of the Korvan it finds then in their place (after an OpenPLC update, which overwrites the
# script, too), and --undo gives the original back.
#
# Usage: scripts/korvan-openplc.sh [--undo] OPENPLC_TREE   (the folder with webserver/ in it)
# A tree without OpenPLC's compile script and its g++ lines is refused in one line (status 2).
set -euo pipefail
usage="usage: scripts/korvan-openplc.sh [--undo] OPENPLC_TREE"
undo=0
if [ "${1:-}" = "--undo" ]; then
  undo=1
  shift
fi
case ${1:-} in
  -h | --help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
  '' | -*) echo "$usage" >&2; exit 2 ;;
esac
(($# == 1)) || { echo "$usage" >&2; exit 2; }
script="$1/webserver/scripts/compile_program.sh"
original="$script.korvan-original"
begin="# ---- korvan-openplc: the Korvan blocks (scripts/korvan-openplc.sh --undo takes this out)"
end="# ---- end of korvan-openplc"

# The script as OpenPLC wrote it: the kept original while the script is the adapted one.
if [ -f "$script" ] && grep -qxF -- "$begin" "$script"; then
  [ -f "$original" ] || {
    echo "korvan-openplc: $script is adapted, but its original $original is gone" >&2
    exit 1
  }
  base=$original
else
  base=$script
fi
if [ ! -f "$base" ] || ! grep -q '^\./iec2c ' "$base" ||
  ! grep -qE '^ *g\+\+ .*-c Res0\.c' "$base" || ! grep -qE '^ *g\+\+ .*-o openplc' "$base"; then
  echo "korvan-openplc: $1 is no OpenPLC v3 tree this script knows (no $script with its iec2c" \
    "and g++ lines)" >&2
  exit 2
fi

if ((undo)); then
  if [ "$base" = "$original" ]; then
    mv -f "$original" "$script"
    echo "korvan-openplc: $script is OpenPLC's again"
  else
    echo "korvan-openplc: $script is not adapted; nothing to undo"
  fi
  exit 0
fi

cflags="-include korvan_host.h $(pkg-config --cflags korvan-host)" &&
  libs=$(pkg-config --libs korvan-host) || {
  echo "korvan-openplc: pkg-config knows no korvan-host (PKG_CONFIG_PATH names PREFIX/lib/pkgconfig" \
    "of an installed Korvan)" >&2
  exit 1
}
[ "$base" = "$original" ] || cp -p "$script" "$original"
adapted=$(mktemp "$script.XXXXXX")
# After the first line (#!/bin/bash): the flags; then each compile line of Config0.c and Res0.c
# and each link line of the runtime gets them at its end.
awk -v begin="$begin" -v end="$end" -v cflags="$cflags" -v libs="$libs" '
  NR == 1 {
    print
    print begin
    print "KORVAN_CFLAGS=\"" cflags "\""
    print "KORVAN_LIBS=\"" libs "\""
    print end
    next
  }
  /^ *g\+\+ .*-c (Config0|Res0)\.c/ { print $0 " $KORVAN_CFLAGS"; next }
  /^ *g\+\+ .*-o openplc/ { print $0 " $KORVAN_LIBS"; next }
  { print }' "$original" >"$adapted"
chmod --reference="$original" "$adapted"
mv -f "$adapted" "$script"
echo "korvan-openplc: $script compiles and links Korvan programs" \
  "($(grep -c 'KORVAN_CFLAGS$\|KORVAN_LIBS$' "$script") lines; --undo restores it)"
