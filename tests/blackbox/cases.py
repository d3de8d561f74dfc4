"""The black-box cases. Each states why it exists, what it feeds the program
and the exact bytes, exit code and launch it expects."""

import os
import re
import select
import shlex
import shutil
import struct
import subprocess
import time

from harness import (HEX8, Result, Skip, check, expect, in_private_mounts, need_private_mounts,
                     reg_add)

ALL = []
GROUPS = []  # in the order of their sections
SERIAL = set()  # groups whose cases run one at a time, with nothing else

_section = None


def section(group, serial=False):
    """Puts the cases registered after it into GROUP, which CTest runs as its
    own test, blackbox.GROUP (run.py --group GROUP). A serial group holds the
    cases that measure time: CTest runs it with no other test beside it, and
    its cases run one after another."""
    global _section
    _section = group
    if group not in GROUPS:
        GROUPS.append(group)
    if serial:
        SERIAL.add(group)


class Case:
    def __init__(self, name, function, slow=False, group=None):
        self.name = name
        self.function = function
        self.slow = slow
        self.group = group or _section
        if self.group is None:
            raise ValueError(f"{name}: no group; register it after a section() or name one")
        if self.group not in GROUPS:
            GROUPS.append(self.group)

    def run(self, ctx):
        self.function(ctx)


def case(name, slow=False, group=None):
    def register(function):
        ALL.append(Case(name, function, slow, group))
        return function
    return register


def table(name, rows, group=None):
    """Registers one case per row; a row is a label and the values handed to
    the function (one value as it is, several as a tuple)."""
    def register(function):
        for label, *values in rows:
            row = values[0] if len(values) == 1 else tuple(values)
            ALL.append(Case(f"{name}: {label}", lambda ctx, row=row: function(ctx, row),
                            group=group))
        return function
    return register


# The program's fixed texts, typed out here on their own.
CRLF = b"\r\n"
BANNER = (CRLF * 6
          + b"Tolvarin delayed launcher (c) 2026 the Tolvarin developers\r\n"
          + b"version 2 - extended functions...\r\n"
          + b"any program launched now with delay!\r\n"
          + CRLF + CRLF)
PROMPT = (CRLF * 3
          + b"      \xda\xc4\xc4\xc4\xc4\xc4\xbf\r\n"
          + b"Press \xb3Enter\xb3 to close this window...\r\n"
          + b"      \xc0\xc4\xc4\xc4\xc4\xc4\xd9\r\n"
          + CRLF)
HELP = (b"\x08" * 8
        + b"This version needed Tolvarin.ini with FOUR lines:\r\n"
        + b"1 - delay (positive integer value)\r\n"
        + b"2 - ProgName (ex., RunDLL32.exe - required anywhere)\r\n"
        + b"3 - ProgParams (ex., user,ExitWindows - optional)\r\n"
        + b"4 - ProgDirectory (ex., C:\\WINDOWS - optional)\r\n"
        + PROMPT)
READING = b"reading ini..."


def error_screen(message):
    return CRLF + b"ERROR:  " + message + CRLF * 3 + b" /? or ? to help.\r\n" + PROMPT


NOT_FOUND = BANNER + READING + error_screen(b"Tolvarin.ini not found!")


def report(ctx, message):
    """The last-resort report of an EConvertError, as a list for expect()."""
    return [BANNER + READING + b"Exception EConvertError in module " + ctx.module
            + b" at ", HEX8, b".\n" + message + CRLF]


def convert_error(ctx, line):
    return report(ctx, b"'" + line + b"' is not a valid integer value.")


def announcement(name, params, directory=b""):
    text = b"  ...done!\r\nLaunch " + name + b" " + params + CRLF
    if directory:
        text += b"in " + directory + CRLF + CRLF
    return text


def countdown(delay):
    return b"".join(b"%d second remain...\r\n" % n for n in range(delay, 0, -1))


EXECUTION = b"       ...execution!\r\n"


# --- Command line and screens -------------------------------------------
section("cli")


@case("no arguments and no settings file: banner first, then the error screen")
def _(ctx):
    expect(ctx.run(), NOT_FOUND, 0)


HELP_ARGS = [
    ("/?", ["/?"], True),
    ("?", ["?"], True),
    ("/? with more arguments after it", ["/?", "x"], True),
    ("/?x", ["/?x"], False),
    ("/h", ["/h"], False),
    ("-?", ["-?"], False),
    ("/??", ["/??"], False),
    ("?x", ["?x"], False),
    ("x then /?", ["x", "/?"], False),
]


@table("help switch as an argument", HELP_ARGS)
def _(ctx, row):
    args, helps = row
    # The help works where the settings file is missing; anything else runs.
    expect(ctx.run(args), BANNER + HELP if helps else NOT_FOUND, 0)


def project_version():
    """The version that project() in CMakeLists.txt gives, the one source."""
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")
    with open(top) as cmake:
        return re.search(r"project\(tolvarin VERSION ([0-9.]+)", cmake.read()).group(1).encode()


@table("--help and --version: the GNU rule on Linux, ignored on Windows", [
    ("--help", "--help"),
    ("--version", "--version"),
])
def _(ctx, option):
    # The settings file here would launch something.
    rec, name = launch_ok(ctx, b"0")
    result = ctx.run([option])
    if ctx.windows:
        # Windows keeps its rule, /? and ? alone: the option is ignored.
        expect(result, BANNER + READING + announcement(name, b"") + EXECUTION, 0)
        ctx.wait_record(rec)
        return
    if option == "--help":
        expect(result, BANNER + HELP, 0)
    else:
        expect(result, b"tolvarin " + project_version() + b"\n", 0)
    ctx.check_not_launched(rec)


RAW_LINES = [
    ("quoted /?", b'tolvarin.exe "/?"', True),
    ("empty quotes before /?", b'tolvarin.exe "" /?', True),
    ("two empty quote pairs before ?", b'tolvarin.exe "" "" ?', True),
    ("quoted name with a blank, then /?", b'"C:\\Program Files\\tolvarin.exe" /?', True),
    ("tab as the separator", b"tolvarin.exe\t?", True),
    ("quoted name glued to /?", b'"tolvarin.exe"/?', False),
    ("quote inside the argument", b'tolvarin.exe /"?"x', False),
    ("/? after a first argument", b"tolvarin.exe x /?", False),
]


@table("help switch on the raw command line", RAW_LINES)
def _(ctx, row):
    if not ctx.windows:
        raise Skip("POSIX hands over argv already split")
    line, helps = row
    expect(ctx.run(raw=line), BANNER + HELP if helps else NOT_FOUND, 0)


@case("an empty argv entry before /? does not count")
def _(ctx):
    if ctx.windows:
        raise Skip("Windows has one raw command line; see the raw cases")
    expect(ctx.run(["", "/?"]), BANNER + HELP, 0)


ENTER_INPUTS = [
    ("CR", b"\r", True),
    ("CR LF after text", b"some text\r\n", True),
    ("Ctrl-Z", b"abc\x1a", True),
    ("LF", b"\n", False),
]


@table("Enter prompt returns with the pipe still open", ENTER_INPUTS)
def _(ctx, row):
    data, everywhere = row
    if not everywhere and ctx.windows:
        raise Skip("on Windows a bare LF does not end the line")
    if data == b"\r":
        # After a CR the prompt waits for one more byte (an LF or not).
        data += b"x"
    expect(ctx.run(["?"], stdin=data, keep_stdin_open=True, timeout=30), BANNER + HELP, 0)


@table("the whole Enter prompt is out before the program waits, on a pipe", [
    ("help", ["?"], BANNER + HELP),
    ("the error screen", [], NOT_FOUND),
])
def _(ctx, row):
    args, expected = row
    before_input = []

    def started(process):
        # All of the screen, read before any input is given.
        data = b""
        deadline = time.monotonic() + 20
        while len(data) < len(expected) and time.monotonic() < deadline:
            ready, _, _ = select.select([process.stdout], [], [], 0.1)
            chunk = os.read(process.stdout.fileno(), 65536) if ready else b""
            if ready and not chunk:
                break
            data += chunk
        before_input.append(data)
        os.write(process.stdin.fileno(), CRLF)
        return data + process.stdout.read()

    result = ctx.run(args, stdin=b"", keep_stdin_open=True, on_started=started, timeout=60)
    check(before_input[0] == expected,
          f"before Enter, {len(before_input[0])} of the screen's {len(expected)} bytes")
    expect(result, expected, 0)


@case("the Enter prompt waits on a non-blocking standard input")
def _(ctx):
    posix_only(ctx, "O_NONBLOCK on a pipe is POSIX")
    import sys
    nonblocking = [sys.executable, "-c", "import os, sys; os.set_blocking(0, False); "
                   "os.execv(sys.argv[1], sys.argv[1:])"]
    waited = []

    def started(process):
        time.sleep(1)
        waited.append(process.poll() is None)
        os.write(process.stdin.fileno(), CRLF)
        return process.stdout.read()

    result = ctx.run(["?"], stdin=b"", keep_stdin_open=True, on_started=started,
                     wrapper=nonblocking, timeout=60)
    check(waited[0], "the prompt returned before any input came")
    expect(result, BANNER + HELP, 0)


