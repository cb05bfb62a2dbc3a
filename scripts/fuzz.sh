#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer
# on), replays each target's seed corpus, then fuzzes each target for a bounded time.
#
#   bash scripts/fuzz.sh                  20 s per target (what scripts/test.sh runs)
#   bash scripts/fuzz.sh 300              300 s per target
#   bash scripts/fuzz.sh --long           30 min per target
#   bash scripts/fuzz.sh 60 detect_corners read_png    only these targets
#
# New inputs go to build/fuzz/work/<target>/ (not into the repository); a failing input is written
# to build/fuzz/artifacts/<target>/ and the script stops with its status.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=20
if [ "${1:-}" = "--long" ]; then
  seconds=1800
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi

all=(detect_corners refine_corners extract_boundary escape_format text_conversion read_int_setting
  read_png frame_verdicts)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

build=build/fuzz
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j2 --target $(printf 'fuzz_%s ' "${targets[@]}")

# Runs one fuzzer with its output in a log; on failure shows the end of the log and stops.
run() {
  local target=$1 log=$2
  shift 2
  local status=0
  "$build/fuzz_$target" -artifact_prefix="$build/artifacts/$target/" "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz_$target failed (status $status); the input is in $build/artifacts/$target/" >&2
    exit "$status"
  fi
}

for target in "${targets[@]}"; do
  corpus=fuzz/corpus/$target
  work=$build/work/$target
  mkdir -p "$work" "$build/artifacts/$target"
  echo "== $target: seed corpus, then ${seconds} s of fuzzing"
  run "$target" "$build/$target-replay.log" -runs=0 "$corpus"
  run "$target" "$build/$target.log" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "$work" "$corpus"
  grep -E '^stat::(number_of_executed_units|new_units_added)' "$build/$target.log" || true
done
