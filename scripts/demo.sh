#!/usr/bin/env bash
# Installs what is missing, builds the demo preset and plays examples/demo.jsonl through the
# headless host, writing the byte arrays and images it produces under out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh cmake ninja-build g++ nlohmann-json3-dev libpng-dev libssl-dev
cmake --preset demo >/dev/null
cmake --build --preset demo
mkdir -p out
build/demo/bin/quarn-host --out out examples/demo.jsonl
