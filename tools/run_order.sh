#!/usr/bin/env bash
# Records the functions a run of the program calls, in the order of their first call, into
# app/run_order.txt, and the program's small data after them: the link lays them out in that
# order (CMakeLists.txt), so that a run faults in a few stretches of the program's text instead
# of nearly all of it. Run it again when the run's code has changed much; a stale list costs
# page faults, never correctness.
#   bash tools/run_order.sh BUILD
# BUILD: a Release build of brixsel, statically linked, configured with -DBRIXSEL_RUN_ORDER=OFF
# (recorded from a program laid out by an earlier list, gdb was seen to miss a quarter of the
# functions, the destructors among them). RUN_ORDER_LOG=FILE keeps what the runs printed.
# It runs the README's first example twice (the first run, then one with ftpext.old present)
# under gdb, with a one-shot breakpoint on every function of the program: a few seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/run_order.sh BUILD}" && pwd)
program="$build/brixsel"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/run-order.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

nm "$program" | awk '$2 ~ /^[tTW]$/ { print $3 }' | sort -u >"$scratch/functions"
cat >"$scratch/record.py" <<'PY'
import gdb
names = [line.strip() for line in open(SCRATCH + "/functions")]
called = []
class FirstCall(gdb.Breakpoint):
    def stop(self):
        called.append(self.function_name)
        self.enabled = False
        return False
# The run as it is started outside: gdb adds LINES and COLUMNS, and a shell.
for setting in ('unset environment LINES', 'unset environment COLUMNS',
                'set startup-with-shell off'):
    gdb.execute(setting)
gdb.execute('starti', to_string=True)
for name in names:
    try:
        FirstCall("*&'" + name + "'", internal=True).function_name = name
    except gdb.error:
        pass
gdb.execute('handle all nostop noprint pass', to_string=True)
while gdb.selected_inferior().pid != 0:
    gdb.execute('continue', to_string=True)
with open(SCRATCH + '/called', 'a') as out:
    out.write('_start\n' + ''.join(name + '\n' for name in called))
PY
sed -i "1a SCRATCH = '$scratch'" "$scratch/record.py"

tree="$scratch/tree"
mkdir -p "$tree/PKT"
printf 'C:\r\n\\PKT\r\nABC\r\n' >"$tree/brixsel.cfg"
printf '041\r\n' >"$tree/PKT/ftp.ext"
for round in first second; do
  echo "The $round run:" >>"${RUN_ORDER_LOG:-/dev/null}"
  printf 'x\n' >"$tree/PKT/uABC"
  (cd "$tree" && env -i PATH=/usr/bin:/bin HOME=/root LANG=C \
    gdb -q -batch -x "$scratch/record.py" --args "$program" >>"${RUN_ORDER_LOG:-/dev/null}" 2>&1)
done

# The string functions are chosen by the processor at start: the recorded ones are this
# machine's; their AVX2 kin serve the machines without AVX-512.
families=$(grep -oE '^__(mem|str|wmem|wcs)[a-z]*_(evex|avx512)' "$scratch/called" |
  sed -E 's/_(evex|avx512)$//' | sort -u | paste -sd'|')
{
  echo "# The functions of a run in the order of their first call, then the small data: written by"
  echo "# tools/run_order.sh."
  awk '!seen[$0]++' "$scratch/called"
  [ -z "$families" ] || grep -E "^(${families})_avx2" "$scratch/functions" || true
  # Then the program's data, as it lies, but for the large buffers (the signal stack, the
  # shared read chunk, ...), which go last: a run writes a few bytes all over its small data,
  # and so it lies on fewer pages.
  nm -S -n "$program" |
    awk '$3 ~ /^[bBdD]$/ && length($2) == 16 && $2 < "0000000000004000" { print $4 }'
} >"$top/app/run_order.txt"
echo "app/run_order.txt: $(grep -vc '^#' "$top/app/run_order.txt") functions and data"
