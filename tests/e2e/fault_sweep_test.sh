#!/usr/bin/env bash
# The installed program's file calls failing one at a time: ENOSPC, EIO, EDQUOT and EACCES
# injected by strace at every call that opens, reads, writes, flushes, closes, renames,
# deletes or creates a file, of the program and, with an external interpreter, of every
# interpreter process it starts (sweep_lib.sh says what must hold after each).
#
# BRIXSEL_SWEEP_ERRORS limits the errors (default: ENOSPC EIO EDQUOT EACCES).
#
# The external run hits about 180 points for each of the four errors, under a minute on two
# processors unloaded; the timeout leaves room for a loaded machine:
# e2e timeout: 1200
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sweep_lib.sh"
e2e_setup "$1"
sweep_skip_unless_swept_here "$1"
sweep_init

file_calls='^(open|openat|creat|read|pread64|write|pwrite64|writev|fsync|fdatasync|close|'
file_calls+='rename|renameat|renameat2|unlink|unlinkat|ftruncate|fchmod|link|linkat|mkdir|mkdirat)$'
sweep_points "$SWEEP_WORK/count" "$file_calls" >"$SWEEP_WORK/points"
echo "# $(wc -l <"$SWEEP_WORK/points") file calls in a run: $(cut -d' ' -f2 "$SWEEP_WORK/points" |
  sort | uniq -c | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')"
[ -s "$SWEEP_WORK/points" ] || { echo "FAIL no file calls traced"; exit 1; }

broken=0
for error in ${BRIXSEL_SWEEP_ERRORS:-ENOSPC EIO EDQUOT EACCES}; do
  started=$SECONDS
  sweep_all_points "$SWEEP_WORK/points" "error=$error" "$error" || broken=1
  echo "# $error: $((SECONDS - started)) s"
done
exit "$broken"
