"""Running the program under test, natively or through Wine, and checking
what it did."""

import difflib
import glob
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time

# Every run is bounded so that a hang fails the case instead of stalling.
RUN_TIMEOUT = 60
RECORD_TIMEOUT = 30

# Stands for the eight hex digits of the report's code position.
HEX8 = object()


class Skip(Exception):
    """The case cannot be expressed on this build; the message says why."""


class CaseFailed(Exception):
    pass


class Result:
    def __init__(self, stdout, code, elapsed, stderr=b""):
        self.stdout = stdout
        self.code = code
        self.elapsed = elapsed
        self.stderr = stderr


def windows_path(path):
    """The path a Windows program under Wine sees for a Unix path."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def prlimit_command(limits):
    """The prlimit(1) call that starts a program with these resource
    limits, given as {"fsize": bytes, "as": bytes, "stack": bytes, ...}
    (prlimit's option names): a number sets the soft and the hard limit, a
    pair (soft, hard) each, "unlimited" allowed."""
    def soft_hard(value):
        soft, hard = value if isinstance(value, tuple) else (value, value)
        return f"{soft}:{hard}"
    prlimit = shutil.which("prlimit") or "/usr/bin/prlimit"
    return [prlimit, *(f"--{name}={soft_hard(value)}" for name, value in sorted(limits.items())),
            "--"]


_namespace_probe = {}


def need_private_mounts():
    """Skips the case unless this process may make a private mount
    namespace (root and unshare -m), which a case changes mounts in
    without touching the machine's."""
    if "ok" not in _namespace_probe:
        unshare = shutil.which("unshare")
        ok = os.geteuid() == 0 and unshare is not None
        if ok:
            ok = subprocess.run([unshare, "-m", "--propagation", "private", "true"],
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, timeout=30).returncode == 0
        _namespace_probe["ok"] = ok
    if not _namespace_probe["ok"]:
        raise Skip("needs root and unshare -m for a private mount namespace")


def in_private_mounts(script):
    """A wrapper for Context.run: the program starts in a private mount
    namespace once the shell SCRIPT has run there ("$@" is not run by it)."""
    return [shutil.which("unshare") or "/usr/bin/unshare", "-m", "--propagation", "private",
            "/bin/sh", "-ec", script + '\nexec "$@"', "sh"]


def reg_add(target, key, *value, view=None):
    """Sets a value in the prefix's registry: /ve for the default one, or
    /v NAME; then /d DATA. VIEW: "/reg:32" or "/reg:64", by default the
    program's. The 64-bit reg.exe writes either."""
    view = view or ("/reg:64" if target.wine == target.wine64 else "/reg:32")
    # Its own words and Wine's errors, should it fail: it did, rarely, under
    # load, with nothing said.
    done = subprocess.run([target.wine64, "reg", "add", key, *value, "/f", view],
                          env=dict(target.env, WINEDEBUG="-all,err+all"),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    check(done.returncode == 0, f"reg add {key} exited {done.returncode}: "
                                f"{(done.stdout + done.stderr).decode(errors='replace')!r}")


def pids_with_environment(entry):
    """The processes whose environment holds `entry` (b"NAME=value")."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if b"\0" + entry + b"\0" in b"\0" + environ.read():
                    found.append(int(pid))
        except OSError:
            pass  # gone meanwhile, or not ours to read
    return found


class Target:
    """The program under test: a native executable or a Windows exe under Wine.

    Under Wine each runner has a prefix of its own, copied from a template
    that is made once, so runners in parallel neither share nor stop each
    other's wineserver."""

    def __init__(self, program, recorder, cmdrun=None, wine=None, template=None,
                 prefix=None):
        self.program = program
        self.recorder = recorder
        self.cmdrun = cmdrun
        self.wine = wine
        # The 64-bit loader, for the 64-bit helpers and Wine's own tools:
        # started by the 32-bit one, each would cost some 0.6 s of CPU under
        # qemu before it handed over.
        self.wine64 = wine and os.path.join(os.path.dirname(wine), "wine64")
        self.template = template
        self.wineprefix = prefix or template
        self.windows = wine is not None
        self.module = os.path.basename(program)
        self.env = dict(os.environ)
        if self.windows:
            for name in ("DISPLAY", "WAYLAND_DISPLAY"):
                self.env.pop(name, None)
            # Off, the parts of Wine no case uses: .NET and HTML, which would
            # be offered for install, the host's menu entries, and the USB and
            # network drivers, each started with every prefix's services.
            self.env.update(
                WINEPREFIX=self.wineprefix,
                WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winebus.sys,nsiproxy.sys=",
            )

    def describe(self):
        if self.windows:
            return f"{self.program} under {self.wine} (prefix {self.wineprefix})"
        return self.program

    def _wineserver(self, prefix, *args):
        # The server keeps the streams it is given: hand it none to hold.
        server = os.path.join(os.path.dirname(self.wine), "wineserver")
        subprocess.run([server, *args], env=dict(self.env, WINEPREFIX=prefix), timeout=120,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def template_ok(self):
        """Whether the template prefix is complete and made by this Wine: a
        prefix from an older Wine would be updated by every copy's first run."""
        try:
            with open(os.path.join(self.template, ".update-timestamp")) as stamp:
                made_by = stamp.read().strip()
        except OSError:
            return False
        inf = os.path.join(os.path.dirname(self.wine), "..", "..", "share", "wine", "wine.inf")
        current = str(int(os.stat(inf).st_mtime)) if os.path.exists(inf) else made_by
        return made_by == current and os.path.exists(os.path.join(self.template, "system.reg"))

    def make_template(self):
        """Makes the template prefix unless it is there; returns whether it
        made one. It is made under another name and renamed when complete, so
        an interrupted run leaves no half prefix behind."""
        if self.template_ok():
            return False
        for left in glob.glob(glob.escape(self.template) + ".partial-*"):  # from killed runs
            shutil.rmtree(left, ignore_errors=True)
        partial = f"{self.template}.partial-{os.getpid()}"
        os.makedirs(partial)
        # The server must come first: one that a Wine command starts would
        # refuse the -p of a later one.
        self._wineserver(partial, "-p")
        try:
            # By the 64-bit loader, which the 32-bit one would start anyway.
            subprocess.run([self.wine64, "wineboot", "-i"], env=dict(self.env, WINEPREFIX=partial),
                           timeout=600, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, check=True)
        finally:
            self._end_wine(partial)
        shutil.rmtree(self.template, ignore_errors=True)
        os.rename(partial, self.template)
        return True

    def _end_wine(self, prefix):
        """Stops the prefix's wineserver, waiting while it saves the
        registry, and then the Wine processes it leaves behind: a service
        process was seen waiting on a pipe for good once the server was gone."""
        self._wineserver(prefix, "-k")
        self._wineserver(prefix, "-w")
        for pid in pids_with_environment(b"WINEPREFIX=" + os.fsencode(prefix)):
            try:
                os.kill(pid, 9)
            except OSError:
                pass

    def _copy_template(self):
        if os.path.isdir(self.wineprefix):  # left by a run that was killed
            self._end_wine(self.wineprefix)
            shutil.rmtree(self.wineprefix, ignore_errors=True)
        subprocess.run(["cp", "-al", self.template, self.wineprefix], check=True)
        # Wine writes in place into a file with several links (the registry
        # among them), which would change the template: only the DLLs, which
        # it never rewrites, stay shared.
        windows = os.path.join(self.wineprefix, "drive_c", "windows")
        shared = {os.path.join(windows, name) for name in ("system32", "syswow64", "winsxs")}
        for root, dirs, files in os.walk(self.wineprefix):
            dirs[:] = [name for name in dirs if os.path.join(root, name) not in shared]
            for name in files:
                path = os.path.join(root, name)
                if not os.path.islink(path):
                    shutil.copy2(path, path + ".copy")
                    os.replace(path + ".copy", path)

    def start(self):
        if not self.windows:
            return
        self.make_template()
        if self.wineprefix != self.template:
            self._copy_template()
        # One server for the whole run keeps each program start short.
        self._wineserver(self.wineprefix, "-p")
        # The first Wine process starts Wine's services. It runs alone: a
        # group was seen hanging for good when its cases all started at once.
        workdir = tempfile.mkdtemp(prefix="tolvarin-")
        try:
            subprocess.run([self.wine, self.program, "?"], cwd=workdir, env=self.env,
                           timeout=120, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            raise RuntimeError(f"a first run under Wine took over 120s ({self.describe()})")
        finally:
            shutil.rmtree(workdir, ignore_errors=True)

    def stop(self):
        if not self.windows:
            return
        self._end_wine(self.wineprefix)
        if self.wineprefix != self.template:
            shutil.rmtree(self.wineprefix, ignore_errors=True)

    def command(self, args, raw, hold):
        if not self.windows:
            if raw is not None or hold is not None:
                raise Skip("a raw command line exists on Windows only")
            return [self.program, *args]
        if raw is None and hold is None:
            return [self.wine, self.program, *args]
        if raw is None:
            raw = b'"' + self.module.encode() + b'"'
        command = [self.wine64, self.cmdrun, windows_path(self.program), raw.hex()]
        if hold is not None:
            command.append(hold)
        return command


def add_wine_arguments(parser):
    """The arguments a check of its own under Wine takes besides its helper."""
    parser.add_argument("--recorder", required=True)
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineprefix", required=True, help="the template prefix")


def wine_check_target(program, args, name):
    """The Target that runs `program` under Wine in a copy NAME of the
    template prefix; None (say it, then skip with 125) when the loader is
    missing."""
    if not os.path.exists(args.wine):
        print(f"SKIP: Wine loader {args.wine} is not installed")
        return None
    template = os.path.abspath(args.wineprefix)
    return Target(program=os.path.abspath(program), recorder=os.path.abspath(args.recorder),
                  wine=args.wine, template=template, prefix=f"{template}.{name}")


class Context:
    """One case's working directory and the ways to run the program in it."""

    def __init__(self, target, workdir):
        self.target = target
        self.workdir = workdir
        self.windows = target.windows
        self.module = target.module.encode()

    def path(self, *parts):
        return os.path.join(self.workdir, *parts)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def write_ini(self, data, name="Tolvarin.ini"):
        return self.write(name, data)

    def host_path(self, path):
        """A path as the program under test spells it."""
        return windows_path(path) if self.windows else os.path.abspath(path)

    def run(self, args=(), stdin=b"", keep_stdin_open=False, raw=None, hold=None,
            stdout=None, env=None, cwd=None, timeout=RUN_TIMEOUT, close_fds=(),
            on_started=None, limits=None, wrapper=(), program=None, capture_stderr=False,
            inherit_env=True):
        """Runs the program and returns its Result.

        stdin: bytes fed through a pipe, or None for no standard input at all.
        keep_stdin_open: the pipe stays open after the bytes, so only what was
        sent can end the Enter prompt. raw: on Windows, the exact command line.
        hold: a file that another Windows process holds open for writing.
        stdout: a file object or descriptor to write to instead of a pipe.
        close_fds: standard descriptors the program starts without.
        on_started: called with the process once it runs, e.g. to read its
        output and go away.
        limits: resource limits of the program (see prlimit_command).
        wrapper: a command that starts the program, e.g. in_private_mounts().
        program: POSIX: another file to run as the program.
        capture_stderr: Result.stderr gets standard error (else /dev/null).
        inherit_env: False starts the program with `env` alone.
        """
        command = self.target.command(list(args), raw, hold)
        if program is not None:
            if self.windows:
                raise Skip("another program file is run natively only")
            command[0] = program
        if limits:
            if self.windows:
                raise Skip("resource limits are set on POSIX programs only")
            command = prlimit_command(limits) + command
        if close_fds:
            # The shell closes them just before the program replaces it (no
            # preexec_fn: it is not safe while other threads run cases).
            closing = " ".join(f"{fd}>&-" for fd in close_fds)
            command = ["/bin/sh", "-c", f'exec "$@" {closing}', "sh", *command]
        command = [*wrapper, *command]
        full_env = dict(self.target.env) if inherit_env else {}
        if env:
            full_env.update(env)
        started = time.monotonic()
        process = subprocess.Popen(
            command, cwd=cwd or self.workdir, env=full_env,
            stdin=subprocess.DEVNULL if stdin is None else subprocess.PIPE,
            stdout=subprocess.PIPE if stdout is None else stdout,
            stderr=subprocess.PIPE if capture_stderr else subprocess.DEVNULL,
            start_new_session=True)
        chunks = []
        errors = []
        reader = None
        error_reader = None
        if capture_stderr:
            error_reader = threading.Thread(target=lambda: errors.append(process.stderr.read()))
            error_reader.start()
        if on_started:
            reader = threading.Thread(target=lambda: chunks.append(on_started(process)))
            reader.start()
        elif stdout is None:
            reader = threading.Thread(target=lambda: chunks.append(process.stdout.read()))
            reader.start()
        try:
            if stdin is not None:
                try:
                    process.stdin.write(stdin)
                    process.stdin.flush()
                    if not keep_stdin_open:
                        process.stdin.close()
                except BrokenPipeError:
                    pass
            try:
                code = process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.wait()
                raise CaseFailed(f"still running after {timeout}s: {command}")
        finally:
            if stdin is not None and not process.stdin.closed:
                try:
                    process.stdin.close()
                except BrokenPipeError:
                    pass
            if reader:
                reader.join(timeout=10)
            if error_reader:
                error_reader.join(timeout=10)
        result = Result(b"".join(chunks), code, time.monotonic() - started, b"".join(errors))
        result.pid = process.pid
        return result

    def install_recorder(self, name="rec", subdir=""):
        """Copies the recorder into the working directory; returns its path."""
        suffix = ".exe" if self.windows else ""
        path = self.path(subdir, name + suffix)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copy(self.target.recorder, path)
        return path

    def wait_record(self, recorder_path, count=1, timeout=RECORD_TIMEOUT):
        """The records of the first `count` starts of a recorder, as dicts with
        'args' (a list) or 'cmdline' (bytes), 'cwd', 'realtime' (nanoseconds
        of the wall clock since 1970 when it started), and on POSIX 'stdin'
        (closed, /dev/null, tty, pipe, file or other), 'stdout-size' (of a
        regular file, else -1), 'exe' (device:inode of its own file) and
        'sigign' and 'sigblk' (the signals it started with ignored and
        blocked, masks in hexadecimal as /proc shows them)."""
        record_path = recorder_path + ".record"
        deadline = time.monotonic() + timeout
        while True:
            data = b""
            if os.path.exists(record_path):
                with open(record_path, "rb") as record:
                    data = record.read()
            if data.count(b"end\n") >= count:
                break
            if time.monotonic() > deadline:
                raise CaseFailed(f"the recorder did not run within {timeout}s "
                                 f"(record so far: {data!r})")
            time.sleep(0.05)
        records = []
        current = {"args": []}
        for line in data.split(b"\n"):
            key, _, value = line.partition(b" ")
            if key == b"arg":
                current["args"].append(value)
            elif key == b"end":
                records.append(current)
                current = {"args": []}
            elif key:
                current[key.decode()] = value
        return records

    def check_not_launched(self, recorder_path):
        """Fails unless a recorder neither ran nor runs. Called once the
        program has ended: a program it started exists by then (posix_spawn
        and CreateProcess return once the child is made), so no record and
        no such process is the whole answer, with nothing to wait for."""
        check(not os.path.exists(recorder_path + ".record"),
              f"{os.path.basename(recorder_path)} was launched")
        names = {os.fsencode(recorder_path).lower(),
                 windows_path(recorder_path).encode().lower()}
        program_file = os.path.realpath(recorder_path)
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    started_as = cmdline.read().lower()
            except OSError:
                continue  # gone meanwhile
            # An exec sets the program file before the caller goes on, the
            # command line a moment later: a POSIX program just started
            # shows only the file.
            try:
                started_from = os.readlink(f"/proc/{pid}/exe")
            except OSError:
                started_from = None  # a kernel thread, or gone meanwhile
            check(started_from != program_file
                  and not any(name in started_as for name in names),
                  f"{os.path.basename(recorder_path)} runs (pid {pid})")


def pattern(expected):
    """A regex for expected output given as bytes and HEX8 pieces."""
    if isinstance(expected, bytes):
        expected = [expected]
    return re.compile(b"".join(rb"[0-9A-F]{8}" if piece is HEX8 else re.escape(piece)
                               for piece in expected), re.DOTALL)


# A diff says where the output went wrong, briefly: a long line shows its
# start and end and its size, and a long diff its first lines.
LINE_SHOWN = 160
DIFF_LINES = 60


def _lines(data):
    lines = []
    for line in data.split(b"\n"):
        if len(line) > LINE_SHOWN:
            half = LINE_SHOWN // 2
            line = (line[:half] + b" ...%d bytes in all... " % len(line) + line[-half:])
        lines.append(repr(line))
    return lines


def expect(result, stdout, code):
    """Fails the case unless stdout and the exit code are exactly as expected."""
    problems = []
    if result.code != code:
        problems.append(f"exit code {result.code}, expected {code}")
    # Bytes alone are compared as they are: a regex of megabytes is slow.
    if (result.stdout != stdout if isinstance(stdout, bytes)
            else not pattern(stdout).fullmatch(result.stdout)):
        shown = stdout if isinstance(stdout, bytes) else b"".join(
            b"XXXXXXXX" if piece is HEX8 else piece for piece in stdout)
        diff = list(difflib.unified_diff(_lines(shown), _lines(result.stdout),
                                         "expected", "actual", lineterm="", n=2))
        if len(diff) > DIFF_LINES:
            diff[DIFF_LINES:] = [f"... {len(diff) - DIFF_LINES} more lines of the diff"]
        diff = "\n".join(diff)
        problems.append("stdout differs (- expected, + actual):\n" + diff)
    if problems:
        raise CaseFailed("\n".join(problems))


def check(condition, message):
    if not condition:
        raise CaseFailed(message)
