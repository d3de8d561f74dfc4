#!/usr/bin/env bash
# Static checks of the project's C++ files; any finding fails:
# - clang-format: every tracked .cpp and .h file as .clang-format has it;
# - clang-tidy: .clang-tidy's checks over src/, tests/, bench/ and fuzz/,
#   each file once, with the compile commands of a native build (BUILD_DIR,
#   default build/native). The C++ files are read as one unit, with the
#   flags of a file of src/: the checks walk every declaration of the
#   standard headers a unit includes, which took most of the time when each
#   file was read alone. The unit tests are left out: gtest's headers would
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
  # The C++ files as one, each program's entry point renamed, and the C
  # files each as built.
  commands=$(mktemp -d)
  trap 'rm -rf "$commands"' EXIT
  python3 - "$build/compile_commands.json" "$root" "$commands" <<'EOF'
import glob, json, os, re, sys
entries, root, out = json.load(open(sys.argv[1])), sys.argv[2], sys.argv[3]
model = next(e for e in entries if e["file"].endswith("/src/run/launcher_main.cpp"))
ours = re.compile(re.escape(root) + r"/(src|tests|bench)/(?!unit/)(?!.*_test\.cpp$)")
files = {e["file"]: e for e in entries if ours.match(e["file"])}
files.update((path, None) for path in glob.glob(f"{root}/fuzz/*.cpp"))
with open(f"{out}/all.cpp", "w") as unity:
    for path in sorted(p for p in files if p.endswith(".cpp")):
        name = os.path.basename(path)[:-len(".cpp")]
        unity.write(f"#define main main_{name}\n"
                    f"#define LLVMFuzzerTestOneInput fuzz_{name}\n"
                    f'#include "{path}"  // NOLINT(bugprone-suspicious-include)\n'
                    "#undef main\n#undef LLVMFuzzerTestOneInput\n")
# The analyzer looks only at the main file's functions unless told otherwise.
linted = [dict(model, file=f"{out}/all.cpp",
               command=model["command"].replace(model["file"], f"{out}/all.cpp")
               + " -Xclang -analyzer-opt-analyze-headers")]
linted += [entry for path, entry in sorted(files.items()) if path.endswith(".c")]
json.dump(linted, open(f"{out}/compile_commands.json", "w"))
open(f"{out}/files", "w").writelines(entry["file"] + "\n" for entry in linted)
EOF
  cp .clang-tidy "$commands/"  # found beside all.cpp as beside the tree's files
  mapfile -t linted <"$commands/files"
  status=0
  clang-tidy -quiet -p "$commands" "${linted[@]}" >"$commands/log" 2>&1 || status=$?
  grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated[.]$' -e '^$' \
    "$commands/log" || true
  if ((status == 0)); then
    echo "clang-tidy: src, tests, bench and fuzz less the unit tests, no finding"
  else
    echo "clang-tidy: findings above"
    failed=1
  fi
fi

exit "$failed"
