#!/usr/bin/env bash
# Static checks of the project's C++ files; any finding fails:
# - clang-format: every tracked .cpp and .h file as .clang-format has it;
# - clang-tidy: .clang-tidy's checks over src/, tests/, bench/ and fuzz/,
#   each file once, with the compile commands of a native build (BUILD_DIR,
#   default build/native). The fuzz targets are compiled by the fuzz preset
#   alone; here they take the flags of a file of src/. The unit tests are
#   left out: gtest's headers would take most of the time, and the
#   compiler's warnings and their runs check them.
# The native preset runs both as CTest tests (label lint).
#   bash scripts/lint.sh --format
#   bash scripts/lint.sh --tidy [BUILD_DIR]
#   bash scripts/lint.sh [BUILD_DIR]   # both
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

run_format=1
run_tidy=1
case ${1:-} in
  --format) run_tidy=0; shift ;;
  --tidy) run_format=0; shift ;;
esac
build=${1:-build/native}
failed=0

if ((run_format)); then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
  if clang-format --style=file --dry-run --Werror "${files[@]}"; then
    echo "clang-format: ${#files[@]} files, nothing to change"
  else
    echo "clang-format: the files above are not formatted (clang-format -i FILE fixes them)"
    failed=1
  fi
fi

if ((run_tidy)); then
  if [[ ! -f $build/compile_commands.json ]]; then
    echo "no $build/compile_commands.json (configure first: cmake --preset native)"
    exit 1
  fi
  tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14) || {
    echo "no run-clang-tidy (Debian: clang-tidy)"
    exit 1
  }
  # The build's commands, and one for each fuzz target.
  commands=$(mktemp -d)
  trap 'rm -rf "$commands"' EXIT
  python3 - "$build/compile_commands.json" "$root" >"$commands/compile_commands.json" <<'EOF'
import glob, json, os, sys
entries, root = json.load(open(sys.argv[1])), sys.argv[2]
model = next(e for e in entries if e["file"].endswith("/src/run/launcher_main.cpp"))
for path in sorted(glob.glob(os.path.join(root, "fuzz", "*.cpp"))):
    entries.append(dict(model, file=path,
                        command=model["command"].replace(model["file"], path)))
json.dump(entries, sys.stdout)
EOF
  root_re=$(sed 's/[][\.^$*+?(){}|/]/\\&/g' <<<"$root")
  files="^$root_re/(?!tests/unit/|.*_test[.]cpp$)(src|tests|bench|fuzz)/"
  # run-clang-tidy prints each command it runs, in colour: only the
  # findings are shown, plain.
  status=0
  "$tidy" -quiet -p "$commands" "$files" >"$commands/log" 2>&1 || status=$?
  sed 's/\x1b\[[0-9;]*m//g' "$commands/log" | grep -v "^[^ ]*clang-tidy[^ ]* .* -p=" |
    grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated[.]$' -e '^$' || true
  if ((status == 0)); then
    echo "clang-tidy: src, tests, bench and fuzz less the unit tests, no finding"
  else
    echo "clang-tidy: findings above"
    failed=1
  fi
fi

exit "$failed"
