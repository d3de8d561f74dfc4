#!/usr/bin/env python3
"""Black-box suite: runs the built program in fresh temporary directories and
checks its exact standard output, its exit code and what it launched.

The same cases run the native program and, through Wine, a Windows build.
Cases run in parallel, each in a directory of its own; those of a serial
group (the timing cases) one after another, after the rest. Prints each
failed case with what differed, the reasons for skips once each, and ends
with "N passed, N failed, N skipped"; exits 1 when a case failed.

A filter that matches no case of the groups run exits 125, which CTest
reports as a skip; one that matches no case of any group exits 1, so a
mistyped TOLVARIN_CASE fails instead of passing with nothing run.
TOLVARIN_GROUP narrows the groups run to one alike.
"""

import argparse
import collections
import concurrent.futures
import os
import shutil
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402
from harness import Skip  # noqa: E402
import harness  # noqa: E402


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program")
    parser.add_argument("--recorder")
    parser.add_argument("--cmdrun", help="Windows builds: raw command line helper")
    parser.add_argument("--wine", default="", help="Windows builds: Wine loader")
    parser.add_argument("--wineprefix",
                        help="Windows builds: the template Wine prefix, made when missing; "
                             "the cases run in a copy, PREFIX.GROUP (PREFIX.all)")
    parser.add_argument("--make-prefix", action="store_true",
                        help="only make the template Wine prefix")
    parser.add_argument("--group", action="append",
                        help="run only this group of cases; given again, these groups "
                             "(the environment's TOLVARIN_GROUP narrows them to one)")
    parser.add_argument("--list-groups", action="store_true",
                        help="print the groups, one a line, a serial one followed by "
                             "' serial', and stop")
    parser.add_argument("--list-cases", action="store_true",
                        help="print the group and name of each case that --group and "
                             "--filter select, and stop")
    parser.add_argument("--filter", default=os.environ.get("TOLVARIN_CASE", ""),
                        help="run only cases whose name holds this (default: the "
                             "environment's TOLVARIN_CASE, which reaches the runner "
                             "through ctest too)")
    parser.add_argument("--skip-slow", action="store_true")
    parser.add_argument("--jobs", type=int, default=4, help="cases run at once (default 4)")
    parser.add_argument("--verbose", action="store_true",
                        help="also list passed cases (always with a filter)")
    args = parser.parse_args()
    args.verbose = args.verbose or bool(args.filter)
    listing = args.list_groups or args.list_cases
    if not listing and not (args.program and args.recorder):
        parser.error("--program and --recorder are needed")
    # Named on the command line or through CTest: a group that is none is a typo.
    narrowed = os.environ.get("TOLVARIN_GROUP", "")
    for group in (args.group or []) + ([narrowed] if narrowed else []):
        if group not in cases.GROUPS:
            parser.error(f"no group {group!r}; there are: {' '.join(cases.GROUPS)}")
    args.groups = [group for group in args.group or cases.GROUPS
                   if not narrowed or group == narrowed]
    return args


def selected(args):
    return [case for case in cases.ALL
            if case.group in args.groups
            and args.filter in case.name
            and not (args.skip_slow and case.slow)]


def run_case(case, target):
    """Runs one case in a directory of its own; returns its outcome, the
    detail to show and how long it took."""
    workdir = tempfile.mkdtemp(prefix="tolvarin-")
    started = time.monotonic()
    try:
        case.run(harness.Context(target, workdir))
    except Skip as why:
        return "skip", str(why), 0.0
    except harness.CaseFailed as failure:
        return "fail", str(failure), 0.0
    except Exception:  # a broken case is a failed one
        return "fail", traceback.format_exc(), 0.0
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return "pass", "", time.monotonic() - started


def main():
    args = parse_args()
    if args.list_groups:
        for group in cases.GROUPS:
            print(group + (" serial" if group in cases.SERIAL else ""))
        return 0
    if args.list_cases:
        for case in selected(args):
            print(f"{case.group}: {case.name}")
        return 0
    windows = args.program.lower().endswith(".exe")
    # A native build's cases work in memory where it is mounted to run
    # programs from, unless TMPDIR says otherwise: a sparse GiB read from a
    # disk first fills the page cache, seconds of system time a case. (Wine
    # finds no association for a shortcut under Z:\dev.)
    shm = "/dev/shm"
    if (not windows and "TMPDIR" not in os.environ and os.access(shm, os.W_OK)
            and not os.statvfs(shm).f_flag & os.ST_NOEXEC):
        tempfile.tempdir = shm
    if windows and not args.wine:
        print("SKIP: no Wine loader for this build")
        return 125
    if windows and not os.path.exists(args.wine):
        print(f"SKIP: Wine loader {args.wine} is not installed")
        return 125

    if windows and not args.wineprefix:
        print("--wineprefix is needed for a Windows build")
        return 2
    template = os.path.abspath(args.wineprefix) if windows else None
    target = harness.Target(
        program=os.path.abspath(args.program),
        recorder=os.path.abspath(args.recorder),
        cmdrun=os.path.abspath(args.cmdrun) if args.cmdrun else None,
        wine=args.wine or None,
        template=template,
        prefix=f"{template}.{'-'.join(args.group or ['all'])}" if windows else None,
    )
    if args.make_prefix:
        if windows:
            started = time.monotonic()
            if target.make_template():
                print(f"made Wine prefix {template} in {time.monotonic() - started:.0f}s")
        return 0

    chosen = selected(args)
    if not chosen:
        if args.filter and not any(args.filter in case.name for case in cases.ALL):
            print(f"error: no case in any group matches {args.filter!r} "
                  "(run.py --list-cases lists them)")
            return 1
        # A filter or group given through ctest reaches every test; the
        # others run it.
        if args.groups:
            print(f"SKIP: no case of {' '.join(args.groups)} matches {args.filter!r}")
        else:
            print("SKIP: TOLVARIN_GROUP is none of this run's groups")
        return 125
    counts = collections.Counter()
    skips = collections.defaultdict(list)
    lock = threading.Lock()

    def record(case, outcome, detail, elapsed):
        with lock:
            counts[outcome] += 1
            if outcome == "fail":
                print(f"FAIL {case.name}\n{detail}", flush=True)
            elif outcome == "skip":
                skips[detail].append(case.name)
            elif args.verbose:
                print(f"ok   {case.name} ({elapsed:.1f}s)", flush=True)

    parallel = [case for case in chosen if case.group not in cases.SERIAL]
    serial = [case for case in chosen if case.group in cases.SERIAL]
    target.start()
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = {pool.submit(run_case, case, target): case for case in parallel}
            for future in concurrent.futures.as_completed(futures):
                record(futures[future], *future.result())
        for case in serial:
            record(case, *run_case(case, target))
    finally:
        target.stop()
    for reason, names in skips.items():
        print(f"skipped {len(names)}: {reason}"
              + (f" ({names[0]})" if len(names) == 1 else ""))
    print(f"{counts['pass']} passed, {counts['fail']} failed, {counts['skip']} skipped")
    return 1 if counts["fail"] else 0


if __name__ == "__main__":
    sys.exit(main())
