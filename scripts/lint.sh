#!/usr/bin/env bash
# Static checks of the project's C++ files, both clean or failing:
# - clang-format: every tracked .cpp and .h file as .clang-format has it;
# - clang-tidy: .clang-tidy's checks over the sources under src/, tests/,
#   fuzz/ and bench/, with the compile commands of a configured native build
#   (files not in it, the fuzz targets and benchmarks, get those of their
#   nearest neighbour). Files run in parallel.
# Prints one line per tool; on findings, the list of them.
#   bash scripts/lint.sh [--format | --tidy] [NATIVE_BUILD_DIR]
# NATIVE_BUILD_DIR defaults to build/native (cmake --preset native).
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
jobs=$(nproc)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0

# Tracked files, or every file when this is no git checkout.
sources() {  # sources PATTERN...
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "$@"
  else
    local pattern args=()
    for pattern; do args+=(-o -path "./$pattern"); done
    find . -type f \( "${args[@]:1}" \) -not -path './build/*' | sed 's#^\./##' | sort
  fi
}

if ((run_format)); then
  mapfile -t files < <(sources '*.cpp' '*.h')
  if clang-format --style=file --dry-run --Werror "${files[@]}" >"$tmp/format.log" 2>&1; then
    echo "ok   clang-format: ${#files[@]} files formatted"
  else
    failed=1
    mapfile -t bad < <(sed -n 's#^\([^:]*\):[0-9]*:[0-9]*: error: .*#\1#p' "$tmp/format.log" |
                       sed "s#^$root/##" | sort -u)
    echo "FAIL clang-format: ${#bad[@]} of ${#files[@]} files not formatted" \
         "(clang-format -i FILE fixes them):"
    if ((${#bad[@]})); then printf '  %s\n' "${bad[@]}"; else head -n 20 "$tmp/format.log"; fi
  fi
fi

if ((run_tidy)); then
  database=$build/compile_commands.json
  if [[ ! -f $database ]]; then
    echo "FAIL clang-tidy: no $database (configure first: cmake --preset native)"
    exit 1
  fi
  # The compiled files of the database that are ours, then the rest of ours.
  {
    sed -n 's#^ *"file": "\(.*\)",\{0,1\}$#\1#p' "$database" |
      grep -E "^$root/(src|tests)/" | sed "s#^$root/##"
    sources 'fuzz/*.cpp' 'bench/*.cpp'
  } | sort -u >"$tmp/files"
  escaped_root=$(sed 's/[][\.^$*+?(){}|/]/\\&/g' <<<"$root")
  export build tmp escaped_root
  # Unit tests, two differences. Their bodies are gtest macros: followed
  # into the framework, the analyzer takes 7-9 s a file, so there it looks
  # at each function on its own (0.2 s). And their static strings may throw
  # while being built (cert-err58-cpp): that stops the test binary at once,
  # as it should.
  tidy_one() {
    local file=$1 extra=()
    if [[ $file == *_test.cpp || $file == tests/unit/* ]]; then
      extra=(--checks=-cert-err58-cpp
             --extra-arg=-Xclang --extra-arg=-analyzer-config
             --extra-arg=-Xclang --extra-arg=ipa=none)
    fi
    local log=$tmp/tidy.${file//\//_}.log
    if ! clang-tidy --quiet -p "$build" --header-filter="^$escaped_root/(src|tests|fuzz|bench)/" \
         "${extra[@]}" "$file" >"$log" 2>&1; then
      grep -qE ': (warning|error): ' "$log" || echo "$file: clang-tidy failed" >>"$log.crash"
    fi
  }
  export -f tidy_one
  count=$(wc -l <"$tmp/files")
  xargs -P "$jobs" -I{} bash -c 'tidy_one "$1"' _ {} <"$tmp/files"
  # A header's finding comes once from each file that includes it.
  cat "$tmp"/tidy.*.log 2>/dev/null |
    sed -n 's#^\(/[^:]*:[0-9]*:[0-9]*\): \(warning\|error\): \(.*\) \[\([^]]*\)\]$#\1: \4: \3#p' |
    sed "s#^$root/##" | sort -t: -k1,1 -k2,2n -k3,3n -u >"$tmp/findings"
  cat "$tmp"/tidy.*.crash >>"$tmp/findings" 2>/dev/null || true
  if [[ -s $tmp/findings ]]; then
    failed=1
    in_files=$(cut -d: -f1 "$tmp/findings" | sort -u | wc -l)
    echo "FAIL clang-tidy: $(wc -l <"$tmp/findings") findings in $in_files files" \
         "(of $count checked):"
    sed 's/^/  /' "$tmp/findings" | head -n 80
  else
    echo "ok   clang-tidy: $count files, no finding"
  fi
fi

exit "$failed"
