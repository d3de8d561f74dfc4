#!/usr/bin/env bash
# Static checks of the project's C++ files, both clean or failing:
# - clang-format: every tracked .cpp and .h file as .clang-format has it;
# - clang-tidy: .clang-tidy's checks, through run-clang-tidy, over the files
#   of ours under DIRS (default: src tests bench fuzz) that the compile
#   commands of BUILD_DIR hold. The native build holds src/, tests/ and
#   bench/, the fuzz build fuzz/. A finding is an error (.clang-tidy).
# The test command runs them as CTest tests (label lint), with clang-tidy
# over the program's code, the helpers, the fuzzers and the benchmarks but
# not the unit tests (--no-unit-tests): parsing gtest into every file made
# those three-fifths of its time, and the compiler's warnings and the runs
# check them. Run it by hand with them before a change to the tests.
#   bash scripts/lint.sh --format
#   bash scripts/lint.sh --tidy [--no-unit-tests] BUILD_DIR [DIRS...]
#   bash scripts/lint.sh [BUILD_DIR]   # both, default build/native
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

run_format=1
run_tidy=1
unit_tests=1
case ${1:-} in
  --format) run_tidy=0; shift ;;
  --tidy) run_format=0; shift ;;
esac
if [[ ${1:-} == --no-unit-tests ]]; then
  unit_tests=0
  shift
fi
build=${1:-build/native}
(($# == 0)) || shift
dirs=("$@")
((${#dirs[@]})) || dirs=(src tests bench fuzz)
failed=0

if ((run_format)); then
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
  else
    mapfile -t files < <(find src tests fuzz bench -name '*.cpp' -o -name '*.h' | sort)
  fi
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
  # The commands without the unit tests' precompiled header, which GCC made
  # and clang cannot read; the files include what it held themselves.
  commands=$(mktemp -d)
  trap 'rm -rf "$commands"' EXIT
  sed -E 's# -Winvalid-pch##g; s# -include [^ ]*/cmake_pch[.]hxx##g' \
    "$build/compile_commands.json" >"$commands/compile_commands.json"
  root_re=$(sed 's/[][\.^$*+?(){}|/]/\\&/g' <<<"$root")
  under="($(IFS='|'; echo "${dirs[*]}"))/"
  # run-clang-tidy prints each command it runs, in colour; only the findings
  # are shown, plain.
  tidy() {  # tidy FILE_REGEX [OPTIONS...]
    local files=$1 status=0
    shift
    "$tidy" -quiet -p "$commands" -header-filter="^$root_re/(src|tests|fuzz|bench)/" "$@" "$files" \
      >"$build/clang-tidy.log" 2>&1 || status=$?
    sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -v "^[^ ]*clang-tidy[^ ]* .* -p=" |
      grep -v -e '^[0-9]* warnings\? \(and [0-9]* errors\? \)\?generated[.]$' -e '^$' || true
    return "$status"
  }
  # Unit tests, two differences. Their bodies are gtest macros: followed into
  # the framework, the analyzer takes 7-9 s a file, so there it looks at each
  # function on its own (0.2 s). And their static strings may throw while
  # being built (cert-err58-cpp): that stops the test binary at once, as it
  # should.
  tests="(tests/unit/|.*_test[.]cpp$)"
  clean=1
  tidy "^$root_re/(?!$tests)$under" || clean=0
  if ((unit_tests)); then
    tidy "^$root_re/(?=$tests)$under" -checks=-cert-err58-cpp -extra-arg=-Xclang \
      -extra-arg=-analyzer-config -extra-arg=-Xclang -extra-arg=ipa=none || clean=0
  fi
  if ((clean)); then
    echo "clang-tidy: the files under ${dirs[*]} in $build, no finding"
  else
    echo "clang-tidy: findings above (the files under ${dirs[*]} in $build)"
    failed=1
  fi
fi

exit "$failed"
