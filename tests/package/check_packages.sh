#!/usr/bin/env bash
# Checks the release as a user gets it: the .deb and the Windows ZIP that
# scripts/release.sh packed into PACKAGES_DIR from the two release trees.
# The right files and nothing else, an example settings file the program
# can read, a working program, a clean manual, a .deb lintian has nothing
# against and a checksum file beside each package.
# Usage: check_packages.sh PACKAGES_DIR NATIVE_TREE WIN32_TREE
set -uo pipefail
export LC_ALL=C

if [ "$#" -ne 3 ]; then
  echo "usage: $0 PACKAGES_DIR NATIVE_TREE WIN32_TREE" >&2
  exit 2
fi
packages=$(cd "$1" && pwd) || exit 2
native=$(cd "$2" && pwd) || exit 2
win32=$(cd "$3" && pwd) || exit 2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# The page as generated from man/tolvarin.1.in, with the version filled in.
manual=$native/man/tolvarin.1
python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$win32/CMakeCache.txt")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }

project_version() {
  sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$1/CMakeCache.txt"
}

# The one package of a kind (deb or zip) in $packages.
package_of() {
  local made=("$packages"/*."$1")
  [ "${#made[@]}" -eq 1 ] && [ -f "${made[0]}" ] && echo "${made[0]}"
}

# The published checksum file: present, naming the package, and matching.
check_checksum() {
  local package=$1 sums=$1.sha256
  if [ -f "$sums" ] && grep -q " $(basename "$package")\$" "$sums" &&
     (cd "$(dirname "$package")" && sha256sum --check --status "$sums"); then
    pass
  else
    fail "no matching $(basename "$sums") beside $(basename "$package")"
  fi
}

# Every line ends in CR LF: as many CRs as LFs, each CR right before an LF,
# and the last byte an LF. Prints the line count.
crlf_lines() {
  local file=$1 lf cr crlf
  lf=$(tr -cd '\n' <"$file" | wc -c)
  cr=$(tr -cd '\r' <"$file" | wc -c)
  crlf=$(grep -c $'\r$' "$file")
  [ "$lf" -gt 0 ] && [ "$lf" -eq "$cr" ] && [ "$lf" -eq "$crlf" ] &&
    [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" = 0a ] && echo "$lf"
}

# --- Manual page ------------------------------------------------------------

warnings=$(groff -man -ww -z "$manual" 2>&1)
if [ -z "$warnings" ]; then pass; else fail "groff warns on $manual: $warnings"; fi
if grep -q '@[A-Za-z_]*@' "$manual"; then fail "unfilled @VARIABLE@ in $manual"; else pass; fi

# --- Settings examples, flush left ------------------------------------------

# Users copy the examples into Tolvarin.ini, and blanks before the program's
# name are part of the name, so every example starts at the margin of the
# text around it: column 0 in README.txt, the body's indent in the rendered
# manual. An example is a line holding only a delay and the lines after it
# up to an empty one. Prints each misplaced line, or that none was found.
misplaced_example_lines() {
  awk -v margin="$2" -v name="$3" '
    { sub(/\r$/, "") }
    /^[ \t]*$/ { example = 0; next }
    /^[ \t]*([0-9]+|\$[0-9A-Fa-f]+)$/ { example = 1; found = 1 }
    example { match($0, /^[ \t]*/); if (RLENGTH != margin) print name ": \"" $0 "\"" }
    END { if (!found) print name ": no settings example found" }' "$1"
}
MANWIDTH=80 man -l "$manual" >"$tmp/manual.txt" 2>/dev/null
man_margin=$(awk 'previous == "NAME" { match($0, /^ */); print RLENGTH; exit } { previous = $0 }' "$tmp/manual.txt")
misplaced=$(misplaced_example_lines "$win32/packaging/README.txt" 0 README.txt
            misplaced_example_lines "$tmp/manual.txt" "${man_margin:-7}" "the manual")