@table("Enter prompt returns at the end of input", [("empty input", b""), ("text without a line end", b"abc")])
def _(ctx, data):
    expect(ctx.run(["?"], stdin=data), BANNER + HELP, 0)


@case("Enter prompt returns when standard input is closed")
def _(ctx):
    expect(ctx.run(["?"], stdin=None), BANNER + HELP, 0)


@case("standard output to a file gets the same bytes")
def _(ctx):
    with open(ctx.path("out.txt"), "wb") as out:
        result = ctx.run(["?"], stdout=out)
    with open(ctx.path("out.txt"), "rb") as written:
        result.stdout = written.read()
    expect(result, BANNER + HELP, 0)


# --- Settings file ---------------------------------------------------------
section("settings")


def recorder_name(ctx, path):
    """How the settings file names a recorder: relative to the working
    directory, as a user would."""
    relative = os.path.relpath(path, ctx.workdir)
    return (relative if ctx.windows else "./" + relative).encode()


def launch_ok(ctx, delay_line, extra_lines=b""):
    """Writes a settings file launching the recorder; returns what a clean
    run writes after the banner and the recorder's path."""
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    ctx.write_ini(delay_line + CRLF + name + CRLF + extra_lines)
    return rec, name


# The conversion rules are the unit tests'; these rows check that the
# program reads the delay line through to them on every build.
ACCEPTED_DELAYS = [
    ("NUL ends what is converted", b"0\x00junk"),
]


@table("delay accepted", ACCEPTED_DELAYS)
def _(ctx, line):
    rec, name = launch_ok(ctx, line)
    expect(ctx.run(), BANNER + READING + announcement(name, b"") + EXECUTION, 0)
    check(len(ctx.wait_record(rec)) == 1, "launched once")


NEGATIVE_DELAYS = [
    ("hex lowest", b"$80000000"),
]


@table("negative delay shows the error screen", NEGATIVE_DELAYS)
def _(ctx, line):
    ctx.write_ini(line + CRLF + b"never.exe" + CRLF)
    expect(ctx.run(), BANNER + READING + error_screen(line + b" is not positive value!"), 0)


BAD_DELAYS = [
    ("just past the top", b"2147483648"),
    ("printf directives shown as text", b"%s%n%x%p"),
]


@table("delay that is not an integer ends in the report", BAD_DELAYS)
def _(ctx, line):
    ctx.write_ini(line + CRLF + b"never.exe" + CRLF)
    expect(ctx.run(), convert_error(ctx, line), 1)


@case("a NUL in a bad delay line cuts the report's message")
def _(ctx):
    ctx.write_ini(b"x\x00y\r\n")
    expect(ctx.run(), report(ctx, b"'x."), 1)


@case("LF-only line ends make one line, quoted whole in the report")
def _(ctx):
    ctx.write_ini(b"0\nnever.exe\n\n")
    expect(ctx.run(), convert_error(ctx, b"0\nnever.exe\n\n"), 1)


@case("the report is cut to 1,024 characters")
def _(ctx):
    line = b"x" * 4065  # the longest line still quoted in the message
    ctx.write_ini(line)
    head = b"Exception EConvertError in module " + ctx.module + b" at XXXXXXXX.\n"
    body = (b"'" + line)[:1024 - len(head)]
    expect(ctx.run(), [BANNER + READING + head[:-10], HEX8, b".\n" + body + CRLF], 1)


@case("a delay line of 4,066 bytes or more gets the fixed message")
def _(ctx):
    ctx.write_ini(b"7" * 4065 + b"x" + CRLF)
    expect(ctx.run(), report(ctx, b"Format result longer than 4096 characters."), 1)


@case("a directory named Tolvarin.ini is not a settings file")
def _(ctx):
    os.mkdir(ctx.path("Tolvarin.ini"))
    expect(ctx.run(), NOT_FOUND, 0)


@table("a name of another kind beside the settings file in another letter case", [
    ("a directory named Tolvarin.ini", "directory"),
    ("a FIFO named Tolvarin.ini, with no writer", "fifo"),
])
def _(ctx, kind):
    if ctx.windows:
        raise Skip("a Windows file system has one name for both")
    if kind == "directory":
        os.mkdir(ctx.path("Tolvarin.ini"))
    else:
        os.mkfifo(ctx.path("Tolvarin.ini"))
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    ctx.write_ini(b"0\r\n" + name + b"\r\n", name="tolvarin.ini")
    expect(ctx.run(timeout=20), BANNER + READING + announcement(name, b"") + EXECUTION, 0)
    ctx.wait_record(rec)


@case("the settings file is found in any letter case")
def _(ctx):
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    ctx.write_ini(b"0\r\n" + name + b"\r\n", name="tOLVARIN.ini")
    expect(ctx.run(), BANNER + READING + announcement(name, b"") + EXECUTION, 0)


@case("the settings file is looked for in the working directory only")
def _(ctx):
    launch_ok(ctx, b"0")
    os.mkdir(ctx.path("elsewhere"))
    expect(ctx.run(cwd=ctx.path("elsewhere")), NOT_FOUND, 0)


@case("a settings file held open for writing cannot be opened")
def _(ctx):
    if not ctx.windows:
        raise Skip("POSIX has no share modes")
    path = ctx.write_ini(b"0\r\nnever.exe\r\n")
    expect(ctx.run(hold=ctx.host_path(path)), NOT_FOUND, 0)


LINE_LAYOUTS = [
    # label, settings text after the delay line, ProgParams, ProgDirectory
    ("CR only", b"\r{rec}\rp1 p2\r{dir}", b"p1 p2", True),
    ("CR LF", b"\r\n{rec}\r\np1\r\n{dir}\r\n", b"p1", True),
    ("CR CR LF gives an empty line", b"\r\n{rec}\r\r\n{dir}", b"", True),
    ("Ctrl-Z ends the text", b"\r\n{rec}\r\n\x1ap1\r\n{dir}\r\n", b"", False),
    ("lines after the fourth are ignored", b"\r\n{rec}\r\np1\r\n{dir}\r\nfifth\r\n", b"p1", True),
    ("blanks and tabs are kept", b"\r\n{rec}\r\n  a\tb  \r\n", b"  a\tb  ", False),
]


@table("line layout", LINE_LAYOUTS)
def _(ctx, row):
    layout, params, with_dir = row
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    os.mkdir(ctx.path("work"))
    directory = ctx.host_path(ctx.path("work")).encode()
    ctx.write_ini(b"0" + layout.replace(b"{rec}", name).replace(b"{dir}", directory))
    expected_dir = directory if with_dir else b""
    expect(ctx.run(), BANNER + READING + announcement(name, params, expected_dir) + EXECUTION, 0)
    record = ctx.wait_record(rec)[0]
    check(record["cwd"] == (directory if with_dir else ctx.host_path(ctx.workdir).encode()),
          f"working directory {record['cwd']!r}")


# --- Countdown and launch --------------------------------------------------
section("launch")


def launched_params(ctx, record):
    """What the recorder got as parameters: its arguments on POSIX, the tail
    of its raw command line on Windows."""
    if ctx.windows:
        return record["cmdline"]
    return record["args"]


@case("launch with quoted parameters and a directory")
def _(ctx):
    rec = ctx.install_recorder(subdir="bin")
    name = recorder_name(ctx, rec)
    os.mkdir(ctx.path("work dir"))
    directory = ctx.host_path(ctx.path("work dir")).encode()
    # An unclosed quote at the end makes no empty argument.
    params = b'"a b" c "" d\\e "'
    ctx.write_ini(b"0\r\n" + name + CRLF + params + CRLF + directory + CRLF)
    expect(ctx.run(), BANNER + READING + announcement(name, params, directory) + EXECUTION, 0)
    record = ctx.wait_record(rec)[0]
    check(record["cwd"] == directory, f"working directory {record['cwd']!r}")
    if ctx.windows:
        check(record["cmdline"].endswith(b" " + params), f"command line {record['cmdline']!r}")
    else:
        check(record["args"] == [b"a b", b"c", b"d\\e"], f"arguments {record['args']!r}")


@table("countdown", [("one second", 1), ("two seconds", 2)])
def _(ctx, delay):
    rec, name = launch_ok(ctx, b"%d" % delay, b"x\r\n")
    result = ctx.run()
    expect(result, BANNER + READING + announcement(name, b"x") + countdown(delay) + EXECUTION, 0)
    ctx.wait_record(rec)


@case("a delay of 3 waits three seconds before the launch", slow=True)
def _(ctx):
    rec, name = launch_ok(ctx, b"3")
    result = ctx.run()
    expect(result, BANNER + READING + announcement(name, b"") + countdown(3) + EXECUTION, 0)
    check(result.elapsed >= 3.0, f"ran {result.elapsed:.2f}s")
    ctx.wait_record(rec)


def failed_launch(name, params, directory, reason):
    text = announcement(name, params, directory) + EXECUTION
    return BANNER + READING + text + error_screen(b"Launch failed: " + reason + b"!")


