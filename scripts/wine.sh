#!/usr/bin/env bash
# Runs a Windows build of Tolvarin under Wine, in the current directory, with
# any arguments:
#   bash scripts/wine.sh win64|win32 [ARGS...]     e.g. bash scripts/wine.sh win32 '/?'
# It runs build/PRESET/tolvarin.exe in the build's Wine prefix,
# build/PRESET/wineprefix, which the tests use as their template; the
# prefix is made the tests' way when it is missing (once, about 20 s).
# The i686 exe (win32) needs 32-bit Wine, which runs through qemu in a
# namespace of its own (tests/wine/i386-namespace.sh); everything in it ends
# with the namespace, so this script waits for what the exe launched under
# Wine before it returns. The exit code is the exe's.
set -euo pipefail

self=$(readlink -f -- "${BASH_SOURCE[0]}")
source_dir=$(dirname "$(dirname "$self")")
usage="usage: bash scripts/wine.sh win64|win32 [ARGS...]"

preset=${1:-}
case $preset in
  win64) loader=/usr/lib/wine/wine64 ;;
  win32) loader=/usr/lib/wine/wine ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
shift

build=$source_dir/build/$preset
exe=$build/tolvarin.exe
prefix=$build/wineprefix
if [ ! -f "$exe" ]; then
  echo "wine.sh: no $exe: build it first (bash scripts/test.sh, or" \
       "cmake --preset $preset && cmake --build --preset $preset)" >&2
  exit 1
fi
if [ ! -x "$loader" ]; then
  echo "wine.sh: no $loader: run bash scripts/install-wine32.sh as root" >&2
  exit 1
fi

if [ "$preset" = win32 ] && [ "${TOLVARIN_WINE_SH_INNER:-}" != 1 ]; then
  exec env TOLVARIN_WINE_SH_INNER=1 \
    bash "$source_dir/tests/wine/i386-namespace.sh" bash "$self" win32 "$@"
fi
unset TOLVARIN_WINE_SH_INNER
if [ "$preset" = win32 ]; then
  # A wineserver in another run's namespace would be found through the
  # prefix but could not serve this one: one win32 run at a time.
  exec 9>"$build/wineprefix.lock"
  if ! flock -n 9; then
    echo "wine.sh: waiting for another win32 run to end" >&2
    flock 9
  fi
fi

# The tests' own way to make the prefix; it does nothing when the prefix is
# there and was made by the Wine installed now.
if [ ! -f "$prefix/system.reg" ]; then
  echo "wine.sh: making the Wine prefix $prefix (once, about 20 s)" >&2
fi
python3 "$source_dir/tests/blackbox/run.py" --make-prefix --program "$exe" \
  --recorder none --wine "$loader" --wineprefix "$prefix" >&2

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
status=0
"$loader" "$exe" "$@" || status=$?
if [ "$preset" = win32 ]; then
  # The namespace ends with this script: wait for the programs the exe
  # launched, as the server ends only after them.
  "$(dirname "$loader")/wineserver" -w </dev/null >/dev/null 2>&1 || true
fi
exit "$status"
