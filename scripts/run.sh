#!/usr/bin/env bash
# The main job: builds the tetrafix program, writes a short synthetic sequence (a quadrilateral
# turning by 75 degrees) to out/sample/ and prints the detector's JSON line for every frame.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target tetrafix >/dev/null
tetrafix=build/native/tools/tetrafix
rm -rf out/sample
"$tetrafix" sample --frames 8 out/sample >/dev/null
echo "Frames written to out/sample/; tetrafix detect --target-shape 0 out/sample:" >&2
"$tetrafix" detect --target-shape 0 out/sample
