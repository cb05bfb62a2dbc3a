#!/usr/bin/env bash
# Installs what is needed, builds the release preset and runs the benchmark. The summary tables
# (medians, ratios to the scan floor and to OpenCV, peak memory, goals) end the output and are
# also written to build/release/bench-summary.md. Extra arguments go to the benchmark, e.g.
# --benchmark_filter=4K/quad.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target tetrafix_bench
build/release/bench/tetrafix_bench --summary=build/release/bench-summary.md "$@"
