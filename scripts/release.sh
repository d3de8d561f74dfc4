#!/usr/bin/env bash
# Builds the release and checks it: the ZIP with the 32-bit Windows exe and
# the .deb, each with a .sha256 beside it, in build/release/packages.
#  1. builds the two release trees, the presets release-win32 and
#     release-native (the presets' flags, no tests), in build/release/;
#  2. packs them and checks the packages as a user gets them
#     (tests/package/check_packages.sh), beside step 3;
#  3. builds and packs them again from a copy of the tree at another path,
#     build/release/again, later, and compares the exe, the ZIP and the .deb
#     byte for byte: no path or time may leak into a release.
# Incremental after the first run. Quiet when all is well: one line; on a
# failure, what failed and the log's path. Needs what
# `bash scripts/install-deps.sh --all` installs.
#   bash scripts/release.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/release
again=$out/again
mkdir -p "$out"
log=$out/release.log
: >"$log"

fail() {
  echo "FAIL release: $* (log: $log)"
  exit 1
}

# build SOURCE_DIR BUILD_DIR [CMAKE ARGS...]: both release trees, side by
# side (configuring and linking keep a core each), in BUILD_DIR/win32 and
# BUILD_DIR/native.
build() {
  local source=$1 dir=$2 preset build builds=()
  shift 2
  for preset in win32 native; do
    (
      if [[ ! -f $dir/$preset/CMakeCache.txt ]]; then
        (cd "$source" && cmake --preset "release-$preset" -B "$dir/$preset" "$@") \
          >>"$log" 2>&1 || fail "configuring release-$preset in $dir/$preset"
      fi
      cmake --build "$dir/$preset" >>"$log" 2>&1 || fail "building $dir/$preset"
    ) &
    builds+=($!)
  done
  for build in "${builds[@]}"; do wait "$build" || exit 1; done
}
pack() {  # pack BUILD_DIR
  rm -rf "$1/packages"
  (cd "$1/win32" && cpack -G ZIP -B "$1/packages") >>"$log" 2>&1 || fail "cpack -G ZIP in $1/win32"
  (cd "$1/native" && cpack -G DEB -B "$1/packages") >>"$log" 2>&1 || fail "cpack -G DEB in $1/native"
  rm -rf "$1/packages/_CPack_Packages"
}

# The tree's files as git sees them, changes not yet committed included,
# with their times, so that the second build stays incremental. The first
# build takes the last commit's date from git, the second is handed it as
# SOURCE_DATE_EPOCH: both ways must agree.
rm -rf "$again/src"
mkdir -p "$again/src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  epoch=$(git log -1 --format=%ct)
  git ls-files -z --cached --others --exclude-standard |
    tar -c --null -T - --ignore-failed-read 2>/dev/null | tar -x -C "$again/src"
else
  epoch=
  tar -c --exclude=./build . | tar -x -C "$again/src"
fi

(
  unset SOURCE_DATE_EPOCH
  build "$root" "$out"
  pack "$out"
)
packed=$SECONDS
# The checks, one process mostly, run beside the second build.
bash tests/package/check_packages.sh "$out/packages" "$out/native" "$out/win32" \
  >"$out/checks.log" 2>&1 &
checking=$!
(
  unset SOURCE_DATE_EPOCH
  [[ -z $epoch ]] || export SOURCE_DATE_EPOCH=$epoch
  build "$again/src" "$again"
  # ZIP entries are dated to two seconds: the second packing comes later.
  while ((SECONDS - packed < 2)); do sleep 0.5; done
  pack "$again"
)
wait "$checking" ||
  { grep -v '^[0-9]* passed' "$out/checks.log"; fail "the packages fail their checks"; }
checks=$(<"$out/checks.log")

different=()
for file in win32/tolvarin.exe packages/tolvarin-*-win32.zip packages/tolvarin_*.deb; do
  mapfile -t found < <(cd "$out" && compgen -G "$file" || true)
  ((${#found[@]} == 1)) || fail "the first build made ${#found[@]} files like $file"
  name=${found[0]}
  [[ -f $again/$name ]] || fail "the second build made no $name"
  cmp -s "$out/$name" "$again/$name" || different+=("$name")
done
if ((${#different[@]})); then
  fail "not the same in two builds: ${different[*]} (build/release and $again)"
fi
echo "ok   release: $(cd "$out/packages" && echo *) in build/release/packages;" \
  "package checks: ${checks##*$'\n'}; the same when built again"
