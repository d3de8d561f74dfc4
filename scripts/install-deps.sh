#!/usr/bin/env bash
# Installs the Debian packages the build needs, skipping what is already
# there; with --all, also what the tests need, and with --bench what
# bench/run.sh needs. Debian 12; root only when something is missing.
#   bash scripts/install-deps.sh [--all] [--bench]
set -euo pipefail

packages=(cmake ninja-build g++)
for option; do
  case $option in
    --all)
      packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 libgtest-dev
                 libbenchmark-dev python3 python3-pefile clang clang-tidy
                 clang-format libclang-rt-14-dev hyperfine dpkg-dev groff-base
                 man-db unzip lintian procps tmux file) ;;
    --bench) packages+=(python3 hyperfine time libbenchmark-dev) ;;
    *) echo "usage: bash scripts/install-deps.sh [--all] [--bench]" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  if [[ "$(id -u)" -ne 0 ]]; then
    echo "install-deps.sh: must run as root to install: ${missing[*]}" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # apt's notes (debconf's among them) only when it fails.
  log=$(mktemp)
  trap 'rm -f "$log"' EXIT
  if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"; } \
      >"$log" 2>&1 </dev/null; then
    cat "$log" >&2
    echo "install-deps.sh: apt-get failed" >&2
    exit 1
  fi
fi
