#!/usr/bin/env bash
# Runs a Windows build of Tolvarin under Wine, in the current directory, with
# any arguments:
#   bash scripts/wine.sh win64|win32 [ARGS...]     e.g. bash scripts/wine.sh win32 '/?'
#   bash scripts/wine.sh PATH/TO/tolvarin.exe [ARGS...]
# A preset runs build/PRESET/tolvarin.exe. Any other exe (the one from the
# ZIP, say) runs with the Wine its PE header asks for: an i386 exe as the
# win32 preset's, an amd64 one as the win64 preset's.
# Either way the exe runs in that preset's Wine prefix, build/win32/wineprefix
# or build/win64/wineprefix, which the tests use as their template; the
# prefix is made the tests' way when it is missing (once, about 20 s).
# An i386 exe needs 32-bit Wine, which runs through qemu in a namespace of
# its own (tests/wine/i386-namespace.sh); everything in it ends with the
# namespace, so this script waits for what the exe launched under Wine
# before it returns. The exit code is the exe's.
set -euo pipefail

self=$(readlink -f -- "${BASH_SOURCE[0]}")
source_dir=$(dirname "$(dirname "$self")")
usage="usage: bash scripts/wine.sh win64|win32|PATH/TO/tolvarin.exe [ARGS...]"

target=${1:-}
[ -n "$target" ] || { echo "$usage" >&2; exit 2; }
shift

# The machine a PE file is built for, from its COFF header: i386, amd64 or
# nothing.
pe_machine() {
  local offset signature machine
  offset=$(od -An -tu4 --endian=little -j60 -N4 -- "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] || return 0
  signature=$(od -An -tx1 -j"$offset" -N4 -- "$1" 2>/dev/null | tr -d ' ')
  [ "$signature" = 50450000 ] || return 0
  machine=$(od -An -tx2 --endian=little -j$((offset + 4)) -N2 -- "$1" | tr -d ' ')
  case $machine in
    014c) echo i386 ;;
    8664) echo amd64 ;;
  esac
}

case $target in
  win64|win32)
    preset=$target
    exe=$source_dir/build/$preset/tolvarin.exe
    if [ ! -f "$exe" ]; then
      echo "wine.sh: no $exe: build it first (bash scripts/test.sh, or" \
           "cmake --preset $preset && cmake --build --preset $preset)" >&2
      exit 1
    fi
    ;;
  *)
    if [ ! -f "$target" ]; then
      echo "wine.sh: no file $target" >&2
      echo "$usage" >&2
      exit 2
    fi
    # Absolute, as the namespace's shell may start elsewhere; not resolved,
    # so the exe keeps its own name.
    exe=$(cd -- "$(dirname -- "$target")" && pwd)/$(basename -- "$target")
    case $(pe_machine "$exe") in
      i386) preset=win32 ;;
      amd64) preset=win64 ;;
      *) echo "wine.sh: $target is not an i386 or amd64 Windows exe" >&2; exit 1 ;;
    esac
    ;;
esac

case $preset in
  win64) loader=/usr/lib/wine/wine64 ;;
  win32) loader=/usr/lib/wine/wine ;;
esac
if [ ! -x "$loader" ]; then
  echo "wine.sh: no $loader: run bash scripts/install-wine32.sh as root" >&2
  exit 1
fi

build=$source_dir/build/$preset
prefix=$build/wineprefix
if [ "$preset" = win32 ] && [ "${TOLVARIN_WINE_SH_INNER:-}" != 1 ]; then
  exec env TOLVARIN_WINE_SH_INNER=1 \
    bash "$source_dir/tests/wine/i386-namespace.sh" bash "$self" "$exe" "$@"
fi
unset TOLVARIN_WINE_SH_INNER
mkdir -p "$build"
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
python3 "$source_dir/tests/blackbox/run.py" --make-prefix --program "$build/tolvarin.exe" \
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
