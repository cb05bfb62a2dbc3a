#!/usr/bin/env bash
# Installs what is needed, builds the release preset and times `tetrafix track` on a 200-frame
# 1080p sequence, with and without overlays, against libpng decoding the same frames (a few
# minutes). The table ends the output and is also written to build/release/bench-track-summary.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target track_bench
build/release/bench/track_bench --summary=build/release/bench-track-summary.md "$@"
