#!/usr/bin/env bash
# Installs what is missing, builds the tests under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) and runs them, then builds the libFuzzer targets and runs each briefly over its seeds.
# Each target runs a fixed sequence (seed 1) of at most FUZZ_RUNS inputs (default 20000) within FUZZ_SECONDS
# (default 20), so a run here repeats the one CI makes; long fuzz runs are made by hand. The terminal
# shows the builds' progress, the test summary and each target's figures; the full logs go to
# build/asan/test.log and build/fuzz/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/quiet.sh
bash scripts/deps.sh cmake ninja-build clang libclang-rt-14-dev libgtest-dev nlohmann-json3-dev libpng-dev libssl-dev
quiet_test_preset asan "the sanitized tests"

mkdir -p build/fuzz
fuzz_log=build/fuzz/build.log
: >"$fuzz_log"
echo "configuring and building the fuzz targets (log: $fuzz_log)"
quiet_build "$fuzz_log" cmake --preset fuzz
quiet_build "$fuzz_log" cmake --build --preset fuzz
seconds="${FUZZ_SECONDS:-20}"
runs="${FUZZ_RUNS:-20000}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in build/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  # Each target reads its seeds from fuzz/seeds/<name without fuzz_>/ when there are any; new inputs go
  # to a scratch corpus so the checkout stays as it was.
  corpus="$work/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  args=("$corpus")
  [ -d "$seeds" ] && args+=("$seeds")
  echo "fuzzing $name for ${seconds}s"
  "$target" -seed=1 -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 "${args[@]}" 2>"$work/$name.log" || {
    tail -n 40 "$work/$name.log"
    echo "fuzz target $name failed"
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$name.log" | sed "s/^/  $name /"
done
