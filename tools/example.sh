#!/usr/bin/env bash
# Builds the program and does one complete run on a fresh copy of the bundled example tree,
# then shows what the run changed.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/deps.sh" build
build="$top/build-example"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRIXSEL_TESTS=OFF -DBRIXSEL_BENCH=OFF \
  >/dev/null
cmake --build "$build" -j"$(nproc)" --target brixsel brixcmd >/dev/null

tree="$top/example-run"
rm -rf "$tree"
cp -r "$top/example" "$tree"
echo "Before the run:"
(cd "$tree" && ls -1 PKT | sed 's/^/  PKT\//')
status=0
(cd "$tree" && "$build/brixsel") || status=$?
echo
echo "After the run (exit code $status):"
(cd "$tree" && ls -1 PKT | sed 's/^/  PKT\//')
printf '  ftp.ext    holds: '; od -An -c "$tree/PKT/ftp.ext" | tr -s ' ' | sed 's/^ //'
if [ -f "$tree/PKT/ftpext.old" ]; then
  printf '  ftpext.old holds: '; od -An -c "$tree/PKT/ftpext.old" | tr -s ' ' | sed 's/^ //'
fi
exit "$status"
