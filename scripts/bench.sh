#!/usr/bin/env bash
# Installs what is missing, builds the bench preset and runs the path-search benchmarks, medians of 3.
# The peer graph library is needed here only, for the side-by-side benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh cmake ninja-build g++ libbenchmark-dev libboost-graph-dev
cmake --preset bench >/dev/null
cmake --build --preset bench
for b in bench_pathfinder bench_pathfinder_vs_bgl; do
  "build/bench/$b" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
done
