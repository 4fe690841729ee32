#!/usr/bin/env bash
# Installs what is missing, builds the test preset and runs every test. The terminal shows the build's
# progress and the test summary (failed tests by name); everything else goes to build/test/test.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/quiet.sh
bash scripts/deps.sh cmake ninja-build g++ libgtest-dev nlohmann-json3-dev libpng-dev libssl-dev
mkdir -p build/test
log=build/test/test.log
: >"$log"
echo "configuring and building the tests (log: $log)"
quiet_build "$log" cmake --preset test
quiet_build "$log" cmake --build --preset test
echo "running the tests"
quiet_ctest "$log" ctest --preset test
