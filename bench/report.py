#!/usr/bin/env python3
"""Prints the table of bench/run.sh from the raw results it left behind.

Usage: report.py RESULTS_DIR ELAPSED_MS
"""
import glob
import json
import os
import statistics
import sys

MIB = 1 << 20
KIB = 1 << 10


def hyperfine_times(pattern):
    """Every run's wall time per command name, over all rounds."""
    times = {}
    for path in sorted(glob.glob(pattern)):
        for result in json.load(open(path))["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
    return times


def median_of(pattern, name):
    return statistics.median(hyperfine_times(pattern)[name])


def numbers(path):
    return [int(line) for line in open(path) if line.strip()]


def ms(seconds):
    return f"{seconds * 1e3:.2f} ms"


def secs(seconds):
    return f"{seconds:.3f} s"


def mib(kib):
    return f"{kib / KIB:.1f} MiB"


def gibs(bytes_per_second):
    return f"{bytes_per_second / (1 << 30):.2f} GiB/s"


def verdict(ok):
    return "met" if ok else "MISSED"


def micro(at):
    """Medians of the Google Benchmark aggregates, by benchmark name."""
    data = json.load(open(at("micro.json")))
    return {
        b["run_name"]: b
        for b in data["benchmarks"]
        if b.get("aggregate_name") == "median"
    }


def startup_rows(at):
    tol = median_of(at("startup-*.json"), "tolvarin")
    ref = median_of(at("startup-*.json"), "reference")
    runs = len(hyperfine_times(at("startup-*.json"))["tolvarin"])
    yield (f"1 start-up, delay 0, true ({runs} runs)", ms(tol),
           f"sh -c 'sleep 0; true' {ms(ref)}", f"{tol / ref:.2f}",
           "ratio <= 1.5", verdict(tol / ref <= 1.5))
    # What the program costs over the least a launcher can do: start the
    # program and wait for its exec (bench/spawn_only.c, built with the
    # program's flags). What is left is loading Tolvarin and reading the
    # settings.
    if os.path.exists(at("bare-true-1.json")):
        tol = median_of(at("bare-true-*.json"), "tolvarin")
        spawn = median_of(at("bare-true-*.json"), "spawn-only")
        ref = median_of(at("bare-true-*.json"), "reference")
        runs = len(hyperfine_times(at("bare-true-*.json"))["tolvarin"])
        yield (f"1 start-up, delay 0, /bin/true ({runs} runs)", ms(tol),
               f"spawn of /bin/true only {ms(spawn)}", f"{tol / spawn:.2f}",
               "ratio <= 1.10 (limit 1)", verdict(tol / spawn <= 1.10))
        yield ("  context: the same against /bin/true alone", ms(tol),
               f"/bin/true alone {ms(ref)}", f"{tol / ref:.2f}", "-", "info")


def big_rows(at):
    size = numbers(at("big-size.txt"))[0]
    tol = median_of(at("big-*.json"), "tolvarin")
    ref = median_of(at("big-*.json"), "reference")
    yield (f"2 {size // MIB} MiB LF-only line, wall", secs(tol),
           f"cat to /dev/null {ms(ref)}", f"{tol / ref:.1f}",
           "ratio <= 1.5", verdict(tol / ref <= 1.5))
    rss = statistics.median(numbers(at("rss-big.txt")))
    limit = 1.25 * size + 16 * MIB
    yield ("2 same run, peak RSS", mib(rss), f"file {size / MIB:.0f} MiB",
           f"{rss * KIB / size:.2f}",
           f"<= 1.25 x file + 16 MiB ({limit / MIB:.0f} MiB)",
           verdict(rss * KIB <= limit))
    fresh = median_of(at("fresh.json"), "fresh")
    yield ("  context: write 256 MiB of new memory", secs(fresh),
           f"cat to /dev/null {ms(ref)}", f"{fresh / ref:.1f}", "-", "info")


def countdown_rows(at):
    countdown = json.load(open(at("countdown.json")))["results"][0]
    tol = countdown["median"]
    yield (f"3 delay 3, true ({len(countdown['times'])} runs)", secs(tol),
           "3 s of waits", f"{tol / 3:.4f}",
           f"<= 3.020 s (+{(tol - 3) * 1e3:.1f} ms)", verdict(tol <= 3.020))


def drift_rows(at):
    for name, what in (("native", "native"), ("wine", "win64 exe, Wine")):
        skipped = at(f"drift-{name}.skipped")
        if os.path.exists(skipped):
            yield (f"3 countdown drift, {what}", "not measured",
                   open(skipped).read().strip(), "-", "<= 5 ms", "not measured")
            continue
        if not os.path.exists(at(f"drift-{name}.json")):
            continue
        data = json.load(open(at(f"drift-{name}.json")))
        delay = data["delay"]
        # Nanoseconds: "...execution!" after the countdown's start plus the
        # delay, that from the first line alone, and the launched helper's
        # start after "...execution!".
        runs = data["runs"]
        drifts = [run["drift"] / 1e6 for run in runs]
        drift = statistics.median(drifts)
        first = statistics.median(run["first_line_drift"] for run in runs) / 1e6
        latency = statistics.median(run["launch_latency"] for run in runs) / 1e6
        listed = ", ".join(f"{d:+.1f}" for d in drifts)
        yield (f"3 countdown drift, delay {delay}, {what} ({len(drifts)} runs)",
               f"{drift:+.1f} ms", f"runs {listed} ms",
               f"{(delay + drift / 1e3) / delay:.5f}", "<= 5 ms",
               verdict(drift <= 5))
        yield ("  context: from the first line alone", f"{first:+.1f} ms", "-",
               "-", "-", "info")
        yield ("  context: launched helper starts after", f"{latency:.2f} ms",
               "-", "-", "-", "info")


# Goals of the hostile settings files: a limit in bytes from the file's
# size, its text, and whether the limit itself counts as met. Lines 2 to 4
# keep at most the argument space (2 MiB with an 8 MiB stack) and a byte:
# a few MiB above that is the goal. Each run is to end within seconds.
KEPT_LINE_GOAL = (lambda size: 8 * MIB, "< 8 MiB", False)
HOSTILE = {
    "nul": ("{size} sparse NUL file", lambda size: 32 * MIB, "< 32 MiB", False),
    "blanks": ("line 1: {size} of blanks, x, CR LF", lambda size: 32 * MIB,
               "< 32 MiB", False),
    "zeros": ("line 1: {size} of zeros, x", lambda size: 32 * MIB,
              "< 32 MiB", False),
    "line2": ("line 2: {size} of NULs, sparse", *KEPT_LINE_GOAL),
    "line3": ("line 3: {size} of NULs, sparse", *KEPT_LINE_GOAL),
    "line4": ("line 4: {size} of NULs, sparse", *KEPT_LINE_GOAL),
    "tokens": ("line 3: {size} of 'a a a ...'", *KEPT_LINE_GOAL),
}
HOSTILE_SECONDS = 10


def hostile_rows(at):
    for line in open(at("hostile.txt")):
        fields = line.split()
        name, size = fields[0], int(fields[1])
        text, limit_of, goal, inclusive = HOSTILE[name]
        limit = limit_of(size)
        size_text = f"{size >> 30} GiB" if size >= 1 << 30 else f"{size // MIB} MiB"
        measure = "4 peak RSS, " + text.format(size=size_text)
        goal = goal.format(limit=f"{limit // MIB} MiB")
        if len(fields) < 5:
            yield (measure, "no result", "-", "-", goal, "not measured")
            continue
        rss, wall, code = int(fields[2]), float(fields[3]), int(fields[4])
        if code == 124:
            yield (measure, mib(rss), f"timed out after {wall:.0f} s", "-", goal,
                   "MISSED")
            continue
        # Every row is to finish within seconds too.
        ok = (rss * KIB <= limit if inclusive else rss * KIB < limit) and (
            wall < HOSTILE_SECONDS)
        yield (measure, mib(rss), f"{secs(wall)} wall, exit code {code}",
               f"{rss * KIB / size:.2f}", goal, verdict(ok))


def names_rows(at):
    search = median_of(at("names-*.json"), "search")
    plain = median_of(at("names-*.json"), "plain")
    runs = len(hyperfine_times(at("names-*.json"))["search"])
    yield (f"4 letter-case search, 300,000 names, 2,047 spellings ({runs} runs)",
           secs(search), f"the names alone {secs(plain)}", f"{search / plain:.2f}",
           "ratio <= 1.5", verdict(search / plain <= 1.5))


WIN32_LIMIT_BYTES = 38912  # 38 KiB, as TOLVARIN_MAX_EXE_SIZE


def size_rows(at):
    for line in open(at("sizes.txt")):
        name, value, where = line.split(maxsplit=2)
        where = where.strip()
        goal = f"<= {WIN32_LIMIT_BYTES // KIB} KiB" if name == "win32" else "-"
        if value == "missing":
            yield (f"4 stripped {name} exe", "missing", f"no {where}", "-", goal,
                   "not measured")
            continue
        if value == "no-strip":
            yield (f"4 stripped {name} exe", "no strip tool", where, "-", goal,
                   "not measured")
            continue
        size = int(value)
        size_kib = size / KIB
        if name == "win32":
            yield (f"4 stripped {name} exe", f"{size_kib:.1f} KiB",
                   f"limit {WIN32_LIMIT_BYTES // KIB} KiB ({WIN32_LIMIT_BYTES:,} bytes)",
                   f"{size / WIN32_LIMIT_BYTES:.2f}", goal,
                   verdict(size <= WIN32_LIMIT_BYTES))
        else:
            yield (f"4 stripped {name} exe", f"{size_kib:.1f} KiB", "-", "-", "-",
                   "info")


def footprint_rows(at):
    rss = statistics.median(numbers(at("rss-normal.txt")))
    sh = statistics.median(numbers(at("rss-sh.txt")))
    yield ("4 peak RSS, delay 0, true", mib(rss),
           f"sh -c 'sleep 0; true' {mib(sh)}", f"{rss / sh:.2f}", "<= 4 MiB",
           verdict(rss <= 4 * KIB))


# The reader does what any reader of this interface must do (the source's
# copy into its block, the scan for each CR, each line copied into the
# caller's storage) and some bookkeeping of its own: the Ctrl-Z looked for
# once a block, the pieces, the LF after a CR. Read against the sum of the
# three, measured in the same run, the ratio is that overhead, whatever the
# machine's memory does; a memchr scan alone is no floor, as it copies
# nothing.
READER_GOAL = 0.7


def micro_rows(at):
    bench = micro(at)
    rate = lambda name: bench[name]["bytes_per_second"]
    scan = rate("BM_MemchrScan/0")
    # The block copies do not depend on where the lines end.
    copy = rate("BM_SourceCopy/0")
    floor = lambda arg: 1 / (1 / rate(f"BM_CopyOutFloor/{arg}") + 1 / copy)
    reader = rate("BM_LineReader/0")
    yield ("5 LineReader, 64 MiB, ~100 B CR LF lines", gibs(reader),
           f"scan + both copies {gibs(floor('0'))}", f"{reader / floor('0'):.3f}",
           f"ratio >= {READER_GOAL}", verdict(reader / floor("0") >= READER_GOAL))
    for what, value in (("the same against the memchr scan alone", reader),
                        ("memchr + copy into the line", rate("BM_CopyOutFloor/0")),
                        ("ByteSource copy in 64 KiB reads", copy)):
        yield (f"  context: {what}", gibs(value), f"memchr scan {gibs(scan)}",
               f"{value / scan:.3f}", "-", "info")
    # One 64 MiB line goes to fresh memory, which runs far below any scan on
    # some machines: context, not a goal.
    reader = rate("BM_LineReader/1")
    yield ("  context: LineReader, 64 MiB, one line", gibs(reader),
           f"scan + both copies {gibs(floor('1'))}", f"{reader / floor('1'):.3f}",
           "-", "info")
    convert = bench["BM_ConvertInteger"]
    yield ("5 ConvertInteger, typical delay lines",
           f"{1e9 / convert['items_per_second']:.1f} ns/line", "-", "-", "-",
           "info")


# Each group of rows, and the result file whose presence says its section ran.
SECTIONS = (
    (startup_rows, "startup-1.json"),
    (big_rows, "big-size.txt"),
    (countdown_rows, "countdown.json"),
    (drift_rows, None),
    (footprint_rows, "rss-normal.txt"),
    (hostile_rows, "hostile.txt"),
    (names_rows, "names-1.json"),
    (size_rows, "sizes.txt"),
    (micro_rows, "micro.json"),
)


def main():
    results, elapsed_ms = sys.argv[1], int(sys.argv[2])
    at = lambda name: os.path.join(results, name)
    rows = []  # (measure, tolvarin, reference, ratio, goal, result)
    for make_rows, marker in SECTIONS:
        if marker is None or os.path.exists(at(marker)):
            rows.extend(make_rows(at))

    head = ("measure", "tolvarin", "reference (median)", "ratio", "goal",
            "result")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "  ".join(str(c).ljust(w) for c, w in zip(r, widths)).rstrip()
    print(line(head))
    print("  ".join("-" * w for w in widths))
    for row in rows:
        print(line(row))
    print()
    print("Medians throughout. Wall times by hyperfine (start-up in rounds of"
          " alternating order);")
    print("peak RSS by /usr/bin/time %M (-v's maximum resident set size);"
          " in-process rates by Google")
    print("Benchmark on CPU time (median of 3 repetitions). Countdown drift:"
          " when \"...execution!\" shows on")
    print("a terminal, less 20 s after the countdown's start as the line"
          " soonest after its time puts it;")
    print("the helper's start from that line to its clock stamp. Hostile"
          " files: one run each, at most")
    print("120 s, under ulimit -v 4 GiB.")
    print("Raw results:", results)
    missed = sum(1 for r in rows if r[5] == "MISSED")
    print(f"{missed} goal(s) missed. bench/run.sh took {elapsed_ms / 1000:.0f} s.")


if __name__ == "__main__":
    main()