def launched_whole_or_refused(ctx, result, rec, name, params, fits, shown=None):
    """Checks a run on Windows that either launched the recorder with all of
    PARAMS on its command line or, when they do not fit, refused them and
    launched nothing; SHOWN is what the announcement shows of them."""
    if fits:
        expect(result, BANNER + READING + announcement(name, params) + EXECUTION, 0)
        cmdline = ctx.wait_record(rec)[0]["cmdline"]
        check(cmdline.endswith(b" " + params), f"command line of {len(cmdline)} bytes, "
              f"ending {cmdline[-40:]!r}")
    else:
        shown = params if shown is None else shown
        expect(result, failed_launch(name, shown, b"", b"argument list too long"), 0)
        ctx.check_not_launched(rec)


@case("a missing program ends on the error screen")
def _(ctx):
    name = b"no-such-program.exe" if ctx.windows else b"no-such-program"
    ctx.write_ini(b"0\r\n" + name + b"\r\n")
    expect(ctx.run(), failed_launch(name, b"", b"", b"file not found"), 0)


@table("a NUL inside line 2, 3 or 4 is refused, never launched short", [
    ("line 2", 0), ("line 3", 1), ("line 4", 2),
])
def _(ctx, at):
    # Each value up to its NUL would start the recorder, in our directory.
    rec = ctx.install_recorder()
    lines = [recorder_name(ctx, rec), b"A", ctx.host_path(ctx.workdir).encode()]
    lines[at] += b"\0" + lines[at]
    ctx.write_ini(b"0\r\n" + CRLF.join(lines) + CRLF)
    expect(ctx.run(), failed_launch(*lines, b"invalid argument"), 0)
    ctx.check_not_launched(rec)


@case("a script whose interpreter is missing says so")
def _(ctx):
    posix_only(ctx, "#! lines are POSIX")
    # Saved with CR LF line ends, its interpreter is "/bin/sh\r".
    ctx.write("crlf.sh", b"#!/bin/sh\r\necho hi\r\n")
    os.chmod(ctx.path("crlf.sh"), 0o755)
    ctx.write_ini(b"0\r\n./crlf.sh\r\n")
    expect(ctx.run(), failed_launch(b"./crlf.sh", b"", b"", b"interpreter not found"), 0)


@case("a program name longer than any path ends on the error screen")
def _(ctx):
    # Past MAX_PATH and NAME_MAX, yet short of the ~1,000 bytes on which
    # Wine's own shell overruns a buffer. POSIX says why no such file can
    # be; the Windows shell only finds none.
    name = b"n" * 600
    ctx.write_ini(b"0\r\n" + name + b"\r\n")
    # POSIX says why as for a name with a slash; the shell finds nothing.
    reason = b"file not found" if ctx.windows else b"file name too long"
    expect(ctx.run(), failed_launch(name, b"", b"", reason), 0)


@case("an empty program name ends on the error screen")
def _(ctx):
    ctx.write_ini(b"0\r\n")
    # Wine's shell calls an empty name not a valid program.
    reason = b"not a valid program" if ctx.windows else b"file not found"
    expect(ctx.run(), failed_launch(b"", b"", b"", reason), 0)


@table("a ProgDirectory that is no directory ends on the error screen", [
    ("missing", "missing"),
    ("on a drive letter that is not mapped", "drive"),
    ("a file", "file"),
])
def _(ctx, kind):
    # Wine's shell would start the program in our own directory instead.
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    if kind == "missing":
        directory = ctx.host_path(ctx.path("missing")).encode()
    elif kind == "drive":
        # A relative name of no directory on POSIX.
        directory = b"Q:\\tolvarin-nowhere"
    else:
        directory = ctx.host_path(ctx.write("a-file", b"text\r\n")).encode()
    ctx.write_ini(b"0\r\n" + name + b"\r\n\r\n" + directory + b"\r\n")
    expect(ctx.run(), failed_launch(name, b"", directory, b"path not found"), 0)
    ctx.check_not_launched(rec)


# The longest command line Windows takes is 32,767 characters with its NUL:
# the name in quotes, a blank and the parameters must stay below it.
COMMAND_LINE_LIMIT = 32767


@table("parameters that do not fit in one command line", [
    ("33,000 bytes", 33000),
    ("70,000 bytes", 70000),
    ("just under the limit", None),
])
def _(ctx, size):
    if not ctx.windows:
        raise Skip("the command-line limit is Windows'; see the memory cases for POSIX")
    rec = ctx.install_recorder()
    # The full path, which the shell puts on the command line as it is.
    name = ctx.host_path(rec).encode()
    if size is None:
        size = COMMAND_LINE_LIMIT - 1 - len(name) - 3
    params = b"p" * size
    ctx.write_ini(b"0\r\n" + name + b"\r\n" + params + b"\r\n")
    result = ctx.run()
    # Only one byte past the longest line is kept, and shown.
    shown = params[:COMMAND_LINE_LIMIT + 1]
    launched_whole_or_refused(ctx, result, rec, name, params,
                              len(name) + len(params) + 3 < COMMAND_LINE_LIMIT, shown)


@case("a bare name is counted by the path the shell finds for it")
def _(ctx):
    if not ctx.windows:
        raise Skip("the shell's command line is Windows'")
    # In the system folder, the shell puts the full path on the command
    # line: parameters that fit beside the bare name no longer do.
    system = os.path.join(ctx.target.wineprefix, "drive_c", "windows", "system32")
    rec = os.path.join(system, f"tolvarin-rec-{os.getpid()}.exe")
    shutil.copy(ctx.target.recorder, rec)
    try:
        name = os.path.basename(rec).encode()
        params = b"p" * (COMMAND_LINE_LIMIT - 1 - len(name) - 3)
        ctx.write_ini(b"0\r\n" + name + b"\r\n" + params + b"\r\n")
        expect(ctx.run(), failed_launch(name, params, b"", b"argument list too long"), 0)
        ctx.check_not_launched(rec)
    finally:
        os.remove(rec)


SHELL_LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")  # {00021401-...-46}


def shell_link(target, arguments):
    """A shortcut file (.lnk) to `target`, a Windows path, with `arguments`,
    as the shell link format lays it out: the header, the target's local
    path, the arguments in UTF-16, no extra data."""
    flags = 0x02 | 0x20 | 0x80  # HasLinkInfo, HasArguments, IsUnicode
    header = struct.pack("<I16sIIQQQIIIHHII", 0x4C, SHELL_LINK_CLSID, flags, 0, 0, 0, 0, 0, 0,
                         1, 0, 0, 0, 0)
    volume = struct.pack("<IIII", 17, 3, 0, 16) + b"\0"  # a fixed drive without a label
    path = target.encode() + b"\0"
    volume_at = 28
    path_at = volume_at + len(volume)
    suffix_at = path_at + len(path)
    info = (struct.pack("<7I", suffix_at + 1, 28, 1, volume_at, path_at, 0, suffix_at)
            + volume + path + b"\0")
    strings = struct.pack("<H", len(arguments)) + arguments.encode("utf-16-le")
    return header + info + strings + b"\0" * 4


# The shell builds "<target>" <its arguments> <ProgParams> for a shortcut.
@table("a shortcut is counted by its target and its own arguments", [
    ("a line that fits is launched whole", "fits"),
    ("parameters that fit beside its name but not beside its target", "long"),
    ("one that cannot be read leaves room for the longest", "unreadable"),
])
def _(ctx, kind):
    if not ctx.windows:
        raise Skip("shortcuts are the Windows shell's")
    rec = ctx.install_recorder(subdir="with space")
    link_arguments = "--from-link " + "a" * (100 if kind == "long" else 0)
    link = ctx.write("t.lnk", b"junk" if kind == "unreadable"
                     else shell_link(ctx.host_path(rec), link_arguments.strip()))
    name = ctx.host_path(link).encode()
    params = b"x y" if kind == "fits" else b"p" * (COMMAND_LINE_LIMIT - 1 - len(name) - 3 - 20)
    ctx.write_ini(b"0\r\n" + name + b"\r\n" + params + b"\r\n")
    result = ctx.run()
    if kind == "fits":
        expect(result, BANNER + READING + announcement(name, params) + EXECUTION, 0)
        cmdline = ctx.wait_record(rec)[0]["cmdline"]
        check(cmdline.endswith(b" --from-link x y"), f"command line {cmdline!r}")
    else:
        expect(result, failed_launch(name, params, b"", b"argument list too long"), 0)
        ctx.check_not_launched(rec)


# cmd.exe runs a batch file by a line of at most 8,191 characters.
@table("a batch file is counted against the line cmd.exe takes", [
    ("7,000 characters launch whole", 7000, "run.bat"),
    ("8,180 characters are refused", 8180, "run.bat"),
    ("an upper-case .CMD alike", 8180, "RUN.CMD"),
])
def _(ctx, row):
    size, script = row
    if not ctx.windows:
        raise Skip("cmd.exe is Windows'")
    rec = ctx.install_recorder()
    ctx.write(script, b'@"' + ctx.host_path(rec).encode() + b'" %*\r\n')
    name = ctx.host_path(ctx.path(script)).encode()
    params = b"p" * size
    ctx.write_ini(b"0\r\n" + name + b"\r\n" + params + b"\r\n")
    result = ctx.run()
    launched_whole_or_refused(ctx, result, rec, name, params, size == 7000)


