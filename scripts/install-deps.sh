#!/usr/bin/env bash
# Installs the Debian packages the build (and with --all, the tests) need,
# skipping what is already there. Debian 12; root only when something is
# missing.
set -euo pipefail

packages=(cmake ninja-build g++)
if [[ "${1:-}" == "--all" ]]; then
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine64 libgtest-dev
             libbenchmark-dev python3 python3-pefile clang
             libclang-rt-14-dev hyperfine dpkg-dev groff-base man-db unzip tmux
             lintian)
fi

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
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
