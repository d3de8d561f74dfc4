#!/usr/bin/env python3
"""Writes one of the large Tolvarin.ini files of bench/run.sh.

Usage: make_ini.py KIND PATH SIZE
  digits  SIZE bytes in all: one LF-only line of digits ending "x\n"
  nul     SIZE bytes of NUL, sparse (no data blocks)
  blanks  line 1: SIZE blanks, then "x" and CR LF
  zeros   line 1: SIZE zeros, then "x" and no line end
  tokens  line 1 "0", line 2 "true", line 3: SIZE bytes of "a a a ...",
          line 4 empty
  lineN   line 1 "0", lines before N "x", then NULs to SIZE bytes in all,
          sparse: line N (2, 3 or 4) is all of the rest
"""
import sys

CHUNK = 1 << 20


def repeat(out, pattern, size):
    block = pattern * (CHUNK // len(pattern))
    left = size
    while left > 0:
        out.write(block[:left])
        left -= min(left, len(block))


def main():
    kind, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(path, "wb") as out:
        if kind == "digits":
            repeat(out, b"1234567890", size - 2)
            out.write(b"x\n")
        elif kind == "nul":
            out.truncate(size)
        elif kind == "blanks":
            repeat(out, b" ", size)
            out.write(b"x\r\n")
        elif kind == "zeros":
            repeat(out, b"0", size)
            out.write(b"x")
        elif kind == "tokens":
            out.write(b"0\r\ntrue\r\n")
            repeat(out, b"a ", size - 1)
            out.write(b"a\r\n\r\n")
        elif kind in ("line2", "line3", "line4"):
            out.write(b"0\r\n" + b"x\r\n" * (int(kind[4:]) - 2))
            out.truncate(size)
        else:
            sys.exit(f"unknown kind {kind}")


if __name__ == "__main__":
    main()