@case("an association's command is counted with its variables expanded")
def _(ctx):
    if not ctx.windows:
        raise Skip("associations are the Windows shell's; see the opener cases")
    # Registered as REG_EXPAND_SZ: the variable is 3,000 characters longer
    # than its name. Only the refusal is checked: Wine's own shell cuts a
    # document's command near 1 KiB, which Windows does not.
    command = '"%TOLVARIN_TOOLS%\\ed.exe" "%1" %*'
    reg_add(ctx.target, r"HKLM\Software\Classes\.tolvarin-exp", "/ve", "/d", "tolvarin.exp")
    reg_add(ctx.target, r"HKLM\Software\Classes\tolvarin.exp\shell\open\command", "/ve",
            "/t", "REG_EXPAND_SZ", "/d", command)
    ctx.write("notes.tolvarin-exp", b"text\r\n")
    name = b"notes.tolvarin-exp"
    # As written, the line would fit with hundreds of characters to spare.
    params = b"p" * (COMMAND_LINE_LIMIT - 500 - len(command) - len(name) - 260)
    ctx.write_ini(b"0\r\n" + name + b"\r\n" + params + b"\r\n")
    expect(ctx.run(env={"TOLVARIN_TOOLS": "Z:\\" + "t" * 3000}),
           failed_launch(name, params, b"", b"argument list too long"), 0)


# A process's working directory holds at most 258 characters (MAX_PATH,
# less the NUL and the backslash it is kept with).
@table("a directory too long for a process is refused before the shell", [
    ("258 characters", 258),
    ("259 characters", 259),
])
def _(ctx, length):
    if not ctx.windows:
        raise Skip("MAX_PATH is Windows'")
    rec = ctx.install_recorder()
    here = ctx.host_path(ctx.workdir)
    directory = ctx.path("d" * (length - len(here) - 1))
    os.mkdir(directory)
    spelled = ctx.host_path(directory).encode()
    check(len(spelled) == length, f"a directory of {len(spelled)} characters")
    name = ctx.host_path(rec).encode()
    ctx.write_ini(b"0\r\n" + name + b"\r\n\r\n" + spelled + b"\r\n")
    result = ctx.run()
    if length <= 258:
        expect(result, BANNER + READING + announcement(name, b"", spelled) + EXECUTION, 0)
        check(len(ctx.wait_record(rec)) == 1, "launched once")
    else:
        expect(result, failed_launch(name, b"", spelled, b"file name too long"), 0)
        ctx.check_not_launched(rec)


ONE_REASON = [
    # label, ProgName, what the working directory holds
    ("a symbolic link loop by bare name", b"loop1", "loop"),
    ("a symbolic link loop by ./name", b"./loop1", "loop"),
    ("a 300-byte bare name", b"n" * 300, None),
    ("a 300-byte name after ./", b"./" + b"n" * 300, None),
]


@table("one reason for one cause, however the program is named", ONE_REASON)
def _(ctx, row):
    name, holds = row
    if ctx.windows:
        raise Skip("the reasons of the POSIX launcher")
    if holds == "loop":
        os.symlink("loop2", ctx.path("loop1"))
        os.symlink("loop1", ctx.path("loop2"))
        reason = b"too many levels of symbolic links"
    else:
        reason = b"file name too long"
    ctx.write_ini(b"0\r\n" + name + b"\r\n")
    expect(ctx.run(), failed_launch(name, b"", b"", reason), 0)


def preload(ctx, **settings):
    """The environment that preloads the test library into the program
    (tests/helpers/preload_shim.c), with its TOLVARIN_ settings."""
    if ctx.windows:
        raise Skip("LD_PRELOAD is the native build's")
    shim = os.environ.get("TOLVARIN_PRELOAD_SHIM", "")
    if not os.path.exists(shim):
        raise Skip("no preload library: CTest names it in TOLVARIN_PRELOAD_SHIM")
    env = {"LD_PRELOAD": shim, **settings}
    if "ASAN_OPTIONS" in os.environ:
        # The sanitizer's runtime is in the program; the library goes after.
        env["ASAN_OPTIONS"] = os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
    return env


@case("the output is written out before the launch, into a file too")
def _(ctx):
    if ctx.windows:
        # Wine's shell overruns a stack buffer on a name of ~1,000 bytes or
        # more: the process dies in the launch, so only what was written
        # out before it is there, with the fault line after it.
        name = b"n" * 1100
        ctx.write_ini(b"0\r\n" + name + b"\r\n")
        with open(ctx.path("out.txt"), "wb") as out:
            result = ctx.run(stdout=out)
        with open(ctx.path("out.txt"), "rb") as written:
            result.stdout = written.read()
        # An access violation; under qemu-user (the i686 exe here) Wine is
        # told of it as an illegal instruction.
        codes = (0xC0000005, 0xC000001D)
        code = next((c for c in codes if b"Fault %08X " % c in result.stdout), codes[0])
        expect(result, BANNER + READING + announcement(name, b"") + EXECUTION
               + b"\r\nFault %08X outside the exe.\r\n" % code, code & 0xFF)
        return
    log = ctx.path("spawn.log")
    env = preload(ctx, TOLVARIN_SPAWN_LOG=log)
    rec, name = launch_ok(ctx, b"0")
    with open(ctx.path("out.txt"), "wb") as out:
        result = ctx.run(stdout=out, env=env)
    expected = BANNER + READING + announcement(name, b"") + EXECUTION
    check(result.code == 0, f"exit code {result.code}")
    ctx.wait_record(rec)
    with open(log, "rb") as spawns:
        sizes = re.findall(rb"spawn %d stdout-size (-?\d+)\n" % result.pid, spawns.read())
    check(sizes, "the program started nothing through posix_spawn or exec")
    check(int(sizes[0]) == len(expected),
          f"the file held {int(sizes[0])} bytes at the launch, not the {len(expected)} "
          "up to the execution line")


@table("standard input of the launched program, when ours is not a terminal", [
    ("a pipe", b"", "pipe"),
    ("none", None, "/dev/null"),
])
def _(ctx, row):
    stdin, kind = row
    if ctx.windows:
        raise Skip("the POSIX launcher's standard streams")
    rec, _ = launch_ok(ctx, b"0")
    check(ctx.run(stdin=stdin).code == 0, "exit code")
    record = ctx.wait_record(rec)[0]
    check(record["stdin"] == kind.encode(), f"stdin {record['stdin']!r}, expected {kind}")


@case("a relative name is the file in the working directory, not where its path leads now")
def _(ctx):
    if ctx.windows:
        raise Skip("mount namespaces are Linux'")
    need_private_mounts()
    here, other = ctx.path("here"), ctx.path("other")
    real = ctx.install_recorder(name="prog", subdir="here")
    decoy = ctx.install_recorder(name="prog", subdir="other")
    os.mkdir(ctx.path("elsewhere"))
    directory = ctx.path("elsewhere").encode()
    ctx.write_ini(b"0\r\n./prog\r\nx\r\n" + directory + b"\r\n", name="here/Tolvarin.ini")
    # Once the program is in `here`, that path leads to `other`.
    mount = f"cd {shlex.quote(here)}; mount --bind {shlex.quote(other)} {shlex.quote(here)}"
    expect(ctx.run(wrapper=in_private_mounts(mount)),
           BANNER + READING + announcement(b"./prog", b"x", directory) + EXECUTION, 0)
    # Each recorder writes beside the path it ran by, which led to `other`
    # in there: the record tells by its file which one ran.
    record = ctx.wait_record(decoy)[0]
    info = os.stat(real)
    check(record["exe"] == b"%d:%d" % (info.st_dev, info.st_ino),
          "the other directory's prog ran" if record["exe"] == b"%d:%d" % (
              os.stat(decoy).st_dev, os.stat(decoy).st_ino) else f"exe {record['exe']!r}")
    check(record["args"] == [b"x"] and record["cwd"] == directory, f"record {record!r}")


@case("a document with no opener ends on the error screen")
def _(ctx):
    ctx.write("notes.tolvarin-test", b"text\n")
    ctx.write_ini(b"0\r\nnotes.tolvarin-test\r\n")
    expect(ctx.run(env={"PATH": "/nonexistent"}),
           failed_launch(b"notes.tolvarin-test", b"", b"", b"no program is associated with this file"), 0)


def fake_opener(ctx):
    """An xdg-open stand-in first on PATH that records its arguments."""
    log = ctx.path("opener.log")
    ctx.write("bin/xdg-open", b'#!/bin/sh\nprintf "%s|%s\\n" "$PWD" "$*" >> ' + log.encode() + b"\n")
    os.chmod(ctx.path("bin/xdg-open"), 0o755)
    return {"PATH": ctx.path("bin") + ":" + os.environ.get("PATH", "")}, log


