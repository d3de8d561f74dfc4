#!/usr/bin/env python3
"""A fault ends the process with the fault's code, no window and no debugger.

Runs the faulter helper (the program's own set-up, then a fault) under Wine
for each kind of fault and checks its exit status, the one line it writes
("Fault CODE at OFFSET." for a fault in the exe, "Fault CODE outside the
exe." elsewhere) and that no debugger was started. The prefix's registered debugger is the
recorder helper, so a debugger start leaves a record whatever WINEDEBUG
says; Wine also tells it on stderr ("starting debugger").

Also runs it twice to print the stack guard, which start-up seeds from the
system's random source: a guard left alone, or seeded alike, fails. So does
one seeded alike when that source fails: faulter_no_random, built beside the
faulter with a random source that always fails, must differ between runs too.

Prints each failure and each known limitation of Wine that skips a row, and
ends with "N passed, N failed, N skipped"; exits 1 when one failed, 125
(skipped) when the Wine loader is missing.
"""

import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "blackbox"))
import harness  # noqa: E402

# Kind of fault, the codes the process may end with, where the line puts
# the fault ("at": in the exe, "outside": elsewhere, "any": either), and the
# machines on which Wine may not let the filter run, with why: there, an end
# with exit status 1 and no output at all is that limitation, reported as a
# skip; any other end is checked. Under qemu-user (the i686 exe here) Wine
# is told of a page fault as an illegal instruction.
FAULTS = [
    ("access-violation", (0xC0000005, 0xC000001D), "at", {}),
    ("trap", (0xC000001D,), "at", {}),
    # A call to a page that cannot run, away from the exe's image.
    ("outside", (0xC0000005, 0xC000001D), "outside", {}),
    # The guard found overwritten is reported as the fault it is, not by
    # the runtime's own message on the console.
    ("stack-check", (0xC0000409,), "any", {}),
    # qemu-user tells Wine of the guard page's fault as an illegal
    # instruction too.
    ("stack-overflow", (0xC00000FD, 0xC000001D), "at", {
        "amd64": "Wine may give a 64-bit process no stack to run the fault filter on "
                 "after a stack overflow: it ended with status 1 and wrote nothing",
    }),
]
PE_MACHINES = {0x14C: "i386", 0x8664: "amd64"}
# A run that waits in a debugger fails here instead of hanging.
RUN_TIMEOUT = 60
AEDEBUG = r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug"


def register_debugger(target, debugger):
    """Makes `debugger` the one Wine starts for an unhandled fault, in the
    64-bit and the 32-bit view of the registry."""
    command = f'"{harness.windows_path(debugger)}" %ld %ld'
    for view in ("/reg:64", "/reg:32"):
        harness.reg_add(target, AEDEBUG, "/v", "Debugger", "/d", command, view=view)


def run_fault(target, workdir, kind, program=None):
    """Runs the faulter (or `program`); returns its exit status, stdout and
    stderr."""
    with open(os.path.join(workdir, kind + ".err"), "w+b") as err:
        # stderr to a file: a debugger would inherit it and hold a pipe.
        process = subprocess.Popen([target.wine, program or target.program, kind], cwd=workdir,
                                   env=target.env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=err, start_new_session=True)
        try:
            out, _ = process.communicate(timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, 9)
            process.communicate()
            raise harness.CaseFailed(f"still running after {RUN_TIMEOUT}s")
        err.seek(0)
        return process.returncode, out, err.read()


def pe_machine(path):
    """i386 or amd64: the machine a Windows exe is built for."""
    with open(path, "rb") as exe:
        header = exe.read(4096)
    pe = struct.unpack_from("<I", header, 0x3C)[0]
    return PE_MACHINES.get(struct.unpack_from("<H", header, pe + 4)[0], "other")


def check_guard(target, workdir, program=None):
    runs = [run_fault(target, workdir, "guard", program) for _ in range(2)]
    guards = [out for status, out, _ in runs if status == 0 and re.fullmatch(rb"[0-9a-f]+", out)]
    if len(guards) != 2 or guards[0] == guards[1]:
        raise harness.CaseFailed("the stack guard of two runs, expected two different values: "
                                 + ", ".join(f"exit status {s}, stdout {o!r}" for s, o, _ in runs))


class KnownLimit(Exception):
    """The row met a limitation of Wine's, which the message names."""


def check_fault(target, workdir, debugger, kind, codes, where, limit):
    status, out, err = run_fault(target, workdir, kind)
    debugged = os.path.exists(debugger + ".record") or b"starting debugger" in err
    if limit and status == 1 and out == b"" and not debugged:
        raise KnownLimit(limit)
    problems = []
    place = {"at": rb"at [0-9A-F]{8}\.", "outside": rb"outside the exe\.",
             "any": rb"(?:at [0-9A-F]{8}|outside the exe)\."}[where]
    line = re.fullmatch(rb"\r\nFault ([0-9A-F]{8}) " + place + rb"\r\n", out)
    code = int(line.group(1), 16) if line else None
    if code not in codes:
        problems.append(f"stdout {out!r}, exit status {status}, expected the fault line "
                        f"({where}) with " + " or ".join(f"{c:08X}" for c in codes))
    # Wine hands the Unix parent the low byte of the exit code.
    elif status != code & 0xFF:
        problems.append(f"exit status {status}, expected {code & 0xFF} (of {code:08X})")
    if debugged:
        problems.append(f"a debugger was started; stderr: {err[-300:]!r}")
    if problems:
        raise harness.CaseFailed("\n".join(problems))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--faulter", required=True)
    harness.add_wine_arguments(parser)
    args = parser.parse_args()
    target = harness.wine_check_target(args.faulter, args, "faults")
    if target is None:
        return 125
    workdir = tempfile.mkdtemp(prefix="tolvarin-")
    failed = skipped = 0
    machine = pe_machine(args.faulter)
    target.start()
    try:
        debugger = os.path.join(workdir, "debugger.exe")
        shutil.copy(target.recorder, debugger)
        register_debugger(target, debugger)
        for kind, codes, where, limits in FAULTS:
            try:
                check_fault(target, workdir, debugger, kind, codes, where, limits.get(machine))
            except KnownLimit as why:
                skipped += 1
                print(f"skipped {kind} on {machine}: {why}", flush=True)
            except harness.CaseFailed as failure:
                failed += 1
                print(f"FAIL {kind}\n{failure}", flush=True)
                if os.path.exists(debugger + ".record"):
                    os.remove(debugger + ".record")
        no_random = os.path.join(os.path.dirname(target.program), "faulter_no_random.exe")
        guards = [("guard", None), ("guard without a random source", no_random)]
        for name, program in guards:
            try:
                check_guard(target, workdir, program)
            except harness.CaseFailed as failure:
                failed += 1
                print(f"FAIL {name}\n{failure}", flush=True)
    finally:
        target.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    print(f"{len(FAULTS) + len(guards) - failed - skipped} passed, {failed} failed, "
          f"{skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
