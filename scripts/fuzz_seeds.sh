#!/usr/bin/env bash
# Remakes the generated reader fuzz seeds in fuzz/seeds/ (maps in each file version, contour files,
# a save with teams, routes, markings and traffic); the same files come out on every run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset test >/dev/null
cmake --build build/test --target make_fuzz_seeds
mkdir -p fuzz/seeds/map_reader fuzz/seeds/load_map_bytes fuzz/seeds/contour_reader fuzz/seeds/save_reader
build/test/make_fuzz_seeds fuzz/seeds