OPENED = [
    ("a document", b"notes.txt", "{work}/notes.txt"),
    ("a document by path", b"./notes.txt", "{work}/./notes.txt"),
    ("a web address", b"https://example.invalid/page", "https://example.invalid/page"),
    ("a mail address", b"mailto:someone@example.invalid", "mailto:someone@example.invalid"),
]


@table("handed to the desktop opener", OPENED)
def _(ctx, row):
    if ctx.windows:
        raise Skip("xdg-open is the POSIX launcher's")
    name, opened = row[0], row[1]
    env, log = fake_opener(ctx)
    ctx.write("notes.txt", b"text\n")
    ctx.write_ini(b"0\r\n" + name + b"\r\nignored\r\n")
    expect(ctx.run(env=env), BANNER + READING + announcement(name, b"ignored") + EXECUTION, 0)
    deadline = time.monotonic() + 20
    while not os.path.exists(log) and time.monotonic() < deadline:
        time.sleep(0.05)
    with open(log) as opened_log:
        check(opened_log.read() == f"{ctx.workdir}|{opened.format(work=ctx.workdir)}\n",
              "opener arguments")


@case("a program found on PATH is started directly")
def _(ctx):
    if ctx.windows:
        raise Skip("PATH search is the POSIX launcher's; Windows leaves it to the shell")
    rec = ctx.install_recorder(name="tolvarin-rec", subdir="bin")
    ctx.write_ini(b"0\r\ntolvarin-rec\r\none two\r\n")
    env = {"PATH": ctx.path("bin") + ":" + os.environ.get("PATH", "")}
    expect(ctx.run(env=env), BANNER + READING + announcement(b"tolvarin-rec", b"one two") + EXECUTION, 0)
    check(ctx.wait_record(rec)[0]["args"] == [b"one", b"two"], "arguments")


def deep_directory(ctx):
    """Makes a working directory of about 4,600 bytes, past the longest path
    the OS takes; returns a short way into it, through links that chdir
    follows. Returns the deep path too, which no call takes whole."""
    part = "d" * 255
    fd = os.open(ctx.workdir, os.O_RDONLY | os.O_DIRECTORY)
    way = ctx.workdir
    try:
        for _ in range(3):
            os.symlink("/".join([part] * 6), "hop", dir_fd=fd)
            way = os.path.join(way, "hop")
            for _ in range(6):
                os.mkdir(part, dir_fd=fd)
                inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
                os.close(fd)
                fd = inner
    finally:
        os.close(fd)
    return way, ctx.workdir + ("/" + part) * 18


@table("a working directory past the longest path", [
    ("./go", b"./go", False),
    ("./go in another directory", b"./go", True),
    ("found through an empty PATH entry", b"go", False),
    ("found through an empty PATH entry, in another directory", b"go", True),
])
def _(ctx, row):
    if ctx.windows:
        raise Skip("a POSIX working directory; the Windows shell takes no path past MAX_PATH")
    name, with_dir = row
    way, deep = deep_directory(ctx)
    # go leads to the recorder up here, where it can tell its own path; the
    # go in the other directory is a decoy that must not run.
    rec = ctx.install_recorder()
    os.symlink(rec, os.path.join(way, "go"))
    os.mkdir(ctx.path("elsewhere"))
    decoy = ctx.install_recorder(name="decoy")
    os.symlink(decoy, ctx.path("elsewhere", "go"))
    directory = ctx.path("elsewhere").encode() if with_dir else b""
    ctx.write_ini(b"0\r\n" + name + b"\r\nx\r\n" + directory + b"\r\n",
                  name=os.path.join(way, "Tolvarin.ini"))
    env = {"PATH": "/usr/bin::/bin"}
    expect(ctx.run(cwd=way, env=env),
           BANNER + READING + announcement(name, b"x", directory) + EXECUTION, 0)
    record = ctx.wait_record(rec)[0]
    check(record["args"] == [b"x"], f"arguments {record['args']!r}")
    check(record["cwd"] == (directory or deep.encode()), f"working directory {record['cwd']!r}")
    check(not os.path.exists(decoy + ".record"), "the decoy ran")


@case("a program by a path past the longest one ends on the error screen")
def _(ctx):
    if ctx.windows:
        raise Skip("a POSIX working directory; the Windows shell takes no path past MAX_PATH")
    way, deep = deep_directory(ctx)
    os.symlink(ctx.install_recorder(), os.path.join(way, "go"))
    name = deep.encode() + b"/go"
    ctx.write_ini(b"0\r\n" + name + b"\r\n")
    expect(ctx.run(), failed_launch(name, b"", b"", b"file name too long"), 0)


@case("without /proc, a program in a directory past the longest path cannot be named")
def _(ctx):
    if ctx.windows:
        raise Skip("a POSIX working directory and /proc")
    if "ASAN_OPTIONS" in os.environ:
        raise Skip("the sanitizers' runtime needs /proc to start")
    need_private_mounts()
    way, _ = deep_directory(ctx)
    os.symlink(ctx.install_recorder(), os.path.join(way, "go"))
    os.mkdir(ctx.path("elsewhere"))
    directory = ctx.path("elsewhere").encode()
    ctx.write_ini(b"0\r\n./go\r\n\r\n" + directory + b"\r\n",
                  name=os.path.join(way, "Tolvarin.ini"))
    expect(ctx.run(cwd=way, wrapper=in_private_mounts("mount -t tmpfs none /proc")),
           failed_launch(b"./go", b"", directory, b"file name too long"), 0)


