#!/usr/bin/env bash
# Builds and runs every test as CI does, with warnings as errors: the dev build with GCC, a
# Release build with clang, a build under AddressSanitizer and UndefinedBehaviorSanitizer, and
# the fuzzers for a bounded time.
#
# The terminal gets one line per phase with its time, a failing phase's output in full, and at
# the end one line per build: "<build>: N passed, N failed, N skipped". Everything, the passing
# phases' output included, goes to build-check/check.log. Builds go to build-check/<build>/.
#   CHECK_JOBS    parallel jobs for builds and tests (default: the number of processors)
#   FUZZ_SECONDS  seconds per fuzz target (default 10)
#
# A new phase is one more call at the bottom: `phase NAME COMMAND...` for a step that passes or
# fails, `test_build NAME DIRECTORY CMAKE_OPTIONS...` for a build whose tests are counted.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build-check"
log="$out/check.log"
jobs=${CHECK_JOBS:-$(nproc)}
mkdir -p "$out"
: >"$log"
echo "check: the whole log is in ${log#"$top"/}"

failed_phases=0
summaries=()
phase_output="$out/phase.log"

# Runs one phase: its output to the log, one line with its time on the terminal, and when it
# fails its output (build progress lines aside) in full.
phase() {
  local name=$1
  shift
  local started=$SECONDS status=0
  printf '\n===== %s: %s\n' "$name" "$*" >>"$log"
  "$@" >"$phase_output" 2>&1 || status=$?
  cat "$phase_output" >>"$log"
  local took=$((SECONDS - started))
  if [ "$status" -eq 0 ]; then
    printf '%-28s ok      %4d s\n' "$name" "$took"
    return 0
  fi
  printf '%-28s FAILED  %4d s\n' "$name" "$took"
  grep -vE '^\[ *[0-9]+%\] (Building|Linking|Built target)' "$phase_output" | sed 's/^/    /'
  failed_phases=$((failed_phases + 1))
  return 1
}

# The failed tests of a ctest log, each with the output ctest printed after it; only those named
# in $2 (blank-separated) when it is given.
failed_tests_of() {
  awk -v only="${2:-}" '
    BEGIN { n = split(only, list, " "); for (i = 1; i <= n; i++) wanted[list[i]] = 1 }
    /Test +#[0-9]+: .*\*\*\*/ && !/\*\*\*Skipped/ {
      name = $0
      sub(/.*Test +#[0-9]+: /, "", name)
      sub(/ .*/, "", name)
      show = (n == 0 || name in wanted)
    }
    /^ *Start +[0-9]+: |^ *[0-9]+\/[0-9]+ Test +#|% tests passed/ { if (!/\*\*\*/ || /Skipped/) show = 0 }
    show' "$1"
}

# Counts a ctest run from its JUnit report: "passed failed skipped". ctest marks a test skipped
# (exit code 77, a GoogleTest skip) with a <skipped> reason beginning with SKIP_; any other test
# that did not run, such as one whose program is missing, failed.
count_junit() {
  local report=$1 total passed skipped
  total=$(grep -o '<testcase ' "$report" 2>/dev/null | wc -l || true)
  passed=$(grep -o 'status="run"' "$report" 2>/dev/null | wc -l || true)
  skipped=$(grep -oE '<skipped message="SKIP_|status="disabled"' "$report" 2>/dev/null | wc -l ||
    true)
  echo "$passed $((total - passed - skipped)) $skipped"
}

# The names of the tests a JUnit report gives the status.
tests_with_status() {
  grep -o "<testcase name=\"[^\"]*\"[^>]* status=\"$2\"" "$1" 2>/dev/null |
    sed 's/^<testcase name="\([^"]*\)".*/\1/' || true
}

