#!/usr/bin/env bash
# Installs what is missing, builds the demo preset and plays examples/demo.jsonl through the
# headless host. The host's JSON lines go to out/demo-output.jsonl and the byte arrays and images it
# produces under out/; the terminal tells the game with the fighting: its summary, and pictures of
# it before contact, in the fight and at the end (out/story-*.png). The build shows its progress in
# tenths, its whole output in build/demo/build.log.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/quiet.sh
bash scripts/deps.sh cmake ninja-build g++ nlohmann-json3-dev libpng-dev libssl-dev
mkdir -p build/demo
log=build/demo/build.log
: >"$log"
echo "configuring and building the demo (log: $log)"
quiet_build "$log" cmake --preset demo
quiet_build "$log" cmake --build --preset demo
mkdir -p out
rm -f out/story-*.png
status=0
build/demo/bin/quarn-host --out out examples/demo.jsonl >out/demo-output.jsonl || status=$?
echo "quarn-host: $(wc -l <out/demo-output.jsonl) JSON lines in out/demo-output.jsonl, exit status $status"
build/demo/bin/quarn-story out/demo-output.jsonl out || status=$?
exit $status
