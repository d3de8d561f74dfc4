#!/usr/bin/env bash
# Builds the native program and the benchmarks beside it (bench/CMakeLists.txt,
# linking the program's own layer libraries) into build/bench/program,
# measures both beside reference commands and prints one table of ratios.
# The Windows exes are built there too, for their sizes and for the countdown
# drift under Wine.
#
# Usage: bash bench/run.sh [--only SECTIONS] [--drift-runs N]
#   SECTIONS: comma-separated, of startup, big, countdown, drift, hostile,
#             names, sizes, micro (default: all of them)
#   N: delay-20 runs per build in the drift section (default 2)
# Raw results stay in build/bench/results.
set -euo pipefail

all_sections=startup,big,countdown,drift,hostile,names,sizes,micro
sections=$all_sections
drift_runs=2
while (($#)); do
  case $1 in
    --only) sections=${2:?--only needs a list}; shift 2 ;;
    --drift-runs) drift_runs=${2:?--drift-runs needs a number}; shift 2 ;;
    *) echo "usage: bash bench/run.sh [--only SECTIONS] [--drift-runs N]" >&2; exit 2 ;;
  esac
done
for section in ${sections//,/ }; do
  [[ ,$all_sections, == *,$section,* ]] || { echo "unknown section: $section" >&2; exit 2; }
done
wanted() {  # wanted SECTION...: true if any of them is to run
  local section
  for section; do [[ ,$sections, == *,$section,* ]] && return 0; done
  return 1
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build/bench
results=$build/results
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
started=$(date +%s%N)

say() { printf '== %s\n' "$*" >&2; }

# --- tools ---------------------------------------------------------------
bash "$root/scripts/install-deps.sh" --bench
python=$(command -v python3)

# --- builds --------------------------------------------------------------
# Every build is a release tree's, with the flags the packages are built
# with: what is measured is what ships.
say "building the program and the benchmarks into $build/program"
(cd "$root" && cmake --preset release-native -B "$build/program" -DTOLVARIN_BENCH=ON) >/dev/null
cmake --build "$build/program" --target tolvarin benchmarks >/dev/null

program=$build/program/tolvarin
benches=$build/program/bench
rm -rf "$results"
mkdir -p "$results"

# The Windows exes from the presets, without the tests; a missing cross
# compiler leaves its rows "not measured".
windows_build() {  # windows_build NAME PRESET COMPILER
  if ! command -v "$3" >/dev/null; then
    say "no $3: no $1 build"
    return
  fi
  say "building the $1 exe into $build/$1"
  (cd "$root" && cmake --preset "$2" -B "$build/$1" -DBUILD_TESTING=OFF \
    --no-warn-unused-cli) >/dev/null
  cmake --build "$build/$1" --target tolvarin >/dev/null
}
if wanted sizes; then
  windows_build win32 release-win32 i686-w64-mingw32-g++
fi
if wanted sizes drift; then
  windows_build win64 win64 x86_64-w64-mingw32-g++
fi

settings_dir() {  # settings_dir NAME CONTENT: a directory holding Tolvarin.ini
  mkdir -p "$work/$1"
  printf '%b' "$2" >"$work/$1/Tolvarin.ini"
  echo "$work/$1"
}

# Peak RSS in KiB of a command, once per line; a non-zero exit is expected
# for the bad-delay file.
peak_rss() {  # peak_rss OUT RUNS COMMAND...
  local out=$1 runs=$2
  shift 2
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$work/rss" >>"$out"
  done
}

# hyperfine in rounds, the order swapped each round, so a change of load on
# this shared machine hits both commands alike.
rounds() {  # rounds PREFIX ROUNDS RUNS WARMUP NAME1 CMD1 NAME2 CMD2 [hyperfine options]
  local prefix=$1 count=$2 runs=$3 warmup=$4 n1=$5 c1=$6 n2=$7 c2=$8
  shift 8
  for ((r = 1; r <= count; r++)); do
    local order=(-n "$n1" "$c1" -n "$n2" "$c2")
    ((r % 2 == 0)) && order=(-n "$n2" "$c2" -n "$n1" "$c1")
    hyperfine -N --style none --warmup "$warmup" --runs "$runs" "$@" \
      --export-json "$prefix-$r.json" "${order[@]}" >/dev/null 2>>"$results/hyperfine.log"
  done
}

# --- 1. start-up and launch ----------------------------------------------
if wanted startup; then
  say "1. start-up: delay 0 launching true, against sh -c 'sleep 0; true'"
  cd "$(settings_dir startup '0\r\ntrue\r\n\r\n')"
  rounds "$results/startup" 4 75 10 tolvarin "$program" reference "sh -c 'sleep 0; true'"
  say "   the same launching /bin/true, against a program that only spawns it, and /bin/true alone"
  cd "$(settings_dir bare-true '0\r\n/bin/true\r\n\r\n')"
  for ((r = 1; r <= 4; r++)); do
    order=(-n tolvarin "$program" -n spawn-only "$benches/spawn_only" -n reference /bin/true)
    ((r % 2 == 0)) && order=(-n reference /bin/true -n spawn-only "$benches/spawn_only" -n tolvarin "$program")
    hyperfine -N --style none --warmup 20 --runs 150 --export-json "$results/bare-true-$r.json" \
      "${order[@]}" >/dev/null 2>>"$results/hyperfine.log"
  done

  # --- 4a. footprint of that run -------------------------------------------
  say "4. peak RSS of that run, against the same sh"
  peak_rss "$results/rss-normal.txt" 7 "$program"
  peak_rss "$results/rss-sh.txt" 7 sh -c 'sleep 0; true'
fi

# --- 3. countdown ---------------------------------------------------------
if wanted countdown; then
  say "3. countdown: delay 3 launching true (about 15 s)"
  cd "$(settings_dir countdown '3\r\ntrue\r\n\r\n')"
  hyperfine -N --style none --runs 5 -n tolvarin "$program" \
    --export-json "$results/countdown.json" >/dev/null 2>>"$results/hyperfine.log"
fi

# --- 3b. countdown drift ----------------------------------------------------
# From the first countdown line to "...execution!", each as it shows on a
# terminal, for a delay of 20; the launched helper stamps the time it starts
# at. Natively and the win64 exe under Wine.
if wanted drift; then
  say "3. countdown drift: delay 20 on a terminal, native (about $((20 * drift_runs + 1)) s)"
  "$python" "$root/bench/drift.py" --program "$program" --stamp "$benches/launch_stamp" \
    --delay 20 --runs "$drift_runs" --out "$results/drift-native.json" ||
    echo "drift.py failed" >"$results/drift-native.skipped"
  wine=/usr/lib/wine/wine64
  if [[ ! -x $wine ]]; then
    echo "no Wine loader $wine" >"$results/drift-wine.skipped"
  elif [[ ! -f $build/win64/tolvarin.exe ]]; then
    echo "no win64 build" >"$results/drift-wine.skipped"
  else
    say "   the same, win64 exe under Wine (about $((20 * drift_runs + 5)) s)"
    # A fresh compile only when the helper's source has changed.
    stamp_exe=$build/helpers/launch_stamp.exe
    mkdir -p "$build/helpers"
    if [[ ! $stamp_exe -nt $root/bench/launch_stamp.cpp ]]; then
      x86_64-w64-mingw32-g++ -O2 -static -o "$stamp_exe" "$root/bench/launch_stamp.cpp"
    fi
    "$python" "$root/bench/drift.py" --program "$build/win64/tolvarin.exe" \
      --stamp "$stamp_exe" --wine "$wine" --wineprefix "$build/wineprefix" \
      --delay 20 --runs "$drift_runs" --out "$results/drift-wine.json" ||
      echo "drift.py failed" >"$results/drift-wine.skipped"
  fi
fi

# --- 2. a 256 MiB delay line ----------------------------------------------
if wanted big; then
  say "2. a 256 MiB Tolvarin.ini of one LF-only line, against cat"
  big=$work/big
  mkdir -p "$big"
  big_size=$((256 << 20))
  "$python" "$root/bench/make_ini.py" digits "$big/Tolvarin.ini" "$big_size"
  echo "$big_size" >"$results/big-size.txt"
  cd "$big"
  # The bad delay ends in the error report with exit code 1: -i lets it count.
  rounds "$results/big" 2 3 1 tolvarin "$program" reference "cat Tolvarin.ini" -i
  peak_rss "$results/rss-big.txt" 3 "$program"
  say "   context: writing 256 MiB of fresh memory once"
  hyperfine -N --style none --warmup 1 --runs 3 -n fresh "$benches/fresh_memory 256" \
    --export-json "$results/fresh.json" >/dev/null 2>>"$results/hyperfine.log"
  cd "$work"
  rm -f "$big/Tolvarin.ini"
fi

# --- 4c. hostile settings files ---------------------------------------------
# Peak RSS and wall time of one run each, bounded in time and address space
# so that a program that holds it all cannot stall or exhaust the machine,
# with the usual 8 MiB stack, which sets the argument space Linux takes.
# Each line of hostile.txt: NAME SIZE_BYTES then /usr/bin/time's
# "PEAK_KIB WALL_S EXIT" (the exit code 124 is the timeout's).
hostile() {  # hostile NAME KIND SIZE
  local name=$1 dir=$work/hostile-$1
  mkdir -p "$dir"
  "$python" "$root/bench/make_ini.py" "$2" "$dir/Tolvarin.ini" "$3"
  cd "$dir"
  rm -f "$work/hostile-time"
  (
    ulimit -s 8192
    ulimit -v $((4 << 20))
    /usr/bin/time -f '%M %e %x' -o "$work/hostile-time" \
      timeout 120 "$program" </dev/null >/dev/null 2>&1
  ) || true
  echo "$name $3 $(tail -n 1 "$work/hostile-time" 2>/dev/null)" >>"$results/hostile.txt"
  cd "$work"
  rm -rf "$dir"
}
if wanted hostile; then
  say "4. peak RSS of hostile settings files (at most 120 s each)"
  hostile nul nul $((1 << 30))
  hostile blanks blanks $((64 << 20))
  hostile zeros zeros $((64 << 20))
  for line in 2 3 4; do hostile "line$line" "line$line" $((1 << 30)); done
  hostile tokens tokens $((64 << 20))
fi

# --- 4d. the letter-case search beside many names ----------------------------
# No Tolvarin.ini among 300,000 empty files, and every other letter case of
# its name (2,047) a directory: the whole search, each spelling looked at,
# against the same files alone, where only the listing is read. Each run
# ends on the not-found screen, whose prompt /dev/null answers.
names_dir() {  # names_dir DIR SPELLINGS(0|1)
  "$python" - "$1" "$2" <<'PY'
import itertools, os, sys
where, spellings = sys.argv[1], sys.argv[2] == "1"
os.makedirs(where)
for i in range(300000):
    os.close(os.open(os.path.join(where, f"file-{i:06d}.dat"), os.O_CREAT | os.O_WRONLY))
if spellings:
    for letters in itertools.product(*((c.lower(), c.upper()) for c in "tolvarin.ini")):
        name = "".join(letters)
        if name != "Tolvarin.ini" and not os.path.exists(os.path.join(where, name)):
            os.mkdir(os.path.join(where, name))
PY
}
if wanted names; then
  say "4. the letter-case search beside 300,000 names (about a minute)"
  names_dir "$work/names-plain" 0
  names_dir "$work/names-search" 1
  rounds "$results/names" 2 5 1 \
    search "sh -c 'cd $work/names-search && exec $program </dev/null'" \
    plain "sh -c 'cd $work/names-plain && exec $program </dev/null'"
  rm -rf "$work/names-plain" "$work/names-search"
fi

# --- 4b. stripped sizes -----------------------------------------------------
if wanted sizes; then
  say "4. stripped sizes"
  strip_size() {  # strip_size NAME FILE STRIP
    local name=$1 file=$2 tool=$3
    if [[ ! -f $file ]]; then
      echo "$name missing $file" >>"$results/sizes.txt"
    elif ! command -v "$tool" >/dev/null; then
      echo "$name no-strip $tool" >>"$results/sizes.txt"
    else
      mkdir -p "$work/strip-$name"
      cp "$file" "$work/strip-$name/"
      local copy=$work/strip-$name/$(basename "$file")
      "$tool" "$copy"
      echo "$name $(stat -c %s "$copy") $file" >>"$results/sizes.txt"
    fi
  }
  strip_size native "$program" strip
  strip_size win32 "$build/win32/tolvarin.exe" i686-w64-mingw32-strip
  strip_size win64 "$build/win64/tolvarin.exe" x86_64-w64-mingw32-strip
fi

# --- 5. in process ------------------------------------------------------------
if wanted micro; then
  say "5. in process: line reader and ConvertInteger (about 40 s)"
  "$benches/line_reader_bench" --benchmark_min_time=0.5 \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/micro.json" --benchmark_out_format=json >"$results/micro.log" 2>&1
fi

elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
"$python" "$root/bench/report.py" "$results" "$elapsed" | tee "$results/table.txt"
