#!/usr/bin/env bash
# Installs every Debian package the project needs: build, tests (node and acorn for the settings
# panel's), tools, benchmark, the Windows cross build and Wine. Safe to run again: apt only
# fetches its lists once per run and skips what is already installed.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git zip
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libopencv-dev
  clang libclang-rt-14-dev
  mingw-w64 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64
  nodejs node-acorn
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
