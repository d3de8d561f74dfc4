#!/usr/bin/env bash
# Installs what is missing, builds the five presets and runs every test: unit
# tests and the black-box suite on the native program, on the x86_64 and
# i686 Windows builds under Wine and under the sanitizers, the resource check
# of the exe, the fuzz corpora and a short fuzzing run, the packages'
# contents, the static checks (scripts/lint.sh) and two release builds
# compared byte for byte (scripts/repro.sh). Builds are incremental. Quiet:
# one line a step; a failing step shows what failed. Ends with the line
# "tests: N passed, N failed" over every CTest test and every check.
#
# Made for two cores. Two suites at most run at once: the i686 one, the
# longest (qemu), in a lane of its own, and the others in turn in a second
# one. The timing cases (blackbox.timing) run last, one build after another,
# with nothing else in the foreground. The static checks and the release
# builds run beside all that at idle CPU priority, on what it leaves, and at
# normal priority once the timing cases are done.
set -euo pipefail
cd "$(dirname "$0")/.."

presets=(native win64 win32 asan fuzz)
fuzz_seconds=12
logs=$PWD/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
started=$SECONDS

bash scripts/install-deps.sh --all
bash scripts/install-wine32.sh

passed=0
failed=0
failed_steps=()
# count STEP PASSED FAILED: adds to the closing line's figures
count() {
  passed=$((passed + $2))
  failed=$((failed + $3))
  (($3 == 0)) || failed_steps+=("$1")
}

# --- Background work at idle priority, each job in a process group of its
# own (set -m) so that an early end of this script ends it too. Not in a
# session of its own: the kernel's autogroups would give a new session as
# much CPU as this one, whatever the priority inside it.
background_names=()
background_pids=()
background() {  # background NAME COMMAND...: output to $logs/NAME.log
  local name=$1 idle=(nice -n 19)
  shift
  if chrt --idle 0 true 2>/dev/null; then idle=(chrt --idle 0); fi
  set -m
  "${idle[@]}" "$@" >"$logs/$name.log" 2>&1 </dev/null &
  set +m
  background_names+=("$name")
  background_pids+=("$!")
}
win32_lane=
stop_background() {
  local pid
  for pid in "${background_pids[@]}" $win32_lane; do
    kill -- "-$pid" 2>/dev/null || true
  done
}
# When nothing that measures time is left to run, the background work goes
# on at normal priority, so that other load on the machine cannot starve it.
hurry_background() {
  local group pid
  for group in "${background_pids[@]}"; do
    for pid in $(pgrep -g "$group" 2>/dev/null); do
      chrt --other -p 0 "$pid" >/dev/null 2>&1 || true
      renice -n 0 -p "$pid" >/dev/null 2>&1 || true
    done
  done
}
trap stop_background EXIT
trap 'exit 130' INT TERM

configure() {  # configure PRESET: only a new build directory or one older than the presets
  local dir=build/$1
  if [[ ! -f $dir/CMakeCache.txt || CMakePresets.json -nt $dir/CMakeCache.txt ]]; then
    if ! cmake --preset "$1" >"$logs/build-$1.log" 2>&1; then
      tail -n 60 "$logs/build-$1.log"
      echo "FAILED: configuring $1 (log: $logs/build-$1.log)"
      exit 1
    fi
  fi
}

# --- Test suites, reported from CTest's JUnit output: a line each, and for
# a failed test its name and the end of its output.
junit_summary() {  # junit_summary FILE: "PASSED FAILED SKIPPED", then details
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET

passed, failed, skipped = [], [], []
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    name = case.get("name")
    output = case.findtext("system-out") or ""
    skip = case.find("skipped")
    if case.get("status") == "run" and case.find("failure") is None:
        passed.append(name)
    elif skip is not None and skip.get("message", "").startswith(("SKIP_", "Disabled")):
        reason = output.strip().splitlines()[-1:] or ["no reason given"]
        skipped.append(f"  skipped {name}: {reason[0]}")
    else:
        lines = output.rstrip().splitlines()
        shown = lines[-60:]
        failed.append(f"  FAIL {name}" + ("" if lines else " (no output)")
                      + ("\n    ...\n" if len(lines) > len(shown) else "\n" if shown else "")
                      + "\n".join("    " + line for line in shown))
print(len(passed), len(failed), len(skipped))
print("\n".join(skipped + failed))
EOF
}

