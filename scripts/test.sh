#!/usr/bin/env bash
# Installs what is missing, builds the five presets and runs each one's CTest
# tests (CMakePresets.json, tests/CMakeLists.txt): unit tests and the
# black-box suite on the native program, on the x86_64 and i686 Windows
# builds under Wine and under the sanitizers; the exe's resources; the fuzz
# corpora and a short fuzzing run; and, in the native build, the static
# checks (label lint), the packages (packages) and two release builds
# compared byte for byte (repro). Builds are incremental.
#
# Quiet when all pass: a line a suite, saying what it counted. A failed suite
# shows CTest's output of each failed test, and the list of them. The last
# line is "tests: N passed, N failed", over every CTest test run; logs stay
# in build/test-logs/.
#
# Made for two cores. The native build's static checks (label lint) start
# once it is built; the packages, the second release build (labels
# packages, repro) and the fuzz suite once all are built. These lanes run
# at nice 10: they take little from the builds and the suites, yet go on
# beside other work, which an idle priority would starve. The i686 suite,
# the longest (qemu), starts once its preset is built and runs beside the
# other builds and suites, which run in turn. The timing cases (label
# timing) run one build after another, the native builds' beside the other
# suites and the Windows builds' last: they mostly sleep, and time the
# program against its own output, which load only delays.
set -euo pipefail
cd "$(dirname "$0")/.."

# native first: the static checks start once it is built.
presets=(native win32 win64 asan fuzz)
logs=$PWD/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

bash scripts/install-deps.sh --all
bash scripts/install-wine32.sh

passed=0
failed=0

# --- Test suites -------------------------------------------------------------
# suite NAME PRESET [CTEST ARGS...]: runs ctest on one preset's tests and
# writes its report to $logs/NAME.report: a line saying how many tests of
# each label passed, from CTest's own summary; on a failure, CTest's output
# of each failed test and its list of them. Its figures, "PASSED FAILED", go
# to $logs/NAME.counts.
suite() {
  local name=$1 preset=$2 log=$logs/$1.log begun=$SECONDS status=0
  shift 2
  nice -n "${SUITE_NICE:-0}" ctest --preset "$preset" --output-on-failure "$@" \
    >"$log" 2>&1 </dev/null || status=$?
  local seconds=$((SECONDS - begun))
  # CTest's summary: "N% tests passed, F tests failed out of T", the tests
  # that did not run (a skip among them) and the tests of each label.
  local total fails skips labels
  read -r fails total < <(sed -nE \
    's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$log") || true
  skips=$(sed -n '/^The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)$' || true)
  labels=$(sed -nE '/^Label Time Summary:/,/^$/s/^([^ ]+) *= .*\(([0-9]+) tests?\)$/\2 \1/p' "$log" |
           paste -sd, | sed 's/,/, /g')
  {
    if [[ -z ${total:-} ]]; then
      echo "FAIL $name: no summary from ctest (exit $status, ${seconds}s), the end of $log:"
      tail -n 40 "$log" | sed 's/^/  /'
      echo "0 1" >"$logs/$name.counts"
    elif ((fails == 0 && status == 0)); then
      echo "ok   $name: $total test$( ((total == 1)) || echo s)" \
           "($labels$( ((skips == 0)) || echo "; $skips skipped")), ${seconds}s"
      echo "$((total - skips)) 0" >"$logs/$name.counts"
    else
      ((fails > 0)) || fails=1  # CTest failed without saying which test
      echo "FAIL $name: $fails of $total tests failed ($labels), ${seconds}s, log $log:"
      # The failed tests' lines and the output CTest shows after each, up to
      # the next test's line; then CTest's list of them.
      awk '
        /^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = 0 }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / && !/ Passed +[0-9.]+ sec$/ && !/ Skipped / { show = 1 }
        /^[0-9]+% tests passed/ { show = 0 }
        /^The following tests FAILED:/ { show = 1 }
        /^Errors while running CTest/ { show = 0 }
        show && NF { print "  " $0 }
      ' "$log"
      echo "$((total - skips - fails)) $fails" >"$logs/$name.counts"
    fi
  } >"$logs/$name.report"
}
report() {  # report NAME...: shows the suites' reports and adds up their figures
  local name p f
  for name; do
    cat "$logs/$name.report"
    read -r p f <"$logs/$name.counts"
    passed=$((passed + p))
    failed=$((failed + f))
  done
}

