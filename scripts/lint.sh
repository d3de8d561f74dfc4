#!/usr/bin/env bash
# Static checks of the project's C++ files; any finding fails:
# - clang-format: every tracked .cpp and .h file as .clang-format has it;
# - clang-tidy: .clang-tidy's checks over src/, tests/, bench/ and fuzz/,
#   each file once, with the compile commands of a native build (BUILD_DIR,
#   default build/native). The program's files are read as one unit: the
#   checks walk every declaration of the standard headers a file includes,
#   which took most of the time when each file was read alone. The fuzz
#   targets are compiled by the fuzz preset alone; here they take the flags
#   of a file of src/. The unit tests are left out: gtest's headers would
#   take most of the time, and the compiler's warnings and their runs check
#   them.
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
  # The build's commands less the unit tests', src/ as one file (of the
  # flags of launcher_main.cpp, the one with defines), and each fuzz target.
  commands=$(mktemp -d)
  trap 'rm -rf "$commands"' EXIT
  python3 - "$build/compile_commands.json" "$root" "$commands" <<'EOF'
import glob, json, os, re, sys
entries, root, out = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
model = next(e for e in entries if e["file"].endswith("/src/run/launcher_main.cpp"))
program = [e["file"] for e in entries
           if re.match(re.escape(root) + r"/src/(?!.*_test\.cpp$)", e["file"])]
with open(f"{out}/program.cpp", "w") as unity:
    unity.writelines(f'#include "{path}"  // NOLINT(bugprone-suspicious-include)\n'
                     for path in program)
# Once a file: the layers' link checks all build one.
linted = list({e["file"]: e for e in entries
               if re.match(re.escape(root) + r"/(?!tests/unit/)(tests|bench)/", e["file"])}.values())
def like_model(path, extra=""):
    return dict(model, file=path,
                command=model["command"].replace(model["file"], path) + extra)
# The analyzer looks only at the main file's functions unless told otherwise.
linted.append(like_model(f"{out}/program.cpp", " -Xclang -analyzer-opt-analyze-headers"))
linted += [like_model(path) for path in sorted(glob.glob(f"{root}/fuzz/*.cpp"))]
json.dump(linted, open(f"{out}/compile_commands.json", "w"))
EOF
  cp .clang-tidy "$commands/"  # found beside program.cpp as beside the tree's files
  # run-clang-tidy prints each command it runs, in colour: only the
  # findings are shown, plain.
  status=0
  "$tidy" -quiet -p "$commands" >"$commands/log" 2>&1 || status=$?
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