if [ -z "$misplaced" ]; then pass; else
  fail "settings examples not flush left:"$'\n'"$misplaced"; fi

# --- The example report, as the program writes it ---------------------------

# The example report in a text must be what the program writes for the delay
# line it quotes, from "reading ini..." on: the report's first line follows
# it on the same line, the message comes on the next, both at the example's
# indent. Only the code position may differ, and README.txt names the
# Windows module. Prints what differs.
report_example_differs() {  # TEXT NAME MODULE
  local shown indent line dir written
  shown=$(grep -A1 -m1 'Exception EConvertError in module' "$1" | tr -d '\r')
  indent=$(sed -n '1s/^\( *\).*/\1/p' <<<"$shown")
  shown=$(sed "s/^$indent//; s/ at [0-9A-F]\{8\}\.\$/ at X./" <<<"$shown")
  line=$(sed -n "2s/^'\(.*\)' is not a valid integer value\.\$/\1/p" <<<"$shown")
  if [ -z "$line" ]; then echo "$2: no example report with its message line"; return; fi
  dir=$(mktemp -d -p "$tmp")
  printf '%s\r\n' "$line" >"$dir/Tolvarin.ini"
  written=$(cd "$dir" && "$native/tolvarin" </dev/null | tr -d '\r' |
            sed -n '/^reading ini\.\.\./,$p' |
            sed "s/ in module tolvarin at [0-9A-F]\{8\}\.\$/ in module $3 at X./")
  [ "$shown" = "$written" ] || printf '%s shows:\n%s\nthe program writes:\n%s\n' "$2" "$shown" "$written"
}
differs=$(report_example_differs "$tmp/manual.txt" "the manual" tolvarin
          report_example_differs "$win32/packaging/README.txt" README.txt tolvarin.exe)
if [ -z "$differs" ]; then pass; else
  fail "example report not as the program writes it:"$'\n'"$differs"; fi

# --- Debian package ---------------------------------------------------------