# suite NAME PRESET [CTEST ARGS...]: runs tests of one preset and reports
# them; the figures go to $logs/NAME.counts, as a suite may run in a subshell.
suite() {
  local name=$1 preset=$2 log=$logs/$1.log xml=$logs/$1.xml begun=$SECONDS status=0
  shift 2
  ctest --preset "$preset" --output-junit "$xml" "$@" >"$log" 2>&1 </dev/null || status=$?
  local seconds=$((SECONDS - begun)) summary p f s figures
  if [[ ! -s $xml ]] || ! summary=$(junit_summary "$xml" 2>&1); then
    echo "FAIL $name: no test results from ctest (exit $status), from $log:"
    tail -n 40 "$log"
    echo "0 1" >"$logs/$name.counts"
    return
  fi
  read -r p f s <<<"$(head -n 1 <<<"$summary")"
  figures="$p passed$( ((s == 0)) || echo ", $s skipped")"
  if ((f == 0 && status == 0)); then
    echo "ok   $name: $figures (${seconds}s)"
  elif ((f == 0)); then
    # A failure ctest saw that its results do not show still fails.
    echo "FAIL $name: $figures, but ctest exited $status (${seconds}s), from $log:"
    tail -n 20 "$log" | sed 's/^/  /'
    f=1
  else
    echo "FAIL $name: $figures, $f failed (${seconds}s, log $log)"
  fi
  tail -n +2 <<<"$summary" | sed '/^$/d'
  echo "$p $f" >"$logs/$name.counts"
}
counted() {  # counted NAME...: adds the suites' figures to the closing line's
  local name p f
  for name; do
    p=0
    f=1  # no figures: the suite did not get to its end
    [[ ! -f $logs/$name.counts ]] || read -r p f <"$logs/$name.counts"
    count "$name" "$p" "$f"
  done
}

# --- Build. The static checks need the native compile commands only: they
# start once that preset is configured.
configure native
background lint bash scripts/lint.sh build/native
background reproducible bash scripts/repro.sh
for preset in "${presets[@]}"; do
  configure "$preset"
  log=$logs/build-$preset.log
  if ! nice cmake --build --preset "$preset" >>"$log" 2>&1; then
    { grep -E 'error|FAILED' -A 5 "$log" || tail -n 60 "$log"; } | head -n 100
    echo "FAILED: building $preset (log: $log)"
    exit 1
  fi
done
echo "built ${presets[*]} in $((SECONDS - started))s"

# --- The i686 suite, the longest (qemu), in a lane of its own; the others
# take turns beside it.
not_timing=(-E '^blackbox[.]timing$')
set -m
suite win32 win32 "${not_timing[@]}" >"$logs/win32.out" 2>&1 &
win32_lane=$!
set +m
for preset in native asan win64; do
  suite "$preset" "$preset" "${not_timing[@]}"
done
suite fuzz-corpora fuzz
wait "$win32_lane" || true
win32_lane=
cat "$logs/win32.out"
counted native asan win64 fuzz-corpora win32

# The timing cases, one build after another with no other suite running;
# the Wine prefixes are made by now, so their set-up test is left out.
begun=$SECONDS
timing_failed=0
for preset in native asan win64 win32; do
  out=$logs/timing-$preset.out
  suite "timing-$preset" "$preset" -R '^blackbox[.]timing$' -FS '.*' >"$out"
  counted "timing-$preset"
  # One line for all four when each is a plain pass.
  if [[ $(wc -l <"$out") -eq 1 ]] && grep -q '^ok ' "$out"; then continue; fi
  timing_failed=1
  cat "$out"
done
((timing_failed)) || echo "ok   timing: native asan win64 win32 ($((SECONDS - begun))s)"
hurry_background

# --- Fuzzing and the packages.
if fuzzing=$(bash scripts/fuzz.sh --no-build "$fuzz_seconds" 2>&1); then
  echo "ok   fuzzing: ${fuzz_seconds}s a target, three at once, no finding"
  count fuzzing 1 0
else
  echo "FAIL fuzzing:"
  sed 's/^/  /' <<<"$fuzzing"
  count fuzzing 0 1
fi

if packages=$(bash tests/package/check_packages.sh build/native build/win32 2>&1); then
  echo "ok   packages: $(tail -n 1 <<<"$packages")"
else
  echo "FAIL packages:"
  tail -n 60 <<<"$packages" | sed 's/^/  /'
fi
p=
f=
read -r p f < <(tail -n 1 <<<"$packages" |
  sed -n 's/^\([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p') || true
count packages "${p:-0}" "${f:-1}"

# --- What ran beside: the static checks and the two release builds.
for i in "${!background_names[@]}"; do
  name=${background_names[$i]}
  status=0
  wait "${background_pids[$i]}" || status=$?
  grep -E '^(ok  |FAIL|  )' "$logs/$name.log" || true
  # A line per tool or file compared, each one check.
  p=$(grep -c '^ok ' "$logs/$name.log" || true)
  f=$(grep -c '^FAIL' "$logs/$name.log" || true)
  if ((status != 0 && f == 0)); then
    echo "FAIL $name (exit $status), the end of $logs/$name.log:"
    tail -n 20 "$logs/$name.log" | sed 's/^/  /'
    f=1
  fi
  count "$name" "$p" "$f"
done
background_pids=()

if ((${#failed_steps[@]})); then
  echo "FAILED: ${failed_steps[*]} (logs in $logs/), after $((SECONDS - started))s"
else
  echo "all passed in $((SECONDS - started))s"
fi
echo "tests: $passed passed, $failed failed"
((failed == 0))
