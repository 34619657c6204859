#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them all: first the benchmarks of single services,
# then whole runs of the program, which end with a table of medians and ratios, then runs on a
# real terminal (tmux) with its cursor queries counted and its answers delayed, and last the one
# table of whole runs side by side (bench/whole_table.py: brixsel, the limit program, a bare
# start and the shell script on tmpfs and on this file system among up to 1,000,000 other
# files; system calls by kind; terminal bytes per TERM; brixcmd by environment size).
#   bash tools/bench.sh [--quick] [build directory]   (default: build-bench in the source tree)
# --quick runs the one table alone, up to 100,000 other files, in a few minutes.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
quick=
if [ "${1:-}" = --quick ]; then
  quick=--quick
  shift
fi
dir=${1:-$top/build-bench}
bash "$top/tools/deps.sh" build bench

cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBRIXSEL_TESTS=OFF -DBRIXSEL_BENCH=ON \
  >/dev/null
cmake --build "$dir" -j"$(nproc)"

if [ -n "$quick" ]; then
  echo "== whole_table (quick)"
  exec python3 "$top/bench/whole_table.py" "$dir" --quick
fi

for bench in "$dir"/bench/*_bench; do
  [ "$(basename "$bench")" = whole_run_bench ] && continue
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.2
done

echo "== whole_run_bench"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), Linux $(uname -r)"
"$dir/bench/whole_run_bench"

echo "== terminal_bench"
bash "$top/bench/terminal_bench.sh" "$dir"

echo "== whole_table"
python3 "$top/bench/whole_table.py" "$dir"
