#!/usr/bin/env bash
# Installs what is needed, builds the release preset and measures, on shots like real footage
# (holdouts over the card, rounded corners, a feather, camera moves, a keyer's matte, ...), the
# corners' error, jitter and uncertainty and the suspect flags' precision and recall, both corner
# modes at alpha thresholds 16 and 128. The tables end the output and are also written to
# build/release/bench-trust-summary.md. Options go to the benchmark: --case=NAME runs the cases
# whose name contains NAME (the summary then holds those only), --frames lists every frame, --list
# names the cases.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target trust_bench
build/release/bench/trust_bench --summary=build/release/bench-trust-summary.md "$@"
