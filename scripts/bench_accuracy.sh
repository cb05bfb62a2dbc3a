#!/usr/bin/env bash
# Installs what is needed, builds the release preset and measures the corner accuracy of both
# corner modes at the default alpha threshold (16) and at 128. The tables are printed and written
# to build/release/accuracy-summary-16.md and build/release/accuracy-summary-128.md.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target accuracy_bench
for threshold in 16 128; do
    build/release/bench/accuracy_bench --threshold="$threshold" \
        --summary="build/release/accuracy-summary-$threshold.md"
    echo
done
