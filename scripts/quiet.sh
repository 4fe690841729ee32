# Sourced by test.sh and sanitize.sh: runs a build or a test run with its full output in a log file
# and shows only what a person reads: the build's progress in tenths, the test summary, and on a
# failure what failed and where the whole log is. Each function answers the command's exit status.

# quiet_build LOG COMMAND...: ninja's "[n/N]" lines at every tenth and the last; on failure the
# compiler's errors.
quiet_build() {
  local log="$1"
  shift
  local status=0 start
  start=$(wc -l <"$log")
  "$@" >>"$log" 2>&1 || status=$?
  awk -v start="$start" 'NR > start && match($0, /^\[[0-9]+\/[0-9]+\]/) {
         split(substr($0, 2, RLENGTH - 2), nm, "/")
         n = nm[1] + 0; total = nm[2] + 0; step = int(total / 10); if (step < 1) step = 1
         if (n > 0 && (n % step == 0 || n == total)) printf "  built %d of %d\n", n, total
       }
       NR > start && /^ninja: no work to do/ { print "  up to date" }' "$log"
  if [ "$status" -ne 0 ]; then
    echo "build failed (exit status $status); its errors:"
    tail -n +"$((start + 1))" "$log" | grep -E 'error|FAILED:|undefined reference|CMake Error' | head -40 || true
    echo "the whole log: $log"
  fi
  return "$status"
}

# quiet_ctest LOG COMMAND...: ctest's summary (the share passed, the time, the failed tests by name);
# on failure also the first failure messages of the failed tests.
quiet_ctest() {
  local log="$1"
  shift
  local status=0 start
  start=$(wc -l <"$log")
  "$@" >>"$log" 2>&1 || status=$?
  awk -v start="$start" 'NR > start && /tests passed|No tests were found/ { show = 1 }
       show && !/^Errors while running CTest/ && NF' "$log"
  if [ "$status" -ne 0 ]; then
    tail -n +"$((start + 1))" "$log" | grep -E -A6 ': Failure$|ERROR: AddressSanitizer|runtime error:' | head -80 || true
    echo "tests failed (exit status $status); the whole log: $log"
  fi
  return "$status"
}

# quiet_test_preset PRESET WHAT: configures, builds and runs the tests of a preset, the full output in
# build/PRESET/test.log.
quiet_test_preset() {
  local preset="$1" what="$2"
  local log="build/$preset/test.log"
  mkdir -p "build/$preset"
  : >"$log"
  echo "configuring and building $what (log: $log)"
  quiet_build "$log" cmake --preset "$preset"
  quiet_build "$log" cmake --build --preset "$preset"
  echo "running $what"
  quiet_ctest "$log" ctest --preset "$preset"
}
