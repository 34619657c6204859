#!/usr/bin/env bash
# The installed program's file calls failing one at a time: ENOSPC, EIO, EDQUOT and EACCES
# injected by strace at every call that opens, reads, writes, flushes, closes, renames,
# deletes, creates, looks at, lists or locks a file, of the program and, with an external
# interpreter, of every interpreter process it starts (sweep_lib.sh says what must hold after
# each).
#
# BRIXSEL_SWEEP_ERRORS limits the errors (default: ENOSPC EIO EDQUOT EACCES).
#
# The external run hits about 530 points for each of the four errors, some 3 minutes on two
# busy processors; the timeout leaves room for a more loaded machine:
# e2e timeout: 1200
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sweep_lib.sh"
e2e_setup "$1"
sweep_skip_unless_swept_here "$1"
sweep_init

file_calls='^(open|openat|openat2|creat|read|pread64|write|pwrite64|writev|fsync|fdatasync|'
file_calls+='close|rename|renameat|renameat2|unlink|unlinkat|ftruncate|fchmod|fchown|link|linkat|'
file_calls+='mkdir|mkdirat|stat|lstat|fstat|newfstatat|statx|access|faccessat|faccessat2|'
file_calls+='readlink|readlinkat|getdents64|lseek|flock|getcwd|chdir|fchdir)$'
sweep_points "$SWEEP_WORK/count" "$file_calls" >"$SWEEP_WORK/points"
echo "# $(wc -l <"$SWEEP_WORK/points") file calls in a run: $(cut -d' ' -f2 "$SWEEP_WORK/points" |
  sort | uniq -c | awk '{ printf "%s%s %s", sep, $1, $2; sep = ", " }')"
[ -s "$SWEEP_WORK/points" ] || { echo "FAIL no file calls traced"; exit 1; }
# The calls a run makes vary a little with timing (a directory read again when it changed just
# now), so the Nth call of a kind is not always the same one; every call of each kind failing
# at once ("1+") is a point that does not depend on it.
awk '{ print $1, $2 }' "$SWEEP_WORK/points" | sort -u | sort -s -n -k1,1 |
  awk '{ print $1, $2, "1+" }' >>"$SWEEP_WORK/points"

broken=0
for error in ${BRIXSEL_SWEEP_ERRORS:-ENOSPC EIO EDQUOT EACCES}; do
  started=$SECONDS
  sweep_all_points "$SWEEP_WORK/points" "error=$error" "$error" || broken=1
  echo "# $error: $((SECONDS - started)) s"
done
exit "$broken"
