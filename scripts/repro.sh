#!/usr/bin/env bash
# Builds the release twice and compares the two byte for byte: the win32
# exe, its ZIP and the .deb. Build A is configured from this tree, in
# build/repro-a. Build B from a copy of the tree's files at another path,
# build/repro-b/src, into build/repro-b, and later: so no path or time may
# leak into a release. A takes the last commit's date from git, B is handed
# it as SOURCE_DATE_EPOCH, so both ways to it must agree. Without tests;
# incremental after the first run. One line when all agree; exits 1 when
# anything differs or fails to build.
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

# build SOURCE_DIR BUILD_DIR: both presets without tests, and their packages
# in BUILD_DIR/packages.
build() {
  local source=$1 dir=$2 preset
  for preset in win32 native; do
    if [[ ! -f $dir/$preset/CMakeCache.txt ]]; then
      (cd "$source" && cmake --preset "$preset" -B "$dir/$preset" -DBUILD_TESTING=OFF) \
        >>"$log" 2>&1 || fail "configuring $preset in $dir (log: $log)"
    fi
    cmake --build "$dir/$preset" >>"$log" 2>&1 || fail "building $preset in $dir (log: $log)"
  done
  rm -rf "$dir/packages"
  (cd "$dir/win32" && cpack -G ZIP -B "$dir/packages") >>"$log" 2>&1 ||
    fail "cpack -G ZIP in $dir/win32 (log: $log)"
  (cd "$dir/native" && cpack -G DEB -B "$dir/packages") >>"$log" 2>&1 ||
    fail "cpack -G DEB in $dir/native (log: $log)"
}

(
  unset SOURCE_DATE_EPOCH
  build "$root" "$a"
)
# ZIP entries are dated to two seconds: B packages at least that much later.
sleep 2
(
  unset SOURCE_DATE_EPOCH
  [[ -z $epoch ]] || export SOURCE_DATE_EPOCH=$epoch
  build "$b/src" "$b"
)

different=()
same=()
for file in win32/tolvarin.exe packages/tolvarin-*-win32.zip packages/tolvarin_*.deb; do
  mapfile -t found < <(cd "$a" && compgen -G "$file" || true)
  ((${#found[@]} == 1)) || fail "build A made ${#found[@]} files like $file"
  name=${found[0]}
  [[ -f $b/$name ]] || fail "build B made no $name"
  sum_a=$(sha256sum <"$a/$name" | cut -d' ' -f1)
  sum_b=$(sha256sum <"$b/$name" | cut -d' ' -f1)
  if [[ $sum_a == "$sum_b" ]]; then
    same+=("${name##*/}")
  else
    different+=("${name##*/}: $sum_a in $a, $sum_b in $b")
  fi
done
if ((${#different[@]})); then
  echo "FAIL reproducible: ${#different[@]} of 3 files differ between two builds:"
  printf '  %s\n' "${different[@]}"
  exit 1
fi
echo "ok   reproducible: ${same[*]} the same in two builds"
