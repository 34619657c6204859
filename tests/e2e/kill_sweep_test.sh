#!/usr/bin/env bash
# The installed program stopped by SIGKILL, SIGTERM, SIGHUP and SIGINT at every one of its
# system calls and, with an external interpreter, at every system call of every interpreter
# process it starts (sweep_lib.sh says what must hold after each stop).
#
# strace sends its signal as the kernel does, so a SIGINT arriving while a command runs looks
# like Ctrl+C typed at the terminal: it stops the command (the rename, say), and the run goes
# on and says so (exit 5), skipping that number.
#
# BRIXSEL_SWEEP_SIGNALS limits the signals (default: KILL TERM HUP INT).
#
# The external run hits about 870 points for each of the four signals, some 4 minutes on two
# processors unloaded; the timeout leaves room for a loaded machine:
# e2e timeout: 1800
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sweep_lib.sh"
e2e_setup "$1"
sweep_skip_unless_swept_here "$1"
sweep_init

sweep_points "$SWEEP_WORK/count" >"$SWEEP_WORK/points"
echo "# $(wc -l <"$SWEEP_WORK/points") system calls in a run: $(cut -d' ' -f1 "$SWEEP_WORK/points" |
  uniq -c | awk '{ printf "%s%s by process %s", sep, $1, $2; sep = ", " }')"
[ -s "$SWEEP_WORK/points" ] || { echo "FAIL no system calls traced"; exit 1; }

broken=0
for signal in ${BRIXSEL_SWEEP_SIGNALS:-KILL TERM HUP INT}; do
  started=$SECONDS
  sweep_all_points "$SWEEP_WORK/points" "signal=$signal" "SIG$signal" || broken=1
  echo "# SIG$signal: $((SECONDS - started)) s"
done
exit "$broken"
