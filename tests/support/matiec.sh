# Sourced by the tests that need matiec's iec2c: find_matiec ROOT BUILD sets `matiec` to a built
# matiec folder (iec2c, lib/, lib/C/): KORVAN_MATIEC; else one built into BUILD/matiec from the
# source KORVAN_MATIEC_SOURCE (default: the matiec-*.tar.gz of ../shared/third_party beside the
# repository ROOT), once per tarball; else the iec2c on PATH with lib/ beside it. It returns 1
# when there is none, and exits on a failed build.
find_matiec() {
  local root=$1 build=$2 source on_path
  matiec=${KORVAN_MATIEC:-}
  if [ -n "$matiec" ]; then
    [ -x "$matiec/iec2c" ] || { echo "no iec2c in $matiec" >&2; exit 1; }
    return 0
  fi
  source=${KORVAN_MATIEC_SOURCE:-$(ls "$root"/../shared/third_party/matiec-*.tar.gz 2>/dev/null |
    head -n 1 || true)}
  on_path=$(command -v iec2c || true)
  if [ -n "$source" ] && [ -r "$source" ]; then
    matiec="$build/matiec/matiec"
    if [ -x "$matiec/iec2c" ] && [ ! "$source" -nt "$matiec/iec2c" ]; then
      return 0
    fi
    rm -rf "$build/matiec" && mkdir -p "$build/matiec"
    tar xzf "$source" -C "$build/matiec"
    (cd "$matiec" && autoreconf -i && ./configure && make -j "${KORVAN_JOBS:-4}") \
      >"$build/matiec/build.log" 2>&1 || {
      tail -n 30 "$build/matiec/build.log"
      echo "building matiec failed (log: $build/matiec/build.log)" >&2
      exit 1
    }
  elif [ -n "$on_path" ] && [ -d "$(dirname "$on_path")/lib/C" ]; then
    matiec=$(dirname "$on_path")
  else
    return 1
  fi
}
