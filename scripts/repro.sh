#!/usr/bin/env bash
# Builds the release twice and compares the two byte for byte: the win32
# exe, its ZIP and the .deb. Build A is the win32 and native presets' own,
# build/win32 and build/native (built here when not yet configured; the test
# command has built them), packed into build/repro-a. Build B is made from a
# copy of the tree's files at another path, build/repro-b/src, into
# build/repro-b, without tests, and later: so no path, time or test target
# may leak into a release. A takes the last commit's date from git, B is
# handed it as SOURCE_DATE_EPOCH, so both ways to it must agree. Incremental
# after the first run. One line when all agree; exits 1 when anything
# differs or fails to build. The native preset's test "reproducible" (label
# repro) runs it.
#   bash scripts/repro.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
a=$root/build/repro-a
b=$root/build/repro-b
mkdir -p "$a" "$b"
log=$root/build/repro.log
: >"$log"

fail() { echo "FAIL reproducible: $*"; exit 1; }

# The tree's files, as git sees them (changes not yet committed included),
# with their times, so that B's build stays incremental.
rm -rf "$b/src"
mkdir -p "$b/src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  epoch=$(git log -1 --format=%ct 2>/dev/null || true)
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null -T - --ignore-failed-read 2>/dev/null | tar -x -C "$b/src"
else
  epoch=
  tar -c --exclude=./build . | tar -x -C "$b/src"
fi

# build SOURCE_DIR BUILD_DIR OUT [CMAKE ARGS...]: both presets in
# BUILD_DIR/PRESET, and their packages in OUT/packages.
build() {
  local source=$1 dir=$2 out=$3 preset
  shift 3
  for preset in win32 native; do
    if [[ ! -f $dir/$preset/CMakeCache.txt ]]; then
      (cd "$source" && cmake --preset "$preset" -B "$dir/$preset" "$@") \
        >>"$log" 2>&1 || fail "configuring $preset in $dir (log: $log)"
    fi
    cmake --build "$dir/$preset" >>"$log" 2>&1 || fail "building $preset in $dir (log: $log)"
  done
  rm -rf "$out/packages"
  (cd "$dir/win32" && cpack -G ZIP -B "$out/packages") >>"$log" 2>&1 ||
    fail "cpack -G ZIP in $dir/win32 (log: $log)"
  (cd "$dir/native" && cpack -G DEB -B "$out/packages") >>"$log" 2>&1 ||
    fail "cpack -G DEB in $dir/native (log: $log)"
}

(
  unset SOURCE_DATE_EPOCH
  build "$root" "$root/build" "$a"
)
# ZIP entries are dated to two seconds: B packages at least that much later.
sleep 2
(
  unset SOURCE_DATE_EPOCH
  [[ -z $epoch ]] || export SOURCE_DATE_EPOCH=$epoch
  build "$b/src" "$b" "$b" -DBUILD_TESTING=OFF
)

different=()
same=()
# A's exe is in its build tree, its packages in $a.
for file in win32/tolvarin.exe packages/tolvarin-*-win32.zip packages/tolvarin_*.deb; do
  from=$a
  [[ $file == packages/* ]] || from=$root/build
  mapfile -t found < <(cd "$from" && compgen -G "$file" || true)
  ((${#found[@]} == 1)) || fail "build A made ${#found[@]} files like $file"
  name=${found[0]}
  [[ -f $b/$name ]] || fail "build B made no $name"
  sum_a=$(sha256sum <"$from/$name" | cut -d' ' -f1)
  sum_b=$(sha256sum <"$b/$name" | cut -d' ' -f1)
  if [[ $sum_a == "$sum_b" ]]; then
    same+=("${name##*/}")
  else
    different+=("${name##*/}: $sum_a in $from, $sum_b in $b")
  fi
done
if ((${#different[@]})); then
  echo "FAIL reproducible: ${#different[@]} of 3 files differ between two builds:"
  printf '  %s\n' "${different[@]}"
  exit 1
fi
echo "ok   reproducible: ${same[*]} the same in two builds"
