#!/usr/bin/env python3
"""Runs one test helper of the Windows seam under Wine, in a copy of the
template prefix, and passes on its verdict: exit 0 when it held, 1 when it
did not (with what it printed), 125 (skipped) when the Wine loader is
missing."""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blackbox"))
import harness  # noqa: E402

RUN_TIMEOUT = 60


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--helper", required=True)
    harness.add_wine_arguments(parser)
    args = parser.parse_args()
    name = os.path.splitext(os.path.basename(args.helper))[0]
    target = harness.wine_check_target(args.helper, args, name)
    if target is None:
        return 125
    workdir = tempfile.mkdtemp(prefix="tolvarin-")
    target.start()
    try:
        process = subprocess.run([target.wine, target.program], cwd=workdir, env=target.env,
                                 stdin=subprocess.DEVNULL, capture_output=True,
                                 timeout=RUN_TIMEOUT)
    finally:
        target.stop()
        os.rmdir(workdir)
    print(process.stdout.decode(errors="replace").strip())
    return 0 if process.returncode == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
