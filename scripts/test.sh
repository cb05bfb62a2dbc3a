#!/usr/bin/env bash
# Installs what is needed, builds everything with warnings as errors, and runs every test: the
# native build, then the Windows DLL and its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

# The Windows DLL is built first: the native tests read it as a file.
cmake --preset windows
cmake --build --preset windows

cmake --preset ci -DTETRAFIX_DLL_PATH="$PWD/build/windows/Tetrafix.aex"
cmake --build --preset ci
ctest --preset ci

# The native tests again under AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers
# (docs/reliability.md).
cmake --preset asan -DTETRAFIX_DLL_PATH="$PWD/build/windows/Tetrafix.aex"
cmake --build --preset asan
ctest --preset asan
bash scripts/fuzz.sh

# The Windows tests run under Wine in a prefix of this run's own, made once and removed at the end.
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/tetrafix-wine.XXXXXX")"
export WINEPREFIX
trap 'cmake/wine-run.sh --cleanup' EXIT
cmake/wine-run.sh --init
ctest --preset windows
