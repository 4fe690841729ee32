# Sourced by test.sh, sanitize.sh, demo.sh and kit_build.sh: runs a build or a test run with its full
# output in a log file and shows only what a person reads: the build's progress in tenths as it goes,
# the test summary, and on a failure what failed and where the whole log is. Each function answers
# the command's exit status.

# quiet_build LOG COMMAND...: ninja's "[n/N]" lines at every tenth and the last, each shown as the
# build reaches it; on failure the compiler's errors.
quiet_build() {
  local log="$1"
  shift
  # The pipeline's own status must not end the caller's script before the errors are shown.
  local -
  set +e +o pipefail
  local status start
  start=$(wc -l <"$log")
  "$@" 2>&1 | tee -a "$log" | quiet_progress
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "build failed (exit status $status); its errors:"
    tail -n +"$((start + 1))" "$log" | grep -E 'error|FAILED:|undefined reference|CMake Error' | head -40
    echo "the whole log: $log"
  fi
  return "$status"
}

# quiet_progress: reads a build's output line by line as it comes (an awk here could hold its output
# back in a buffer until the build ends) and prints the tenths of ninja's progress.
quiet_progress() {
  local line n total step
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      n=$((10#${BASH_REMATCH[1]}))
      total=$((10#${BASH_REMATCH[2]}))
      step=$((total / 10))
      if [ "$step" -lt 1 ]; then step=1; fi
      if [ "$n" -gt 0 ] && { [ $((n % step)) -eq 0 ] || [ "$n" -eq "$total" ]; }; then
        echo "  built $n of $total"
      fi
    elif [[ $line == "ninja: no work to do"* ]]; then
      echo "  up to date"
    fi
  done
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
