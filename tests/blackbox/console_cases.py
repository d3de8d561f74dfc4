"""Cases on a terminal, where a user meets the program: it runs in a tmux
pane, keys are typed into it and what the pane shows is read back. Under
Wine a Windows build gets a real console there, drawn on the terminal and
taking its keys (standard input and output are both the terminal), so these
cases see the console's code page, its Enter key and its Ctrl-C; the native
build gets a pseudo-terminal, whose raw bytes are read as well."""

import difflib
import os
import shlex
import shutil
import signal
import subprocess
import termios
import time

from cases import (BANNER, CRLF, EXECUTION, HELP, NOT_FOUND, READING, announcement, case,
                   countdown, failed_launch, launch_ok, section, table)
import harness
from harness import CaseFailed, Skip, check

section("console")

# Bounds for what comes within a second or two on an idle machine; they only
# turn a hang into a failure.
WAIT = 30
POLL = 0.05
DEAD_PANE = "Pane is dead"  # tmux's line under a pane whose program ended
# The number of read(2) in /proc/PID/syscall, by machine.
READ_SYSCALL = {"x86_64": 0, "aarch64": 63, "i686": 3, "i386": 3, "armv7l": 3}


class Terminal:
    """The program in the only pane of a tmux server of its own (a private
    socket, so parallel cases and other users never meet). Closing it ends
    the server and every process the case started: they all carry a mark in
    their environment, which Wine hands on to the processes it starts."""

    def __init__(self, ctx, args=(), locale="C.UTF-8", command=None):
        if shutil.which("tmux") is None:
            raise Skip("tmux is not installed (bash scripts/install-deps.sh --all)")
        self.ctx = ctx
        self.socket = ctx.path("tmux.sock")
        self.raw_path = ctx.path("pane.raw")
        self.mark = b"TOLVARIN_TERMINAL=" + os.fsencode(self.socket)
        # Wine draws the console in the terminal's character set: UTF-8 lets
        # the OEM box characters through. A native program draws its box in
        # UTF-8 there itself.
        self.utf8 = "UTF-8" in locale
        self.env = dict(ctx.target.env, TOLVARIN_TERMINAL=self.socket, LC_ALL=locale)
        self.env.pop("TMUX", None)
        command = command or ctx.target.command(list(args), None, None)
        if ctx.windows:
            # Wine's own messages go to a file, not onto the screen: 32-bit
            # Wine runs without fonts here and says so at each start. The
            # program itself writes nothing to standard error.
            command = ["sh", "-c", 'exec "$@" 2>wine.err', "sh", *command]
        # One command list, so the pane keeps its exit status and has its
        # bytes piped out before the server reads the first of them.
        started = self._tmux(
            "-f", "/dev/null", "start-server", ";",
            "set-option", "-g", "remain-on-exit", "on", ";",
            "new-session", "-d", "-x", "100", "-y", "50", "-c", ctx.workdir, *command, ";",
            "pipe-pane", "-O", "cat >" + shlex.quote(self.raw_path))
        pane = self._tmux("display-message", "-p", "#{pid} #{pane_pid} #{pane_tty}").stdout.split()
        if started.returncode != 0 or len(pane) != 3 or not all(map(bytes.isdigit, pane[:2])):
            self.close()
            raise CaseFailed(f"tmux did not start: {started.stderr!r}")
        self.server, self.pane_pid = map(int, pane[:2])
        self.pane_tty = os.fsdecode(pane[2])
        # A look through tmux costs a client's start: the waits below poll
        # the pane's process and output file first, which cost a read.
        self.captured = None, []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def screen(self):
        """The pane's lines as shown, from the first one written, without
        trailing blanks, tmux's note under a pane whose program ended and
        the empty lines below the last text."""
        # Only bytes from the program change it, and tmux draws them before
        # pipe-pane hands them on: a capture holds while the raw file keeps
        # its size, and for a second at most, so a stalled pipe hides nothing.
        key = len(self.raw()), int(time.monotonic())
        if self.captured[0] != key:
            # From the start of the history: the note scrolls the pane a line.
            shown = self._tmux("capture-pane", "-p", "-S", "-").stdout.decode("utf-8", "replace")
            self.captured = key, trimmed(line for line in shown.split("\n")
                                         if not line.startswith(DEAD_PANE))
        return self.captured[1]

    def raw(self):
        """The bytes the terminal got from the program so far."""
        try:
            with open(self.raw_path, "rb") as raw:
                return raw.read()
        except FileNotFoundError:
            return b""

    def keys(self, *keys, literal=False):
        sent = self._tmux("send-keys", *(["-l"] if literal else []), *keys)
        check(sent.returncode == 0, f"keys {keys} not sent: {sent.stderr!r}")

    def ended(self):
        """None while the program runs; then its exit status and the signal
        that ended it, either None."""
        try:
            if proc_stat(self.pane_pid)[0] != b"Z":
                return None
        except OSError:
            pass  # reaped: tmux has the status
        out = self._tmux("display-message", "-p",
                         "#{pane_dead} #{pane_dead_status} #{pane_dead_signal}")
        dead, _, rest = out.stdout.decode().strip().partition(" ")
        status, _, signal_number = rest.partition(" ")
        if dead != "1":
            return None
        if not (status or signal_number):
            # The pane is dead at the end of its output; the status comes
            # with SIGCHLD, which tmux misses when it arrives while the
            # pane's utmp entry is being removed (the helper for that has a
            # SIGCHLD handler of its own). Another one makes it look.
            os.kill(self.server, signal.SIGCHLD)
            return None
        return (int(status) if status else None, int(signal_number) if signal_number else None)

    def wait_reading(self):
        """Waits until the program reads its input. Wine's console takes the
        terminal out of line mode only then: a key typed earlier goes through
        line mode, where an Enter turns into an LF that the console later
        takes for Ctrl-J. A native program reads through line mode itself,
        so there is nothing to wait for."""
        if not self.ctx.windows:
            return
        fd = os.open(self.pane_tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            self.wait("the console's reading", lambda: not termios.tcgetattr(fd)[3] & termios.ICANON
                      or self.ended() is not None)
        finally:
            os.close(fd)

    def wait_line_read(self):
        """Natively: waits until the program is blocked in a read of its
        standard input with the terminal in line mode, where only a line end
        or the end of input can end the read."""
        number = READ_SYSCALL.get(os.uname().machine)
        if number is None:
            raise Skip(f"read(2)'s number on {os.uname().machine} is not listed here")
        fd = os.open(self.pane_tty, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)

        def blocked():
            try:
                with open(f"/proc/{self.pane_pid}/syscall") as syscall:
                    fields = syscall.read().split()
            except OSError:
                return True  # gone: ended() says so below
            return (fields[:2] == [str(number), "0x0"]
                    and termios.tcgetattr(fd)[3] & termios.ICANON)
        try:
            self.wait("the program's line read", lambda: self.ended() is not None or blocked())
        finally:
            os.close(fd)

    def wait(self, what, done, timeout=WAIT):
        """Polls done() until it is true; on timeout fails with the screen."""
        deadline = time.monotonic() + timeout
        while not done():
            if time.monotonic() > deadline:
                raise CaseFailed(f"{what}: not within {timeout}s; the screen:\n"
                                 + "\n".join(self.screen()))
            time.sleep(POLL)

    def wait_end(self, timeout=WAIT):
        self.wait("the program's end", lambda: self.ended() is not None, timeout)
        return self.ended()

    def _marked(self):
        """Pids of the processes that carry this terminal's mark."""
        return harness.pids_with_environment(self.mark)

    def leftovers(self):
        """What the program left running: marked processes outside the tmux
        server's session, which holds the server and its byte pipe (the
        pane's program runs in a session of its own)."""
        server_session = proc_stat(self.server)[3]
        left = []
        for pid in self._marked():
            try:
                if proc_stat(pid)[3] != server_session:
                    left.append(pid)
            except (OSError, IndexError):
                pass  # gone meanwhile
        return left

    def close(self):
        # The server's end hangs the pane up; whatever outlives that (a Wine
        # process, a launched program) goes by its mark.
        self._tmux("kill-server")
        # Until none is left: one being killed may be starting another.
        deadline = time.monotonic() + 10
        while (left := self._marked()) and time.monotonic() < deadline:
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            time.sleep(POLL)


def proc_stat(pid):
    """/proc/PID/stat's fields after the program's name, which may hold
    spaces and parentheses: state, parent, group, session and on."""
    with open(f"/proc/{pid}/stat", "rb") as stat:
        return stat.read().rsplit(b")", 1)[1].split()


def trimmed(lines):
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def drawn(data):
    """The lines a Windows console shows for DATA: each byte a character of
    the OEM code page (437 under Wine's C.UTF-8), a line per CR LF. The only
    backspaces come at the start of a line, where they move nothing."""
    return trimmed(data.decode("cp437").replace("\b", "").split("\r\n"))


def on_tty(data):
    """DATA as a terminal passes it on: its line discipline turns each LF
    into CR LF."""
    return data.replace(b"\n", b"\r\n")


# The Enter prompt's box, as the program draws it on a UTF-8 terminal.
UTF8_BOX = {bytes([oem]): chr(box).encode() for oem, box in
            ((0xDA, 0x250C), (0xC4, 0x2500), (0xBF, 0x2510), (0xB3, 0x2502),
             (0xC0, 0x2514), (0xD9, 0x2518))}


def in_utf8(data):
    for oem, utf8 in UTF8_BOX.items():
        data = data.replace(oem, utf8)
    return data


def diff(expected, actual):
    return "\n".join(difflib.unified_diff([repr(line) for line in expected],
                                          [repr(line) for line in actual],
                                          "expected", "actual", lineterm="", n=2))


def wait_output(ctx, term, expected):
    """Waits until the program has written exactly EXPECTED: on Windows as
    the console draws it, natively as the bytes the terminal got."""
    def shown():
        return term.screen() if ctx.windows else term.raw()

    if ctx.windows:
        want = drawn(expected)
    else:
        want = on_tty(in_utf8(expected) if term.utf8 else expected)
    try:
        term.wait("the expected output", lambda: shown() == want)
    except CaseFailed:
        if ctx.windows:
            raise CaseFailed(f"the screen differs (- expected, + actual; the terminal got "
                             f"{len(term.raw())} bytes):\n" + diff(want, shown()))
        raise CaseFailed("the bytes differ (- expected, + actual):\n"
                         + diff(want.split(b"\n"), shown().split(b"\n")))


def expect_end(term, status=0):
    ended = term.wait_end()
    check(ended == (status, None), f"ended with (status, signal) {ended}, expected ({status}, None)")


# A native program draws the box in UTF-8 on a UTF-8 terminal, which cannot
# show the code-page bytes; elsewhere in those bytes. A Windows console
# draws them by its code page.
@table("screen with the boxed Enter prompt, ended by Enter", [
    ("help", ["?"], BANNER + HELP, "C.UTF-8"),
    ("error", [], NOT_FOUND, "C.UTF-8"),
    ("help, a terminal of another character set", ["?"], BANNER + HELP, "C"),
    # As terminals send it over ssh: a charset with no language or dot.
    ("help, the locale UTF-8 alone", ["?"], BANNER + HELP, "UTF-8"),
])
def _(ctx, row):
    args, expected, locale = row
    if ctx.windows and locale == "C":
        raise Skip("Wine draws a console in the terminal's character set, which has no box")
    if ctx.windows and locale == "UTF-8":
        raise Skip("a console's code page is Windows'; natively the locale decides")
    with Terminal(ctx, args, locale) as term:
        wait_output(ctx, term, expected)
        check(term.ended() is None, "ended without waiting for Enter")
        term.wait_reading()
        term.keys("Enter")
        expect_end(term)


@case("a console on code page 65001 draws the box in UTF-8")
def _(ctx):
    if not ctx.windows:
        raise Skip("a console's code page is Windows'; natively the locale decides")
    exe = harness.windows_path(ctx.target.program)
    command = [ctx.target.wine64, "cmd", "/c", f"chcp 65001 >nul & {exe} ?"]
    box = ["      \u250c\u2500\u2500\u2500\u2500\u2500\u2510",
           "Press \u2502Enter\u2502 to close this window...",
           "      \u2514\u2500\u2500\u2500\u2500\u2500\u2518"]
    with Terminal(ctx, command=command) as term:
        term.wait("the box in UTF-8", lambda: term.screen()[-3:] == box or term.ended())
        term.wait_reading()
        term.keys("Enter")
        expect_end(term)


@case("the Enter prompt waits through typed text and ends on Enter")
def _(ctx):
    typed = "abc /? x"
    with Terminal(ctx, ["?"]) as term:
        wait_output(ctx, term, BANNER + HELP)
        term.wait_reading()
        # The terminal (natively) or the console (Wine) echoes it.
        if ctx.windows:
            # The console echoes keys only while a read takes them: the last
            # keys' echo shows the read went on after the text before them.
            first, rest = typed[:6], typed[6:]
            term.keys(first, literal=True)
            term.wait("the typed text", lambda: term.screen()[-1:] == [first] or term.ended())
            term.keys(rest, literal=True)
            term.wait("the last keys", lambda: term.screen()[-1:] == [typed] or term.ended())
        else:
            term.keys(typed, literal=True)
            term.wait("the typed text", lambda: term.screen()[-1:] == [typed] or term.ended())
            term.wait_line_read()
        check(term.ended() is None, f"ended on {typed!r} without Enter")
        term.keys("Enter")
        expect_end(term)
        # Then only the echo: the text and the Enter, an LF once the
        # terminal has read it. The program writes nothing more.
        wait_output(ctx, term, BANNER + HELP + typed.encode() + b"\n")


@case("control bytes from the settings file reach the terminal as '?'")
def _(ctx):
    # What is shown is what is coming: nothing in the file can clear the
    # line and write something else over it.
    name = b"no-such\x1b[2K\x08\x08prog"
    params = b"-rf /home \x1b[2K\x1b[1GLaunch /usr/bin/true\t\x7f"
    ctx.write_ini(b"0\r\n" + name + b"\r\n" + params + b"\r\n")

    def shown(text):
        return bytes(b"?"[0] if byte < 0x20 or byte == 0x7F else byte for byte in text)

    with Terminal(ctx) as term:
        wait_output(ctx, term, failed_launch(shown(name), shown(params), b"", b"file not found"))
        term.wait_reading()
        term.keys("Enter")
        expect_end(term)


def shown_on(text, utf8):
    """TEXT as the program shows a settings value on a terminal: a control
    byte as '?', C0 and 0x7F everywhere, C1 as the terminal would read it:
    the two bytes C2 80 to C2 9F in UTF-8, 0x80 to 0x9F elsewhere."""
    shown = bytearray()
    rest = text
    while rest:
        if utf8 and rest[0] == 0xC2 and len(rest) > 1 and 0x80 <= rest[1] <= 0x9F:
            shown += b"?"
            rest = rest[2:]
            continue
        byte = rest[0]
        control = byte < 0x20 or byte == 0x7F or (not utf8 and 0x80 <= byte <= 0x9F)
        shown += b"?" if control else bytes([byte])
        rest = rest[1:]
    return bytes(shown)


@table("C1 controls from the settings file reach the terminal as '?'", [
    ("a UTF-8 terminal", "C.UTF-8"),
    ("an 8-bit terminal", "C"),
])
def _(ctx, locale):
    if ctx.windows:
        raise Skip("an OEM code page shows 0x80 to 0x9F as letters; natively the locale decides")
    # CSI and OSC in UTF-8 and as single bytes; printable UTF-8 (an e
    # acute, a no-break space) and Latin-1 stay as they are.
    name = b"no-such\xc2\x9b2K\xc3\xa9\xe9\x9d0;x\x07prog"
    params = b"\x9b1G\xc2\x85x\xc2\xa0y\xc2"
    ctx.write_ini(b"0\r\n" + name + b"\r\n" + params + b"\r\n")
    utf8 = locale != "C"
    with Terminal(ctx, locale=locale) as term:
        wait_output(ctx, term, failed_launch(shown_on(name, utf8), shown_on(params, utf8), b"",
                                             b"file not found"))
        term.keys("Enter")
        expect_end(term)


@case("the program's own name in the report reaches the terminal as '?' too")
def _(ctx):
    if ctx.windows:
        raise Skip("a Windows exe is named by its file; argv[0] is POSIX's")
    ctx.write_ini(b"x\r\n")
    # Started by a name that would turn the report red: an escape, and a
    # CSI in UTF-8 (C2 9B) on a UTF-8 terminal.
    command = ["bash", "-c", 'exec -a "$1" "$0"', ctx.target.program, "\x1b[31mX\x9b0m"]
    expected = harness.pattern([on_tty(BANNER + READING)
                                + b"Exception EConvertError in module ?[31mX?0m at ", harness.HEX8,
                                on_tty(b".\n'x' is not a valid integer value.\r\n")])
    with Terminal(ctx, command=command) as term:
        try:
            term.wait("the report", lambda: expected.fullmatch(term.raw()))
        except CaseFailed:
            raise CaseFailed(f"the report reads {term.raw()[-100:]!r}")
        expect_end(term, 1)


@case("countdown lines show one a second, each as it is written")
def _(ctx):
    delay = 3
    rec, name = launch_ok(ctx, b"%d" % delay)
    # The countdown lines and the execution line, as the screen shows them.
    lines = [line.decode() for line in (countdown(delay) + EXECUTION).split(CRLF)[:-1]]
    # When each line was written: at the earliest when the last look that
    # missed it began, at the latest when the first look that found it
    # ended. A late look only widens that, so a loaded machine cannot fail
    # the checks below; lines held back and shown together do.
    earliest, latest = {}, {}
    missed_since = time.monotonic()

    def all_seen():
        nonlocal missed_since
        began = time.monotonic()
        screen = term.screen()
        looked = time.monotonic()
        for line in lines:
            if line in screen and line not in latest:
                earliest[line], latest[line] = missed_since, looked
        missed_since = began
        return len(latest) == len(lines)

    with Terminal(ctx) as term:
        term.wait("the countdown", all_seen)
        expect_end(term)
        # The most that can lie between each line and the next.
        gaps = [latest[later] - earliest[line] for line, later in zip(lines, lines[1:])]
        shown = ", ".join(f"{gap:.2f}s" for gap in gaps)
        check(min(gaps) >= 0.5, "lines shown together; at most this far apart: " + shown)
        span = latest[lines[-1]] - earliest[lines[0]]
        check(span >= delay - 1, f"the countdown took at most {span:.2f}s")
        wait_output(ctx, term, BANNER + READING + announcement(name, b"") + countdown(delay) + EXECUTION)
        # Before the terminal closes, which would end the launched program.
        check(len(ctx.wait_record(rec)) == 1, "launched once")


@case("on a terminal, the launched program's standard input is /dev/null")
def _(ctx):
    if ctx.windows:
        raise Skip("the POSIX launcher's standard streams")
    rec, name = launch_ok(ctx, b"0")
    with Terminal(ctx) as term:
        wait_output(ctx, term, BANNER + READING + announcement(name, b"") + EXECUTION)
        # Before the terminal closes, which would end the launched program.
        record = ctx.wait_record(rec)[0]
    check(record["stdin"] == b"/dev/null", f"stdin {record['stdin']!r}, expected /dev/null")


@case("Ctrl-C during the countdown ends the run and nothing is launched")
def _(ctx):
    rec, name = launch_ok(ctx, b"30")
    with Terminal(ctx) as term:
        term.wait("the first countdown line", lambda: "30 second remain..." in term.screen())
        term.keys("C-c")
        ended = term.wait_end(timeout=20)
        # The exit code is the platform's: Windows gives 0xC000013A, Wine 0.
        if not ctx.windows:
            check(ended == (None, signal.SIGINT), f"ended with (status, signal) {ended}")
        # Once the program and all it started are gone, nothing can launch.
        term.wait("the end of the program's processes", lambda: not term.leftovers())
        check(EXECUTION.rstrip().decode() not in term.screen(), "went on to the launch")
    check(not os.path.exists(rec + ".record"), "the program was launched")