def wait_log(path, timeout=20):
    """The text of a log that a launched script ends with "end"."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            with open(path, "rb") as log:
                text = log.read()
        except FileNotFoundError:
            text = b""
        if text.endswith(b"end\n"):
            return text
        check(time.monotonic() < deadline, f"the launched script did not end its log: {text!r}")
        time.sleep(0.05)


@case("a #! script in a directory past the longest path is run by a path that holds")
def _(ctx):
    if ctx.windows:
        raise Skip("a POSIX working directory; the Windows shell takes no path past MAX_PATH")
    way, _ = deep_directory(ctx)
    # Its interpreter opens it by the path it is given, after the change
    # to ProgDirectory: the script says which path that was.
    log = ctx.path("script.log")
    with open(os.path.join(way, "script"), "wb") as script:
        script.write(f'#!/bin/sh\nprintf "%s|%s\\nend\\n" "$0" "$*" > {shlex.quote(log)}\n'
                     .encode())
    os.chmod(os.path.join(way, "script"), 0o755)
    os.mkdir(ctx.path("elsewhere"))
    directory = ctx.path("elsewhere").encode()
    ctx.write_ini(b"0\r\n./script\r\nx y\r\n" + directory + b"\r\n",
                  name=os.path.join(way, "Tolvarin.ini"))
    expect(ctx.run(cwd=way), BANNER + READING + announcement(b"./script", b"x y", directory)
           + EXECUTION, 0)
    logged = wait_log(log)
    check(re.fullmatch(rb"/proc/self/fd/\d+/\./script\|x y\nend\n", logged),
          f"the script's path and arguments: {logged!r}")


BINFMT = "/proc/sys/fs/binfmt_misc"


@case("a program run by a binfmt_misc handler, in a directory past the longest path")
def _(ctx):
    if ctx.windows:
        raise Skip("binfmt_misc is Linux'")
    need_private_mounts()
    with open("/proc/filesystems") as filesystems:
        if "binfmt_misc" not in filesystems.read():
            raise Skip("the kernel has no binfmt_misc")
    way, _ = deep_directory(ctx)
    # The handler is told the program's path (no O flag); it records its
    # arguments and what it could read by that path.
    log = ctx.path("handler.log")
    ctx.write("handler", ("#!/bin/sh\n"
                          f"log={shlex.quote(log)}\n"
                          'for arg in "$@"; do printf "arg %s\\n" "$arg" >> "$log"; done\n'
                          'if cat "$1" > "$log.read"; then echo opened >> "$log"; '
                          'else echo unopened >> "$log"; fi\n'
                          'echo end >> "$log"\n').encode())
    os.chmod(ctx.path("handler"), 0o755)
    # Names of this case's own: on a machine with binfmt_misc mounted the
    # handler is seen by all, and is taken away below.
    tag = f"{os.getpid():x}{abs(hash(ctx.workdir)) % 0xFFFFFF:06x}"
    extension, handler_name = "zqx" + tag, "tolvarin-" + tag
    document = "doc." + extension
    with open(os.path.join(way, document), "wb") as doc:
        doc.write(b"document text\n")
    os.chmod(os.path.join(way, document), 0o755)
    os.mkdir(ctx.path("elsewhere"))
    directory = ctx.path("elsewhere").encode()
    name = ("./" + document).encode()
    ctx.write_ini(b"0\r\n" + name + b"\r\nx\r\n" + directory + b"\r\n",
                  name=os.path.join(way, "Tolvarin.ini"))
    register = (f"[ -e {BINFMT}/register ] || mount -t binfmt_misc binfmt_misc {BINFMT}\n"
                f"echo ':{handler_name}:E::{extension}::{ctx.path('handler')}:' "
                f"> {BINFMT}/register")
    try:
        result = ctx.run(cwd=way, wrapper=in_private_mounts(register))
        expect(result, BANNER + READING + announcement(name, b"x", directory) + EXECUTION, 0)
        lines = wait_log(log).split(b"\n")
    finally:
        # Where binfmt_misc was mounted already, the handler outlives the
        # namespace.
        subprocess.run(in_private_mounts(
            f"[ -e {BINFMT}/register ] || mount -t binfmt_misc binfmt_misc {BINFMT}\n"
            f"[ ! -e {BINFMT}/{handler_name} ] || echo -1 > {BINFMT}/{handler_name}") + ["true"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            timeout=30)
    args = [line[4:] for line in lines if line.startswith(b"arg ")]
    check(len(args) == 2 and re.fullmatch(rb"/proc/self/fd/\d+/" + re.escape(name), args[0])
          and args[1] == b"x", f"the handler's arguments {args!r}")
    with open(log + ".read", "rb") as read:
        check(b"opened" in lines and read.read() == b"document text\n",
              f"the handler could not open {args[0]!r}")


@table("the launched program gets the signals as the caller left them", [
    ("defaults stay defaults", False),
    ("SIGPIPE and SIGXFSZ ignored, SIGUSR1 blocked", True),
])
def _(ctx, changed):
    posix_only(ctx, "signal dispositions and masks are POSIX")
    import signal
    import sys
    rec, _ = launch_ok(ctx, b"0")
    # Python ignores SIGPIPE and SIGXFSZ itself: the wrapper sets both, and
    # the mask, either way before it becomes the program.
    how = "SIG_IGN" if changed else "SIG_DFL"
    mask = "{signal.SIGUSR1}" if changed else "set()"
    wrapper = [sys.executable, "-c",
               "import os, signal, sys\n"
               f"for s in (signal.SIGPIPE, signal.SIGXFSZ): signal.signal(s, signal.{how})\n"
               f"signal.pthread_sigmask(signal.SIG_SETMASK, {mask})\n"
               "os.execv(sys.argv[1], sys.argv[1:])"]
    check(ctx.run(wrapper=wrapper).code == 0, "exit code")
    record = ctx.wait_record(rec)[0]

    def bits(*signals):
        return sum(1 << (number - 1) for number in signals)
    ignored = int(record["sigign"], 16) & bits(signal.SIGPIPE, signal.SIGXFSZ)
    blocked = int(record["sigblk"], 16)
    check(ignored == (bits(signal.SIGPIPE, signal.SIGXFSZ) if changed else 0),
          f"ignored {ignored:#x} of SIGPIPE and SIGXFSZ")
    check(blocked == (bits(signal.SIGUSR1) if changed else 0), f"blocked {blocked:#x}")


@case("a program still being written is named as busy")
def _(ctx):
    posix_only(ctx, "ETXTBSY is POSIX; Windows' shell has reasons of its own")
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    ctx.write_ini(b"0\r\n" + name + b"\r\n")
    with open(rec, "r+b"):  # as a compiler or a copy still writing it
        expect(ctx.run(), failed_launch(name, b"", b"", b"sharing violation"), 0)
    ctx.check_not_launched(rec)


@case("the launched program is not waited for")
def _(ctx):
    if ctx.windows:
        raise Skip("needs a long-running program; the recorder ends at once")
    ctx.write_ini(b"0\r\n/bin/sleep\r\n30\r\n")
    try:
        with open(ctx.path("out.txt"), "wb") as out:  # the sleeper keeps a pipe open
            result = ctx.run(stdout=out, timeout=10)
        with open(ctx.path("out.txt"), "rb") as out:
            written = out.read()
        check(result.code == 0, f"exit code {result.code}")
        check(sleepers(ctx), "the sleep did not outlive the launcher, which wrote "
              f"{written[-300:]!r}")
    finally:
        for pid in sleepers(ctx):  # in a session of its own: nothing else ends it
            os.kill(pid, 9)


def sleepers(ctx):
    """The sleeps this case launched: those running in its directory. Known
    by their program file, which an exec sets before the launcher goes on;
    the command line comes a moment later, and under load after the
    launcher has ended."""
    sleep = os.path.realpath("/bin/sleep")
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/exe") != sleep:
                continue
            if os.readlink(f"/proc/{pid}/cwd") == os.path.realpath(ctx.workdir):
                found.append(int(pid))
        except OSError:
            pass
    return found


# --- Hostile surroundings --------------------------------------------------
section("hostile")


@table("standard output unusable: the run goes on and still launches", [
    ("closed", "closed"),
    ("a full device", "full"),
])
def _(ctx, kind):
    rec, _ = launch_ok(ctx, b"0")
    if kind == "closed":
        result = ctx.run(close_fds=(1,), stdout=subprocess.DEVNULL)
    else:
        with open("/dev/full", "wb") as full:
            result = ctx.run(stdout=full)
    check(result.code == 0, f"exit code {result.code}")
    ctx.wait_record(rec)


@case("a reader that goes away mid-output: exit code 0 and the launch happens")
def _(ctx):
    rec, name = launch_ok(ctx, b"2", b"p" * 20000 + CRLF)

    def read_a_little(process):
        data = process.stdout.read(64)
        process.stdout.close()
        return data

    result = ctx.run(on_started=read_a_little)
    check(result.code == 0, f"exit code {result.code}")
    check(result.stdout == BANNER[:64], f"first bytes {result.stdout!r}")
    ctx.wait_record(rec)


@case("a non-blocking pipe as standard output, read late, gets every byte")
def _(ctx):
    if ctx.windows:
        raise Skip("O_NONBLOCK on a pipe is POSIX")
    # Past a pipe's 64 KiB, so that writes meet a full pipe.
    rec, name = launch_ok(ctx, b"0", b"p" * 100000 + CRLF)
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    result = ctx.run(stdout=write_end, on_started=pipe_reader(read_end, write_end, late=1.0))
    expect(result, BANNER + READING + announcement(name, b"p" * 100000) + EXECUTION, 0)
    ctx.wait_record(rec)


@table("standard input gone at the Enter prompt", [("closed", "closed"), ("at its end", "end")])
def _(ctx, kind):
    if kind == "closed":
        result = ctx.run(["?"], stdin=None, close_fds=(0,))
    else:
        result = ctx.run(["?"], stdin=b"")
    expect(result, BANNER + HELP, 0)


@case("a FIFO named Tolvarin.ini with no writer is not waited on")
def _(ctx):
    if ctx.windows:
        raise Skip("a FIFO in the file system is a POSIX thing")
    os.mkfifo(ctx.path("Tolvarin.ini"))
    expect(ctx.run(timeout=20), NOT_FOUND, 0)


@case("a dangling link named Tolvarin.ini is not found")
def _(ctx):
    os.symlink(ctx.path("nowhere.ini"), ctx.path("Tolvarin.ini"))
    expect(ctx.run(), NOT_FOUND, 0)


@table("a link to a device named Tolvarin.ini is not found", [
    ("/dev/null", "/dev/null"),
    ("/dev/zero", "/dev/zero"),
])
def _(ctx, device):
    os.symlink(device, ctx.path("Tolvarin.ini"))
    expect(ctx.run(timeout=30), NOT_FOUND, 0)


@case("binary junk as the settings file ends in the report")
def _(ctx):
    import random
    generator = random.Random(7)
    junk = bytes(generator.choice([b for b in range(256) if b not in (0x0D, 0x1A, 0x00)])
                 for _ in range(3000))
    ctx.write_ini(junk)
    head = b"Exception EConvertError in module " + ctx.module + b" at XXXXXXXX.\n"
    body = (b"'" + junk)[:1024 - len(head)]
    expect(ctx.run(), [BANNER + READING + head[:-10], HEX8, b".\n" + body + CRLF], 1)


@case("a 256 MiB delay line ends in the report, not out of memory")
def _(ctx):
    with open(ctx.path("Tolvarin.ini"), "wb") as ini:
        block = b"1234567890" * 104857 + b"123456"
        for _ in range(256):
            ini.write(block)
        ini.write(b"x\n")
    expect(ctx.run(timeout=120), report(ctx, b"Format result longer than 4096 characters."), 1)


def launch_limit(ctx):
    """The most bytes a launch takes in one string: one byte more of a
    line is kept, and shown."""
    return 32767 if ctx.windows else os.sysconf("SC_ARG_MAX")


@case("1 MiB lines 2 to 4 are shown as far as they are kept")
def _(ctx):
    size = 1 << 20  # far past any buffer the program reads or writes with
    name, params, directory = b"n" * size, b"p" * size, b"d" * size
    if ctx.windows:
        # Wine's shell overruns a stack buffer on a name of ~1,000 bytes or
        # more, and the process dies with output still buffered.
        name = b"n" * 600
    ctx.write_ini(b"0\r\n" + name + CRLF + params + CRLF + directory + CRLF)
    result = ctx.run()
    kept = launch_limit(ctx) + 1
    start = BANNER + READING + announcement(name[:kept], params[:kept], directory[:kept])
    check(result.stdout.startswith(start + EXECUTION), "announcement not shown as kept")
    check(result.code == 0, f"exit code {result.code}")
    check(result.stdout[len(start + EXECUTION):].startswith(CRLF + b"ERROR:  Launch failed: "),
          f"after the announcement: {result.stdout[len(start):len(start) + 80]!r}")


@case("a stack limit raised during the countdown lets no kept line through")
def _(ctx):
    posix_only(ctx, "RLIMIT_STACK is POSIX")
    # Lines are kept to the argument space of an 8 MiB stack, a quarter of
    # it, and one byte more. With the limit gone by the launch, that line
    # would fit, and be launched cut in the middle of a token.
    space = (8 << 20) // 4
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    params = b"abcdefghijklmnopqrstuvwxyz01234 " * ((3 << 20) // 32)
    ctx.write_ini(b"2\r\n" + name + CRLF + params + CRLF)
    shown = params[:space + 1]
    before_countdown = len(BANNER + READING + announcement(name, shown))
    raised = []

    def raise_limit(process):
        # Once the text before the countdown is out, but for its last piece.
        data = b""
        while len(data) < before_countdown - 128:
            chunk = os.read(process.stdout.fileno(), 65536)
            if not chunk:
                break
            data += chunk
        raised.append(subprocess.run(
            [shutil.which("prlimit") or "/usr/bin/prlimit", "--pid", str(process.pid),
             "--stack=unlimited"], stdin=subprocess.DEVNULL, capture_output=True,
            timeout=30).returncode)
        return data + process.stdout.read()

    result = ctx.run(stdin=None, limits={"stack": (8 << 20, "unlimited")},
                     on_started=raise_limit)
    check(raised == [0], f"prlimit --pid ended with {raised}")
    expect(result, BANNER + READING + announcement(name, shown) + countdown(2) + EXECUTION
           + error_screen(b"Launch failed: argument list too long!"), 0)
    ctx.check_not_launched(rec)


@table("a 1 GiB line 2, 3 or 4 is read through in little memory, and refused", [
    ("line 2", 2, b"file name too long"),
    ("line 3", 3, b"argument list too long"),
    ("line 4", 4, b"file name too long"),
])
def _(ctx, row):
    position, reason = row
    posix_only(ctx, "a GiB read under emulation takes minutes; the 1 MiB case holds the "
               "Windows bound")
    before = b"0\r\n" + b"x\r\n" * (position - 2)
    with open(ctx.path("Tolvarin.ini"), "wb") as ini:
        ini.write(before)
        ini.truncate(1 << 30)  # the rest of the line: NULs, on no disk
    kept = b"\0" * (launch_limit(ctx) + 1)
    lines = [b"x"] * (position - 2) + [kept] + [b""] * (4 - position)
    name, params, directory = lines[0], lines[1], lines[2]
    limits = None if "ASAN_OPTIONS" in os.environ else {"as": 64 << 20}
    expect(ctx.run(stdin=None, timeout=60, limits=limits),
           failed_launch(name, params, directory, reason), 0)


@case("printf directives in the settings are shown as they are")
def _(ctx):
    rec, name = launch_ok(ctx, b"0", b"%s %n %x %p%%\r\n")
    expect(ctx.run(), BANNER + READING + announcement(name, b"%s %n %x %p%%") + EXECUTION, 0)
    ctx.wait_record(rec)


def posix_only(ctx, why):
    if ctx.windows:
        raise Skip(why)


def pipe_reader(read_end, write_end, meanwhile=None, late=0.0):
    """An on_started for a run whose standard output is the pipe's
    write_end: closes our copy of it, calls meanwhile(), waits `late`
    seconds and reads the pipe to its end."""
    def read(process):
        os.close(write_end)
        if meanwhile:
            meanwhile()
        time.sleep(late)
        with os.fdopen(read_end, "rb") as pipe:
            return pipe.read()
    return read


@case("a file-size limit on standard output does not stop the launch")
def _(ctx):
    posix_only(ctx, "RLIMIT_FSIZE and SIGXFSZ are POSIX")
    rec, _ = launch_ok(ctx, b"0")
    with open(ctx.path("out.txt"), "wb") as out:
        # The soft limit: the recorder lifts it to write its record whole.
        result = ctx.run(stdin=None, stdout=out, limits={"fsize": (100, "unlimited")})
    check(result.code == 0, f"exit code {result.code}")
    check(os.path.getsize(ctx.path("out.txt")) == 100, "output cut at the limit")
    ctx.wait_record(rec)


@case("memory running out ends in the out-of-memory report, nothing on stderr")
def _(ctx):
    posix_only(ctx, "RLIMIT_AS is POSIX")
    if "ASAN_OPTIONS" in os.environ:
        raise Skip("a sanitizer build reserves more address space than any limit here")
    # Arguments near the system's limit and an address space with barely
    # room for them and one kept line: nothing may be copied where it cannot
    # be reported.
    line = b"n" * (3 << 20) + b"\r\n"
    ctx.write_ini(b"0\r\n" + line * 3)
    result = ctx.run(["x" * 120000] * 15, stdin=None, limits={"as": 10 << 20},
                     capture_stderr=True)
    expected = [BANNER + READING + b"Exception EOutOfMemory in module " + ctx.module
                + b" at ", HEX8, b".\nOut of memory.\r\n"]
    check(result.stderr == b"", f"stderr: {result.stderr[:200]!r}")
    expect(result, expected, 1)


@case("a sparse 1 GiB settings file of NULs is settled in little memory")
def _(ctx):
    with open(ctx.path("Tolvarin.ini"), "wb") as ini:
        ini.truncate(1 << 30)
    expected = report(ctx, b"Format result longer than 4096 characters.")
    if ctx.windows or "ASAN_OPTIONS" in os.environ:
        expect(ctx.run(timeout=30), expected, 1)
        return
    expect(ctx.run(stdin=None, timeout=30, limits={"as": 64 << 20}), expected, 1)


@case("the module name keeps ':' and '\\' on POSIX")
def _(ctx):
    posix_only(ctx, "on Windows ':' and '\\' separate directories")
    import shutil
    shutil.copy(ctx.target.program, ctx.path("tol:va\\r"))
    ctx.write_ini(b"x\r\n")
    result = ctx.run(stdin=None, program=ctx.path("tol:va\\r"))
    check(b" in module tol:va\\r at " in result.stdout, f"report: {result.stdout[-120:]!r}")


@table("the report names the program as it was started, whatever became of its file", [
    ("removed during the run", "remove"),
    ("renamed during the run", "rename"),
])
def _(ctx, change):
    posix_only(ctx, "Windows keeps a running exe's file where it is")
    import shutil
    copy = ctx.path("tolvarin-copy")
    shutil.copy(ctx.target.program, copy)
    ctx.write_ini(b"x\r\n")
    # Standard output is a full pipe: the program waits in its banner's
    # first write, before it reads the settings, while its file changes.
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filled = 0
    for size in (4096, 1):
        try:
            while True:
                filled += os.write(write_end, b"-" * size)
        except BlockingIOError:
            pass
    os.set_blocking(write_end, True)

    def change_file():
        if change == "remove":
            os.remove(copy)
        else:
            os.rename(copy, ctx.path("renamed"))
    result = ctx.run(stdin=None, program=copy, stdout=write_end,
                     on_started=pipe_reader(read_end, write_end, change_file))
    output = result.stdout
    check(output[:filled] == b"-" * filled, "the pipe's filling")
    expect(Result(output[filled:], result.code, 0),
           [BANNER + READING + b"Exception EConvertError in module tolvarin-copy at ", HEX8,
            b".\n'x' is not a valid integer value.\r\n"], 1)


# The smallest stack limit at which the banner alone still prints, for a
# program started with a few bytes of environment: the dynamic loader takes
# most of it, and the kernel starts the stack up to 8 KiB lower at random.
SMALL_STACK = 16 << 10


@table("a small stack still ends each way in full", [
    ("the report of a bad delay", "report"),
    ("the out-of-memory report", "memory"),
    ("a negative delay's error screen and Enter prompt", "negative"),
    ("a launch", "launch"),
])
def _(ctx, ending):
    posix_only(ctx, "RLIMIT_STACK is POSIX; a Windows exe's stack size is in its header")
    if "ASAN_OPTIONS" in os.environ:
        raise Skip("a sanitizer build needs more stack than the limit here")
    import shutil
    limits = {"stack": SMALL_STACK}
    stdin = b""
    if ending == "report":
        ctx.write_ini(b"x\r\n")
        expected, code = convert_error(ctx, b"x"), 1
    elif ending == "memory":
        # With this stack each line keeps 128 KiB: room for the loader and
        # the C library (some 2.4 MiB here), not for all three lines too.
        ctx.write_ini(b"0\r\n" + (b"n" * (1 << 20) + b"\r\n") * 3)
        limits["as"] = 2816 << 10
        expected = [BANNER + READING + b"Exception EOutOfMemory in module " + ctx.module
                    + b" at ", HEX8, b".\nOut of memory.\r\n"]
        code = 1
    elif ending == "negative":
        ctx.write_ini(b"-1\r\n")
        stdin = CRLF
        expected, code = BANNER + READING + error_screen(b"-1 is not positive value!"), 0
    else:
        # The program launched inherits the limit: one that needs little
        # stack (the recorder needs more) and leaves a mark.
        touch = shutil.which("touch").encode()
        ctx.write_ini(b"0\r\n" + touch + b"\r\nlaunched\r\n")
        expected, code = BANNER + READING + announcement(touch, b"launched") + EXECUTION, 0
    result = ctx.run(stdin=stdin, env={"PATH": "/usr/bin:/bin"}, inherit_env=False,
                     limits=limits)
    expect(result, expected, code)
    if ending == "launch":
        deadline = time.monotonic() + 20
        while not os.path.exists(ctx.path("launched")) and time.monotonic() < deadline:
            time.sleep(0.05)
        check(os.path.exists(ctx.path("launched")), "the launched program left no mark")

# --- Timing -----------------------------------------------------------------
# Cases that measure time, run where nothing else competes for the CPU.
section("timing", serial=True)

# The cases time the program by its own output and by the stamp of the
# recorder it launches, all in the same run, so that start-up, Wine and a
# busy machine do not move the reference. The output is read from a pipe,
# which hands each write to its reader at once; a terminal hands it on when
# the kernel gets round to it, on a busy machine well after the write. On a
# pipe the program writes in 128-byte pieces, and "...execution!" goes
# out right before the launch. For each piece the reader notes the
# wall-clock time it last found the pipe empty and the time it had read the
# piece: the piece was written in between. A reader held up by a busy
# machine only widens that.

# How late a launch may come: a countdown that sleeps a second too many is
# a fault, a busy machine's hold-up is not (up to 0.35 s was seen on two
# cores at a load average of 7, under the sanitizers).
LATE_BY = 0.75


def timed_countdown(ctx, delay, env=None, on_piece=None):
    """Runs the program on a settings file that launches the recorder after
    DELAY and checks its output. ProgParams pads the text before the
    countdown to whole pieces, so that the last of them goes out just before
    the countdown begins. Returns the recorder's path, the pieces as (after,
    by, bytes) in nanoseconds of the wall clock, and the index of that last
    piece. on_piece(process, by) is called after each piece."""
    import select
    rec = ctx.install_recorder()
    name = recorder_name(ctx, rec)
    before = len(BANNER + READING + announcement(name, b""))
    params = b"p" * (-before % 128)
    ctx.write_ini(b"%d" % delay + CRLF + name + CRLF + params + CRLF)
    pieces = []
    before_run = time.time_ns()  # the program cannot have written before

    def read(process):
        fd = process.stdout.fileno()
        empty_at = before_run
        while True:
            looked = time.time_ns()
            if not select.select([fd], [], [], 0)[0]:
                empty_at = looked
                # Short waits keep the last look that found nothing close to
                # the write.
                select.select([fd], [], [], 0.002)
                continue
            data = os.read(fd, 65536)
            if not data:
                return b"".join(piece for _, _, piece in pieces)
            pieces.append((empty_at, time.time_ns(), data))
            if on_piece:
                on_piece(process, pieces[-1][1])

    expected = BANNER + READING + announcement(name, params)
    expect(ctx.run(env=env, on_started=read), expected + countdown(delay) + EXECUTION, 0)
    # The last piece that holds nothing of the countdown was written before it.
    written, last_before = 0, None
    for index, (_, _, data) in enumerate(pieces):
        written += len(data)
        if written <= len(expected):
            last_before = index
    check(last_before is not None, "no piece of output went out before the countdown")
    return rec, pieces, last_before


def check_on_time(ctx, rec, pieces, began, delay, due_by, late_by):
    """Never early: neither "...execution!", written right before the launch,
    nor the launched recorder came before DELAY s had passed since piece
    BEGAN, written before the countdown. Late by at most LATE_BY s:
    "...execution!" came no later than that after DUE_BY."""
    records = ctx.wait_record(rec)
    check(len(records) == 1, f"launched {len(records)} times")
    began_after = pieces[began][0]
    seen = b""
    for execution_after, execution_by, data in pieces:
        seen += data
        if EXECUTION.strip() in seen:
            break
    shown = (execution_by - began_after) / 1e9
    took = (int(records[0]["realtime"]) - began_after) / 1e9
    late = (execution_after - due_by) / 1e9
    # The program counts whole milliseconds: its line may come up to 1 ms
    # short of the delay. The recorder starts after the launch, later still.
    check(shown >= delay - 0.001, f"\"...execution!\" came at most {shown:.4f}s after the "
          f"countdown began, before its {delay} s")
    check(took >= delay, f"launched at most {took:.3f}s after the countdown began, "
          f"before its {delay} s")
    check(late <= late_by, f"\"...execution!\" came at least {late:.2f}s after the launch "
          f"was due; {late_by} s is allowed")


@case("a clock that steps back during the countdown does not bring the launch forward")
def _(ctx):
    # Half a second after the program's first reading, into the countdown,
    # the library reads the clocks 1.5 s back: further back than the
    # countdown's start. That may hold the launch back by as much.
    env = preload(ctx, TOLVARIN_CLOCK_BACK_MS="1500")
    rec, pieces, began = timed_countdown(ctx, 2, env=env)
    check_on_time(ctx, rec, pieces, began, 2, pieces[began][1] + 2 * 10**9, 1.5 + LATE_BY)


@case("a countdown stopped in the middle still launches on time")
def _(ctx):
    import signal
    import threading
    # Stopped from half a second into the countdown to three seconds in,
    # past whole seconds: sleeping a second a line would launch late, and
    # launching once it fell behind, early.
    stopper = []
    resumed = []

    def stop_and_continue(process, began):
        try:
            time.sleep(max(0.0, (began + 500_000_000 - time.time_ns()) / 1e9))
            os.kill(process.pid, signal.SIGSTOP)
            time.sleep(max(0.0, (began + 3_000_000_000 - time.time_ns()) / 1e9))
            os.kill(process.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass  # ended already: the checks below say how early
        resumed.append(time.time_ns())

    def on_piece(process, by):
        # The first piece is the banner's, a moment before the countdown.
        if not stopper:
            stopper.append(threading.Thread(target=stop_and_continue, args=(process, by)))
            stopper[0].start()

    rec, pieces, began = timed_countdown(ctx, 4, on_piece=on_piece)
    stopper[0].join(timeout=10)
    check(bool(resumed), "the program was not continued")
    # Not due before it was continued, on a machine too busy to do it in time.
    check_on_time(ctx, rec, pieces, began, 4, max(pieces[began][1] + 4 * 10**9, resumed[0]),
                  LATE_BY)


@case("a document opens with the program associated with its type", group="launch")
def _(ctx):
    if not ctx.windows:
        raise Skip("associations are the Windows shell's; see the opener cases")
    rec = ctx.install_recorder()
    command = '"' + ctx.host_path(rec) + '" "%1"'
    for key, value in ((r"HKLM\Software\Classes\.tolvarin-doc", "tolvarin.doc"),
                       (r"HKLM\Software\Classes\tolvarin.doc\shell\open\command", command)):
        reg_add(ctx.target, key, "/ve", "/d", value)
    ctx.write("notes.tolvarin-doc", b"text\r\n")
    ctx.write_ini(b"0\r\nnotes.tolvarin-doc\r\n")
    expect(ctx.run(), BANNER + READING + announcement(b"notes.tolvarin-doc", b"") + EXECUTION, 0)
    record = ctx.wait_record(rec)[0]
    check(record["cmdline"].endswith(b"notes.tolvarin-doc\""),
          f"command line {record['cmdline']!r}")


SHELL_ADDRESSES = [
    ("a scheme without // past MAX_PATH", b"tolvarin-test:" + b"a" * 300),
    ("an address past 2,083 bytes", b"tolvarin-test://" + b"a" * 3000),
]


@table("an address of a registered scheme is handed to the shell whole", SHELL_ADDRESSES,
       group="launch")
def _(ctx, address):
    if not ctx.windows:
        raise Skip("schemes are registered with the Windows shell; see the opener cases")
    if len(address) >= 1000:
        raise Skip("Wine's shell overruns a stack buffer on an address of ~1,000 bytes "
                   "or more, and the process dies; the unit rows hand it over whole")
    rec = ctx.install_recorder()
    key = r"HKLM\Software\Classes\tolvarin-test"
    reg_add(ctx.target, key, "/ve", "/d", "URL:tolvarin test")
    reg_add(ctx.target, key, "/v", "URL Protocol", "/d", "")
    reg_add(ctx.target, key + r"\shell\open\command", "/ve", "/d", '"' + ctx.host_path(rec) + '" "%1"')
    ctx.write_ini(b"0\r\n" + address + b"\r\n")
    expect(ctx.run(), BANNER + READING + announcement(address, b"") + EXECUTION, 0)
    record = ctx.wait_record(rec)[0]
    check(record["cmdline"].endswith(b'"' + address + b'"'),
          f"command line {record['cmdline'][-80:]!r}")


# The cases on a terminal (a console under Wine) are a file of their own.
import console_cases  # noqa: E402,F401
