#!/usr/bin/env bash
# The main job: builds the tetrafix program, writes a 1920x1080, 60-frame sequence of a card that
# moves and turns by 70 degrees to out/demo/frames/, tracks it with the core's track loop as the
# plug-in runs it (pixel-level corners, then sub-pixel corners), and prints each corner's error
# against the card's true corners and the time per frame. Keyframes, JSON and overlay pictures land
# in out/demo/ (out/demo/subpixel/ for the second run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target tetrafix >/dev/null
build/native/tools/tetrafix demo out/demo
