#!/usr/bin/env bash
# Installs what is missing, builds the test preset and runs every test. The terminal shows the build's
# progress and the test summary (failed tests by name); everything else goes to build/test/test.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/quiet.sh
bash scripts/deps.sh cmake ninja-build g++ libgtest-dev nlohmann-json3-dev libpng-dev libssl-dev
quiet_test_preset test "the tests"
