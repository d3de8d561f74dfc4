#!/usr/bin/env bash
# The test command. Installs what is missing, then runs every preset's
# workflow (configure, build and CTest: CMakePresets.json) and the release
# step (scripts/release.sh), and adds up CTest's JUnit results.
# Quiet when all pass: a line a step and the totals. A failed step shows the
# output of each failed test, or the end of its log when it failed before
# its tests. Logs stay in build/test-logs/. Builds are incremental.
set -euo pipefail
cd "$(dirname "$0")/.."
logs=$PWD/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

bash scripts/install-deps.sh --all
bash scripts/install-wine32.sh

# What runs beside what: three steps at a time on two cores, taken in this
# order as each one ends. The two Wine suites wait the most (Wine's set-up,
# a server call for each Windows call, the timing cases) and the i686 one
# is the longest, so they start first, with the native tree; the steps that
# keep a core busy (the sanitizers, the release, the fuzzers) fill the cores
# as those end. A build runs two jobs, not Ninja's four: three builds at
# once would put twelve compilers on the two cores, and the switching
# between them costs more than it gives.
steps=(win32 win64 native asan release fuzz)
# For the same reason the steps run as batch work (SCHED_BATCH, inherited
# by all they start): a process that wakes waits for the running one's turn
# to end instead of taking its core at once. Fewer switches, the same share
# of the cores.
chrt --batch --pid 0 $$
export CMAKE_BUILD_PARALLEL_LEVEL=2

# run_step STEP: its output to $logs/STEP.log; its CPU seconds and wall
# seconds to $logs/STEP.times, and its exit status to $logs/STEP.status.
run_step() {
  local step=$1 begun=$SECONDS status=0
  rm -f "build/$step/junit.xml"
  if [[ $step == release ]]; then
    bash scripts/release.sh
  else
    cmake --workflow --preset "$step"
  fi >"$logs/$step.log" 2>&1 </dev/null || status=$?
  # The CPU time of the step's processes, user and system: the second line
  # of `times`, run here (in a pipe it would time only itself).
  times >"$logs/$step.times"
  sed -nE '2s/([0-9]+)m([0-9.]+)s/\1 \2/gp' "$logs/$step.times" |
    awk -v wall=$((SECONDS - begun)) '{ print $1 * 60 + $2 + $3 * 60 + $4, wall }' \
      >"$logs/$step.times.new"
  mv "$logs/$step.times.new" "$logs/$step.times"
  echo "$status" >"$logs/$step.status"
}

# Each step in a process group of its own: an early end of this script ends
# them too.
trap 'kill -- $(jobs -p | sed "s/^/-/") 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
set -m
running=0
for step in "${steps[@]}"; do
  if ((running == 3)); then
    wait -n || true
    running=$((running - 1))
  fi
  (run_step "$step") &
  running=$((running + 1))
done
wait || true
set +m
trap - EXIT

python3 scripts/test_summary.py "$logs" "$((SECONDS - started))" "${steps[@]}"
