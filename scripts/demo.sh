#!/usr/bin/env bash
# Builds the native program and runs it on the shipped example: a three
# second countdown, then it launches echo with a greeting.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The program the .deb holds: the release tree, without the tests and what
# they need.
cmake --preset release-native >/dev/null
cmake --build --preset release-native --target tolvarin >/dev/null
cd examples/demo
# The program does not wait for what it launches, so the greeting could
# come after the shell's prompt. echo inherits descriptor 3, the write end
# of a pipe that cat reads: cat, and so this script, ends once echo has
# written and closed it.
exec 4>&1
../../build/release/native/tolvarin </dev/null 3>&1 >&4 4>&- | cat
