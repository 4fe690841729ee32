#!/usr/bin/env bash
# Installs what is missing, builds the demo preset and plays examples/demo.jsonl through the
# headless host, writing the byte arrays and images it produces under out/, then tells the game:
# a summary, and the first and last unit snapshot drawn on the map (out/story-*.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh cmake ninja-build g++ nlohmann-json3-dev libpng-dev libssl-dev
cmake --preset demo >/dev/null
cmake --build --preset demo
mkdir -p out
status=0
build/demo/bin/quarn-host --out out examples/demo.jsonl | tee out/demo-output.jsonl || status=$?
build/demo/bin/quarn-story out/demo-output.jsonl out || status=$?
exit $status