# Runs a build's tests: ctest's whole output to the log, and to the phase only the tests that
# failed, in full, and ctest's closing summary. The failed tests run once more on their own: one
# that passes then is flaky, counted as passed but named, with its first failure, in
# flaky.log, which the terminal shows. The count goes to counted.txt.
run_tests() {
  local dir=$1 status=0
  rm -f "$dir/junit.xml" "$dir/junit-again.xml" "$dir/flaky.log" "$dir/counted.txt"
  ctest --test-dir "$dir" --output-on-failure --output-junit "$dir/junit.xml" -j"$jobs" \
    >"$dir/ctest.log" 2>&1 || status=$?
  cat "$dir/ctest.log" >>"$log"
  local passed failed skipped
  read -r passed failed skipped <<<"$(count_junit "$dir/junit.xml")"
  if [ "$status" -eq 0 ]; then
    echo "$passed $failed $skipped" >"$dir/counted.txt"
    sed -n '/% tests passed/,$p' "$dir/ctest.log"
    return 0
  fi
  if [ "$failed" -eq 0 ]; then
    # ctest failed with no test counted as failed: it failed as a whole, and shows why.
    echo "$passed 1 $skipped" >"$dir/counted.txt"
    tail -n 20 "$dir/ctest.log"
    return "$status"
  fi
  local again=0
  ctest --test-dir "$dir" --rerun-failed --output-on-failure --output-junit "$dir/junit-again.xml" \
    >"$dir/ctest-again.log" 2>&1 || again=$?
  printf '\n===== the failed tests once more\n' >>"$log"
  cat "$dir/ctest-again.log" >>"$log"
  local passed_again failed_again skipped_again
  read -r passed_again failed_again skipped_again <<<"$(count_junit "$dir/junit-again.xml")"
  [ "$again" -eq 0 ] || [ "$failed_again" -ne 0 ] || failed_again=1
  echo "$((passed + passed_again)) $failed_again $((skipped + skipped_again))" >"$dir/counted.txt"
  local flaky
  flaky=$(tests_with_status "$dir/junit-again.xml" run)
  if [ -n "$flaky" ]; then
    {
      echo "flaky: failed, then passed when run again: $(tr '\n' ' ' <<<"$flaky")"
      failed_tests_of "$dir/ctest.log" "$(tr '\n' ' ' <<<"$flaky")"
    } >"$dir/flaky.log"
  fi
  if [ "$again" -eq 0 ]; then
    sed -n '/% tests passed/,$p' "$dir/ctest-again.log"
    return 0
  fi
  echo "--- the tests that failed, and failed again when run on their own:"
  failed_tests_of "$dir/ctest-again.log"
  sed -n '/% tests passed/,$p' "$dir/ctest-again.log"
  return "$again"
}

# Configures, builds and tests one build; its closing line is kept for the end.
test_build() {
  local name=$1 dir=$2
  shift 2
  rm -f "$dir/counted.txt" "$dir/flaky.log"
  if ! phase "$name: configure" cmake -S "$top" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" ||
    ! phase "$name: build" cmake --build "$dir" -j"$jobs"; then
    summaries+=("$name: 0 passed, 1 failed, 0 skipped")
    return 0
  fi
  phase "$name: tests" run_tests "$dir" || true
  if [ -s "$dir/flaky.log" ]; then
    sed 's/^/    /' "$dir/flaky.log" | tee -a "$log"
  fi
  local passed=0 failed=1 skipped=0
  [ -s "$dir/counted.txt" ] && read -r passed failed skipped <"$dir/counted.txt"
  summaries+=("$name: $passed passed, $failed failed, $skipped skipped")
}

fuzz_phase() {
  local status=0
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} FUZZ_BUILD_DIR="$out/fuzz" FUZZ_JOBS=$jobs \
    phase "fuzz" bash "$top/tools/fuzz.sh" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON || status=$?
  # fuzz.sh ends with its own count; a fuzz build that failed counts as one failure.
  local counted
  counted=$(grep -oE '[0-9]+ passed, [0-9]+ failed, [0-9]+ skipped$' "$phase_output" | tail -n 1 ||
    true)
  [ -n "$counted" ] || counted="0 passed, 1 failed, 0 skipped"
  summaries+=("fuzz: $counted")
  return "$status"
}

# Whatever apt does is shown as it happens; with everything installed this says nothing.
started=$SECONDS
bash "$top/tools/deps.sh" build test bench clang package 2>&1 | tee -a "$log" ||
  { echo "check: the packages needed are missing" >&2; exit 1; }
printf '%-28s ok      %4d s\n' "deps" $((SECONDS - started))

# The builds are the presets' (CMakePresets.json), on both compilers: a build type that fails
# on one of them, as optimiser-driven warnings do, shows here first.
CC=gcc CXX=g++ test_build "gcc" "$out/gcc" --preset dev
# The package preset links the system's libraries, as the Debian package must: its package
# test is the one that holds the package to lintian in full.
CC=clang CXX=clang++ test_build "clang" "$out/clang" --preset package -DBRIXSEL_TESTS=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 CC=gcc CXX=g++ \
  test_build "asan" "$out/asan" --preset asan
fuzz_phase || true

echo "check: $SECONDS s in all" | tee -a "$log"
printf '%s\n' "${summaries[@]}" | tee -a "$log"
[ "$failed_phases" -eq 0 ]
