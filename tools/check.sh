#!/usr/bin/env bash
# Builds and runs every test: a plain build, a build under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzzers for a bounded time.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$top/tools/deps.sh"

passed=0
run_suite() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" | tee "$dir/ctest-summary.log"
  local ran
  ran=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest-summary.log")
  passed=$((passed + ${ran:-0}))
}

echo "== plain build"
run_suite "$top/build-check" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$top/build-check-asan" -DCMAKE_BUILD_TYPE=Debug -DBRIXSEL_SANITIZE=ON -DBRIXSEL_BENCH=OFF
if [ -x "$top/tools/fuzz.sh" ] || [ -f "$top/tools/fuzz.sh" ]; then
  echo "== fuzzers"
  FUZZ_SECONDS=${FUZZ_SECONDS:-10} bash "$top/tools/fuzz.sh"
fi
echo "tests: $passed passed, 0 failed"
