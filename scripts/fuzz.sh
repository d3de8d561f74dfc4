#!/usr/bin/env bash
# Builds the fuzz targets and runs them at once for SECONDS each (default
# 60), each from a scratch copy of its committed corpus so that the corpus
# does not grow. libFuzzer's output goes to build/fuzz/logs/; on a finding
# its tail is shown. Exits non-zero when any target finds a crash, leak or
# hang; the input that caused it is kept under build/fuzz/findings/.
#   bash scripts/fuzz.sh [--no-build] [SECONDS [TARGET...]]
# --no-build: the fuzz preset is already built. TARGETs: some of the
# targets only (the fuzz preset's tests, label fuzzing, run one each).
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
if [[ "${1:-}" == "--no-build" ]]; then
  build=0
  shift
fi
seconds="${1:-60}"
usage="usage: bash scripts/fuzz.sh [--no-build] [SECONDS [TARGET...]]"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
  echo "$usage" >&2
  exit 2
fi
(($# == 0)) || shift

if (( build )); then
  [[ -f build/fuzz/CMakeCache.txt ]] || cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz >/dev/null
fi

# target, and the longest input worth trying
all_targets=(
  "command_line_fuzz 4096"
  "settings_text_fuzz 8192"
  "console_fuzz 4096"
)
targets=()
for entry in "${all_targets[@]}"; do
  if (($# == 0)) || [[ " $* " == *" ${entry%% *} "* ]]; then targets+=("$entry"); fi
done
if (( ${#targets[@]} == 0 )) || (( $# && ${#targets[@]} != $# )); then
  echo "$usage; the targets: ${all_targets[*]%% *}" >&2
  exit 2
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
findings="build/fuzz/findings"
logs="build/fuzz/logs"
mkdir -p "$findings" "$logs"

pids=()
for entry in "${targets[@]}"; do
  read -r target max_len <<<"$entry"
  corpus="$scratch/$target"
  cp -r "fuzz/corpus/$target" "$corpus"
  "build/fuzz/fuzz/$target" "$corpus" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -artifact_prefix="$findings/$target-" -print_final_stats=1 \
    >"$logs/$target.log" 2>&1 &
  pids+=("$!")
done

failed=()
for i in "${!targets[@]}"; do
  read -r target _ <<<"${targets[$i]}"
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$target.log")
    echo "$target: ${runs:-?} runs in ${seconds}s, no finding"
  else
    failed+=("$target")
    echo "=== $target FAILED, the end of $logs/$target.log:"
    tail -n 40 "$logs/$target.log"
  fi
done

if (( ${#failed[@]} )); then
  echo "FAILED: ${failed[*]}; inputs in $findings/" >&2
  exit 1
fi
