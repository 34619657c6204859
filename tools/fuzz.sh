#!/usr/bin/env bash
# Builds every libFuzzer target (tests/fuzz/*_fuzz.cpp) with clang and runs each for a bounded
# time on its seed corpus. Exits non-zero when a target finds a crash; the input that caused
# it is left in the build directory's artifacts folder. Ends with a line that counts the
# targets: "fuzz: N passed, N failed, 0 skipped".
#   bash tools/fuzz.sh [CMake options for the build...]
#   FUZZ_SECONDS   seconds per target (default 20)
#   FUZZ_BUILD_DIR build directory (default build-fuzz in the source tree, as the fuzz preset)
#   FUZZ_JOBS      parallel build jobs (default: the number of processors)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${FUZZ_SECONDS:-20}
bash "$top/tools/deps.sh" build clang

cmake --preset fuzz -S "$top" -B "$dir" "$@" >/dev/null
cmake --build "$dir" --target brixsel_fuzz -j"${FUZZ_JOBS:-$(nproc)}"

failed=()
passed=0
for source in "$top"/tests/fuzz/*_fuzz.cpp; do
  [ -e "$source" ] || continue
  name=$(basename "$source" .cpp)
  seeds="$top/tests/fuzz/corpus/$name"
  # New inputs go to a working corpus in the build directory, not to the committed seeds.
  work="$dir/corpus/$name"
  artifacts="$dir/artifacts/$name"
  mkdir -p "$seeds" "$work" "$artifacts"
  echo "== $name: ${seconds}s"
  if ! "$dir/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" \
      >"$dir/$name.log" 2>&1; then
    tail -n 40 "$dir/$name.log"
    echo "== $name FAILED: inputs in $artifacts" >&2
    failed+=("$name")
    continue
  fi
  grep -E '^stat::(number_of_executed_units|new_units_added|peak_rss_mb)' "$dir/$name.log" || true
  passed=$((passed + 1))
done

echo "fuzz: $passed passed, ${#failed[@]} failed, 0 skipped"
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