if deb=$(package_of deb); then
  pass
  field() { dpkg-deb -f "$deb" "$1"; }
  expected_fields="tolvarin|$(project_version "$native")|$(dpkg --print-architecture)|utils|Tolvarin developers <tolvarin@example.invalid>"
  actual_fields="$(field Package)|$(field Version)|$(field Architecture)|$(field Section)|$(field Maintainer)"
  if [ "$actual_fields" = "$expected_fields" ]; then pass; else
    fail "control fields: $actual_fields, expected $expected_fields"; fi

  check_checksum "$deb"

  # libc alone: the program uses nothing of the C++ runtime, libgcc_s or libm.
  depends=$(field Depends)
  libc_alone='^libc6( \(>= [0-9.]+\))?$'
  if [[ $depends =~ $libc_alone ]]; then pass; else
    fail "Depends: $depends (want libc6 alone)"; fi

  files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort | tr '\n' ' ')
  expected_files="./usr/bin/tolvarin ./usr/share/doc/tolvarin/changelog.gz ./usr/share/doc/tolvarin/copyright ./usr/share/man/man1/tolvarin.1.gz "
  if [ "$files" = "$expected_files" ]; then pass; else
    fail "the .deb holds: $files"; fi

  # Any error or warning from lintian fails; its notes (I:) do not.
  if command -v lintian >/dev/null; then
    lintian "$deb" >"$tmp/lintian.out" 2>"$tmp/lintian.err"
    code=$?
    if [ "$code" -eq 0 ] && ! grep -q '^[EW]: ' "$tmp/lintian.out"; then pass; else
      fail "lintian (exit $code): $(cat "$tmp/lintian.out" "$tmp/lintian.err")"; fi
  else
    fail "lintian is not installed"
  fi

  root=$tmp/root
  dpkg -x "$deb" "$root"
  needed=$(readelf -d "$root/usr/bin/tolvarin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
  if [ "$needed" = "libc.so.6 " ]; then pass; else
    fail "the installed tolvarin needs: $needed(want libc.so.6 alone)"; fi
  # Run where no settings file is: the help must not need one.
  mkdir "$tmp/empty"
  help=$(cd "$tmp/empty" && "$root/usr/bin/tolvarin" "?" </dev/null)
  code=$?
  if [ "$code" -eq 0 ] && grep -qF "This version needed Tolvarin.ini with FOUR lines:" <<<"$help"; then
    pass
  else
    fail "installed tolvarin '?' exited $code with: $help"
  fi

  doc=$root/usr/share/doc/tolvarin
  top=$(gzip -dc "$doc/changelog.gz" | head -n 1)
  if [ "$top" = "tolvarin ($(field Version)) unstable; urgency=medium" ]; then pass; else
    fail "changelog starts with: $top"; fi
  if head -n 1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' &&
     grep -qx 'Copyright: 2026 the Tolvarin developers' "$doc/copyright" &&
     grep -qx 'License: Expat' "$doc/copyright"; then
    pass
  else
    fail "copyright is not DEP-5 for the Tolvarin developers under Expat: $(head -n 8 "$doc/copyright")"
  fi

  page=$root/usr/share/man/man1/tolvarin.1.gz
  if gzip -dc "$page" | cmp -s - "$manual"; then pass; else
    fail "installed manual page differs from $manual"; fi
  rendered=$(MANWIDTH=80 man --warnings -l "$page" 2>"$tmp/man.err")
  if [ ! -s "$tmp/man.err" ] && grep -q "^EXIT STATUS" <<<"$rendered"; then pass; else
    fail "man -l on the installed page: $(cat "$tmp/man.err")"; fi
else
  fail "no one .deb in $packages"
fi

# --- Windows ZIP ------------------------------------------------------------

if zip=$(package_of zip); then
  pass
  check_checksum "$zip"

  names=$(unzip -Z1 "$zip" | grep -v '/$' | sed 's#.*/##' | sort | tr '\n' ' ')
  if [ "$names" = "LICENSE.txt README.txt Tolvarin.ini tolvarin.exe " ]; then pass; else
    fail "the ZIP holds: $names"; fi

  # The example must be harmless: it opens the README after a short delay.
  unzip -p "$zip" '*Tolvarin.ini' >"$tmp/Tolvarin.ini"
  if cmp -s "$tmp/Tolvarin.ini" <(printf '10\r\nnotepad.exe\r\nREADME.txt\r\n\r\n'); then
    pass
  else
    fail "example Tolvarin.ini is not the notepad example in CR LF lines: $(od -c "$tmp/Tolvarin.ini" | head -5)"
  fi

  for text in README.txt LICENSE.txt; do
    unzip -p "$zip" "*$text" >"$tmp/$text"
    if [ -n "$(crlf_lines "$tmp/$text")" ]; then pass; else
      fail "$text in the ZIP does not have CR LF line ends"; fi
    if grep -q '@[A-Za-z_]*@' "$tmp/$text"; then fail "unfilled @VARIABLE@ in $text"; else pass; fi
  done
  if grep -qx $'Copyright (c) 2026 the Tolvarin developers\r' "$tmp/LICENSE.txt"; then pass; else
    fail "LICENSE.txt lacks the copyright line"; fi

  # The shipped exe is the stripped one: check its headers, manifest and
  # version again as a user gets them.
  unzip -p "$zip" '*tolvarin.exe' >"$tmp/tolvarin.exe"
  if "${python:-python3}" "$source_dir/tests/resources/check_resources.py" --machine i386 \
       --version "$(project_version "$win32")" "$tmp/tolvarin.exe" >"$tmp/resources.log"; then
    pass
  else
    fail "the ZIP's tolvarin.exe: $(grep -v '^ok:' "$tmp/resources.log")"
  fi
else
  fail "no one .zip in $packages"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
