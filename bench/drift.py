#!/usr/bin/env python3
"""Countdown drift: how much later than its delay the program launches.

Each run starts the program with a pseudo-terminal as standard input and
output, and notes the time each piece of its output arrives there. On a
terminal each line goes out as it is written; under Wine a program whose
input and output are both a terminal gets a console, whose lines reach the
terminal as they are written too. The line for k seconds remaining is due
Delay - k seconds after the countdown began, and "...execution!", written
right before the launch, Delay seconds after: how much later than that it
came is the drift. Start-up, natively or Wine's, is over before the first
line and drops out. The countdown's start is taken from the line that came
soonest after its time, not from the first line alone, whose own hold-up
on a loaded machine would count as drift the other way. The reader runs at
real-time priority where it may (as root), so that its own wait for the
processor is not counted; the programs keep the normal priority.

The launched helper writes down the wall-clock time it started at; how long
after "...execution!" that is (the OS starting the launched program) is
kept as context, and so is the drift from the first line alone.

Usage: drift.py --program P --stamp S --out JSON [--delay 20] [--runs 2]
                [--wine LOADER --wineprefix DIR]
"""
import argparse
import fcntl
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

RUN_SLACK = 60    # seconds a run may take beyond its delay before it counts as hung
STAMP_TIMEOUT = 30
# A countdown line, or "...execution!".
LINE = re.compile(rb"(?<![0-9])([0-9]+) second remain\.\.\.|\.\.\.execution!")


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Runner:
    def __init__(self, args, workdir):
        self.program = os.path.abspath(args.program)
        self.wine = args.wine
        self.env = dict(os.environ)
        suffix = ".exe" if self.wine else ""
        self.stamp = os.path.join(workdir, "stamp" + suffix)
        shutil.copy(args.stamp, self.stamp)
        self.workdir = workdir
        if self.wine:
            for name in ("DISPLAY", "WAYLAND_DISPLAY"):
                self.env.pop(name, None)
            self.env.update(WINEPREFIX=os.path.abspath(args.wineprefix),
                            WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")

    def _wineserver(self, *args):
        # The server keeps the streams it is given: hand it none to hold.
        server = os.path.join(os.path.dirname(self.wine), "wineserver")
        subprocess.run([server, *args], env=self.env, timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def start(self):
        if not self.wine:
            return
        # A persistent server first, so that no run pays for starting one.
        prefix = self.env["WINEPREFIX"]
        os.makedirs(prefix, exist_ok=True)
        self._wineserver("-p")
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            print("   making the Wine prefix", prefix, file=sys.stderr)
            subprocess.run([self.wine, "wineboot", "-i"], env=self.env, timeout=600,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=True)

    def stop(self):
        if self.wine:
            self._wineserver("-k")

    def _read_output(self, master, process, timeout):
        """Reads the terminal to its end; when each countdown line and
        "...execution!" first showed there, as (monotonic ns, wall-clock ns),
        by the seconds a line counts (0 for "...execution!")."""
        seen = {}
        output = b""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                os.killpg(process.pid, signal.SIGKILL)
                raise SystemExit(f"drift: still running after {timeout} s;"
                                 f" output so far: {output[-300:]!r}")
            ready, _, _ = select.select([master], [], [], left)
            if not ready:
                continue
            try:
                data = os.read(master, 65536)
            except OSError:  # EIO: every process holding the terminal is gone
                data = b""
            now = (time.monotonic_ns(), time.time_ns())
            if not data:
                return seen, output
            # Only what ends in the new data: a console may draw a line again.
            new_from = len(output)
            output += data
            for line in LINE.finditer(output):
                if line.end() > new_from:
                    seconds = int(line.group(1)) if line.group(1) else 0
                    seen.setdefault(seconds, now)

    def countdown(self, delay):
        """When each line showed, by the seconds it counts (0 for
        "...execution!"), and how long after it the helper stamped."""
        name = windows_path(self.stamp) if self.wine else self.stamp
        with open(os.path.join(self.workdir, "Tolvarin.ini"), "wb") as ini:
            ini.write(f"{delay}\r\n{name}\r\n\r\n\r\n".encode())
        record = self.stamp + ".stamp"
        if os.path.exists(record):
            os.remove(record)
        master, terminal = pty.openpty()
        tty.setraw(terminal)  # no line-end translation by the terminal
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 100, 120, 0, 0))
        command = [self.wine, self.program] if self.wine else [self.program]
        try:
            process = subprocess.Popen(command, cwd=self.workdir, env=self.env,
                                       stdin=terminal, stdout=terminal,
                                       stderr=subprocess.DEVNULL,
                                       start_new_session=True)
            os.close(terminal)
            terminal = None
            seen, output = self._read_output(master, process, delay + RUN_SLACK)
            process.wait(timeout=RUN_SLACK)
        finally:
            if terminal is not None:
                os.close(terminal)
            os.close(master)
        if sorted(seen) != list(range(delay + 1)):
            raise SystemExit(f"drift: countdown incomplete on the terminal"
                             f" (exit code {process.returncode}): {output[-300:]!r}")
        deadline = time.monotonic() + STAMP_TIMEOUT
        while True:
            if os.path.exists(record):
                with open(record) as stamp:
                    text = stamp.read()
                if text.endswith("\n"):
                    break
            if time.monotonic() > deadline:
                raise SystemExit(f"drift: no launch within {STAMP_TIMEOUT} s"
                                 f" (exit code {process.returncode})")
            time.sleep(0.01)
        return {"lines": {k: seen[k][0] for k in seen},
                "launch_latency": int(text.split()[0]) - seen[0][1]}


def drift(delay, lines):
    """Nanoseconds "...execution!" came after the countdown's start plus
    the delay. No line may come before its time: the start is where the
    line that came soonest after its time puts it."""
    start = min(lines[k] - (delay - k) * 10**9 for k in range(1, delay + 1))
    return lines[0] - start - delay * 10**9


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--stamp", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--delay", type=int, default=20)
    parser.add_argument("--runs", type=int, default=2)
    parser.add_argument("--wine")
    parser.add_argument("--wineprefix")
    args = parser.parse_args()

    # The terminal's reader notes when output arrives: at real-time priority
    # (where allowed) a loaded machine delays that little. The programs it
    # starts run at normal priority.
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK,
                              os.sched_param(10))
        observer = "real-time"
    except (AttributeError, OSError):
        observer = "normal"

    workdir = tempfile.mkdtemp(prefix="tolvarin-drift-")
    runner = Runner(args, workdir)
    try:
        runner.start()
        runner.countdown(0)  # warm-up: caches, and Wine's DLLs
        runs = [runner.countdown(args.delay) for _ in range(args.runs)]
    finally:
        runner.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    with open(args.out, "w") as out:
        json.dump({"delay": args.delay, "wine": bool(args.wine),
                   "observer_priority": observer,
                   "runs": [{"drift": drift(args.delay, run["lines"]),
                             "first_line_drift": run["lines"][0]
                             - run["lines"][args.delay] - args.delay * 10**9,
                             "launch_latency": run["launch_latency"]}
                            for run in runs]}, out)


if __name__ == "__main__":
    main()
