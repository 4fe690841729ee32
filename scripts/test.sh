#!/usr/bin/env bash
# Installs what is missing, builds the test preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh cmake ninja-build g++ libgtest-dev nlohmann-json3-dev libpng-dev libssl-dev
cmake --preset test >/dev/null
cmake --build --preset test
ctest --preset test
