#!/usr/bin/env bash
# The long game, run by hand (run it with nice -n 10 on a shared machine):
#   1. a seeded three-way game (map seed SEED, default 2024, CHUNKS x CHUNKS chunks, default 10, and
#      BANDS armed bands, default 40) of DAYS game days (default 14) through the method table, with
#      its hourly soundness checks, a save loaded into a fresh object every midnight and both going
#      on with equal hashes; one line a day with ticks, memory, save size and hash agreement, then
#      how each table and the memory moved after the second day;
#   2. the band cap: games of 4093 bands (and 4094, which sets up the same) played CAP_MINUTES
#      minutes (default 5), saved, loaded and run CAP_AFTER ticks (default 3) on both sides.
set -euo pipefail
cd "$(dirname "$0")/.."
days="${DAYS:-14}"
cap_minutes="${CAP_MINUTES:-5}"
cap_after="${CAP_AFTER:-3}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT

cmake --preset test >/dev/null
cmake --build build/test -j3 --target quarn_binding_tests quarn_core_tests >/dev/null

echo "== long game: $days days"
start=$(date +%s)
status=0
QUARN_SOAK_DAYS="$days" QUARN_SOAK_SEED="${SEED:-2024}" QUARN_SOAK_CHUNKS="${CHUNKS:-10}" \
  QUARN_SOAK_BANDS="${BANDS:-40}" QUARN_SOAK_REPORT=1 build/test/quarn_binding_tests --gtest_filter='LongGame.*' >"$log" 2>&1 ||
  status=$?
grep -E '^(day|end) ' "$log" | awk '{
  for (i = 1; i < NF; i += 2) v[$i] = $(i + 1)
  printf "%s %2s  ticks %6d (+%4d)  rss %6d KiB  peak %6d KiB  save %7d B  hash %s  loaded object agrees %s\n",
    $1, $2, v["ticks"], v["ticks"] - last, v["rss_kib"], v["peak_kib"], v["save_bytes"], v["hash"],
    v["loaded_object_agrees"]
  last = v["ticks"]
}'
grep -E '^  tables ' "$log" | awk '
  { n++; for (i = 2; i <= NF; i++) { split($i, kv, "="); if (n == 2) second[kv[1]] = kv[2]; if (n >= 2 && kv[2] > most[kv[1]]) most[kv[1]] = kv[2]; order[i] = kv[1]; last[kv[1]] = kv[2] } }
  END {
    if (n < 3) { print "fewer than three days: no growth after the second day to show"; exit }
    print "tables: at day 2 / largest after / at the end"
    for (i = 2; i in order; i++) { k = order[i]; printf "  %-24s %8d %8d %8d%s\n", k, second[k], most[k], last[k], (most[k] > second[k] ? "  (grew)" : "") }
  }'
# A game of N days reports N midnights and then its end (the last minute, past the last midnight): hash
# agreement is counted over the midnights, the end told apart.
grep -E '^(day|end) ' "$log" | awk '{ for (i = 1; i < NF; i += 2) v[$i] = $(i + 1)
    if ($1 == "day" && $2 == 2) rss2 = v["rss_kib"]
    if (v["rss_kib"] > most) most = v["rss_kib"]
    peak = v["peak_kib"]
    if ($1 == "day") { agree += v["loaded_object_agrees"]; days++ } else { ended = 1; end_agrees = v["loaded_object_agrees"] } }
  END {
    printf "memory: rss at day 2 %s, largest rss %d KiB, peak %d KiB\n", (rss2 == "" ? "(no day 2)" : rss2 " KiB"), most, peak
    printf "hash agreement on %d of %d days%s\n", agree, days, (ended ? (end_agrees ? ", and at the end" : ", not at the end") : "")
  }'
grep -E '^\[  (PASSED|FAILED) |Failure|Which is|^  [a-z_().]+$' "$log" | head -40
echo "long game: $(( $(date +%s) - start )) s, exit status $status"

echo "== band cap: $cap_minutes minutes before the save, $cap_after ticks after the load"
start=$(date +%s)
cap_status=0
QUARN_SAVE_CAP_MINUTES="$cap_minutes" QUARN_SAVE_CAP_AFTER="$cap_after" \
  build/test/quarn_core_tests --gtest_filter='OwnSave.games_at_the_band_cap*' >"$log" 2>&1 || cap_status=$?
grep -E '^\[ +(OK|FAILED) |Failure|Which is|trace' "$log" | head -20
echo "band cap: $(( $(date +%s) - start )) s, exit status $cap_status"
[ "$status" -eq 0 ] && [ "$cap_status" -eq 0 ]