# lane NAME PRESET [CTEST ARGS...]: a suite in a process group of its own,
# beside what follows; an early end of this script ends it too.
lanes=()
lane() {
  set -m
  suite "$@" &
  lanes+=("$!")
  set +m
}
trap 'for pid in "${lanes[@]}"; do kill -- "-$pid" 2>/dev/null || true; done' EXIT
trap 'exit 130' INT TERM

# --- Build. The static checks need no more than the native compile
# commands: they start once those are there.
echo "building ${presets[*]}..."
build_failed() {  # build_failed STEP PRESET LOG
  { grep -E 'error|Error|FAILED' -A 5 "$3" || tail -n 60 "$3"; } | head -n 100
  echo "FAIL $1 $2 (log: $3)"
  echo "tests: $passed passed, $((failed + 1)) failed"
  exit 1
}
configure() {  # configure PRESET: when new, or older than the presets
  local log=$logs/build-$1.log
  if [[ ! -f build/$1/CMakeCache.txt || CMakePresets.json -nt build/$1/CMakeCache.txt ]]; then
    cmake --preset "$1" >>"$log" 2>&1 || build_failed configuring "$1" "$log"
  fi
}
for preset in "${presets[@]}"; do
  configure "$preset"
  log=$logs/build-$preset.log
  cmake --build --preset "$preset" >>"$log" 2>&1 || build_failed building "$preset" "$log"
  if [[ $preset == native ]]; then
    SUITE_NICE=10 lane lint native -L '^lint$'
  elif [[ $preset == win32 ]]; then
    # The i686 suite, the longest (qemu), in a lane of its own beside the
    # other builds and suites, which fills the gaps they leave.
    lane win32 win32 -LE '^timing$'
  fi
done
echo "built in $((SECONDS - started))s"

# The packages and the release built again, beside the suites and then the
# timing cases.
SUITE_NICE=10 lane packing native -L '^(packages|repro)$'

# The fuzzers run for a fixed time, whatever CPU they get: all at once
# (-j 3).
SUITE_NICE=10 lane fuzz fuzz -j 3

# timing_cases PRESET...: the timing cases of each build, one after another,
# never two at once. Their Wine prefixes are made by then: the set-up test is
# left out (-FS).
timing_cases() {
  local preset
  for preset; do suite "timing-$preset" "$preset" -L '^timing$' -FS '.*'; done
}
# The native builds' timing cases go on beside the suites: they mostly sleep,
# and time the program against its own output, which load only delays.
timing_begun=$SECONDS
set -m
timing_cases native asan &
timing_lane=$!
lanes+=("$timing_lane")
set +m

suite native native -LE '^(timing|lint|packages|repro)$'
report native
for preset in asan win64; do
  suite "$preset" "$preset" -LE '^timing$'
  report "$preset"
done
# The other lanes go on beside the Windows builds' timing cases, once the
# native ones are done.
wait "${lanes[1]}" || true
report win32
wait "$timing_lane" || true
timing_cases win64 win32
timing=(timing-native timing-asan timing-win64 timing-win32)
timing_ok=1
for name in "${timing[@]}"; do
  read -r p f <"$logs/$name.counts"
  ((f == 0)) || timing_ok=0
done
if ((timing_ok)); then
  for name in "${timing[@]}"; do
    read -r p f <"$logs/$name.counts"
    passed=$((passed + p))
  done
  echo "ok   timing: ${#timing[@]} tests (blackbox.timing of native, asan, win64, win32, one at a time), $((SECONDS - timing_begun))s"
else
  report "${timing[@]}"
fi

for pid in "${lanes[0]}" "${lanes[2]}" "${lanes[3]}"; do wait "$pid" || true; done
lanes=()
report lint packing fuzz

echo "$( ((failed)) && echo FAILED || echo "all passed") in $((SECONDS - started))s; logs in $logs/"
echo "tests: $passed passed, $failed failed"
((failed == 0))
