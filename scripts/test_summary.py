#!/usr/bin/env python3
"""The test command's report: a line a step, from each preset's CTest JUnit
file (build/PRESET/junit.xml) or, for the release step, its own line; then
the output of each failed test, or the end of the log of a step that failed
before its tests; then the totals. Exits 1 when anything failed.

Usage: test_summary.py LOG_DIR SECONDS STEP...
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

SHOWN_LINES = 60  # of a failed test's output, or of a log


def tail(text, lines=SHOWN_LINES):
    kept = text.rstrip("\n").split("\n")
    cut = len(kept) - lines
    return ([f"  ... {cut} lines before"] if cut > 0 else []) + ["  " + l for l in kept[-lines:]]


def main():
    logs, seconds, steps = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    passed = failed = skipped = 0
    cpu_total = 0.0
    details = []
    for step in steps:
        with open(os.path.join(logs, step + ".status")) as status_file:
            status = int(status_file.read())
        with open(os.path.join(logs, step + ".times")) as times_file:
            cpu, wall = (float(x) for x in times_file.read().split())
        cpu_total += cpu
        with open(os.path.join(logs, step + ".log"), errors="replace") as log_file:
            log = log_file.read()
        timing = f"{wall:.0f} s, {cpu:.0f} CPU-s"
        junit = os.path.join("build", step, "junit.xml")
        if step == "release":
            line = next((l for l in log.split("\n") if l.startswith(("ok ", "FAIL "))), "")
            print(f"{line or 'FAIL release: no result'} ({timing})")
            if status == 0:
                passed += 1
            else:
                failed += 1
                details += [f"--- release, the end of {logs}/release.log:"] + tail(log)
            continue
        if not os.path.exists(junit):
            failed += 1
            print(f"FAIL {step}: failed before its tests ({timing})")
            details += [f"--- {step}, the end of {logs}/{step}.log:"] + tail(log)
            continue
        counts = {"pass": 0, "fail": 0, "skip": 0}
        for case in ElementTree.parse(junit).getroot().iter("testcase"):
            if case.find("failure") is not None or case.get("status") == "fail":
                counts["fail"] += 1
                output = case.findtext("system-out") or ""
                details += [f"--- {step}: {case.get('name')} failed:"] + tail(output)
            elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
                counts["skip"] += 1
            else:
                counts["pass"] += 1
        if status != 0 and counts["fail"] == 0:
            counts["fail"] = 1  # CTest failed without a failed test
            details += [f"--- {step}, the end of {logs}/{step}.log:"] + tail(log)
        passed += counts["pass"]
        failed += counts["fail"]
        skipped += counts["skip"]
        word = "ok  " if counts["fail"] == 0 else "FAIL"
        extra = f", {counts['skip']} skipped" if counts["skip"] else ""
        print(f"{word} {step}: {counts['pass']} passed, {counts['fail']} failed{extra} ({timing})")
    for line in details:
        print(line)
    verdict = "FAILED" if failed else "all passed"
    print(f"{verdict} in {seconds} s, {cpu_total:.0f} CPU-s; logs in {logs}/")
    print(f"tests: {passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
