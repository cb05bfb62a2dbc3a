#!/usr/bin/env bash
# Installs what is needed, builds the release preset and times `tetrafix track` on 60 frames of
# `tetrafix sample` at 1080p and at 4K, with and without overlays, against libpng's simplified API
# decoding the same files (a few minutes). The table ends the output and is also written to
# build/release/bench-track-summary.md. Options: --repeats=N, --sizes=1080p or --sizes=4K.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target track_bench
build/release/bench/track_bench --summary=build/release/bench-track-summary.md "$@"
