#!/usr/bin/env bash
# Installs what is needed, builds the release preset and measures how far the detector's sides
# land from the true sides of seeded perspective cards of exact coverage, both target shapes with
# the default settings (a few seconds). The table ends the output and is also written to
# build/release/bench-robustness-summary.md. --verbose lists every card that misses the goal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target robustness_bench
build/release/bench/robustness_bench --summary=build/release/bench-robustness-summary.md "$@"
