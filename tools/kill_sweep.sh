#!/usr/bin/env bash
# Stops a normal run of the installed program at every one of its system calls, by a signal
# that strace delivers as the call is made, and checks what the stop left behind:
#
#   - the packet is in exactly one of uABC and uABC.041, with its bytes;
#   - the earlier numbered packet uABC.040 is unchanged;
#   - the counter is recoverable: ftp.ext holds 041 or 042, or ftpext.old holds 041;
#   - a stop that could be caught (all but SIGKILL) never leaves the number used but not
#     advanced: the packet renamed while ftp.ext does not hold 042, or ftp.ext emptied;
#   - the stopped run exits 0 only when it did its whole work;
#   - the next run (with a new packet uABC when the stopped run had renamed the old one)
#     either gives its packet the number in ftp.ext and advances it, or does not exit 0.
#
# strace sends its signal as the kernel does, so a SIGINT arriving while a command runs looks
# like Ctrl+C typed at the terminal: it stops the command (the rename, say), and the run goes
# on and says so (exit 5), skipping that number.
#
# Usage: kill_sweep.sh BINDIR [SIGNAL ...]   (signals by name, default KILL TERM)
# Environment: SWEEP_STEP=n tries every n-th point only (default 1: every point);
# SWEEP_FIRST and SWEEP_LAST limit the sweep to those points (counted from 1).
# Prints one summary line per signal and exits 1 when an invariant broke.
set -uo pipefail

bindir=$(cd "$1" && pwd)
shift
signals=("$@")
[ ${#signals[@]} -eq 0 ] && signals=(KILL TERM)
step=${SWEEP_STEP:-1}
first=${SWEEP_FIRST:-1}
last=${SWEEP_LAST:-1000000}
program="$bindir/brixsel"
work=$(mktemp -d "${TMPDIR:-/tmp}/brixsel-sweep-XXXXXX")
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

packet=$'packet of the stopped run\r\n'
earlier=$'an earlier packet\r\n'
newer=$'packet of the next run\r\n'

fresh_tree() {
  rm -rf "$work/t"
  mkdir -p "$work/t/PKT"
  printf 'C:\r\n\\PKT\r\nABC\r\n' >"$work/t/brixsel.cfg"
  printf '%s' "$packet" >"$work/t/PKT/uABC"
  printf '%s' "$earlier" >"$work/t/PKT/uABC.040"
  printf '041\r\n' >"$work/t/PKT/ftp.ext"
}

# Whether the file holds exactly these bytes.
holds() { [ -f "$1" ] && cmp -s "$1" <(printf '%s' "$2"); }

# Runs the program in a session of its own and waits until every process of it has ended, so
# that an interpreter the stop left running has finished before anything is looked at. The
# program's watcher (brixsel-watch) is not waited for: it only ends a command left behind,
# which is waited for itself, and leaves on its own a moment later.
run_in_session() {
  local out=$1
  shift
  (cd "$work/t" && exec setsid "$@" </dev/null >"$out" 2>&1) &
  local leader=$! status=0
  { wait "$leader"; } 2>/dev/null || status=$?
  local waited=0
  while ps -o comm= -s "$leader" 2>/dev/null | grep -qv '^brixsel-watch$' && [ "$waited" -lt 100 ]; do
    sleep 0.05
    waited=$((waited + 1))
  done
  return "$status"
}

# The system calls of a normal run, one name a line, in order.
fresh_tree
run_in_session "$work/out" strace -qq -o "$work/trace" "$program" || true
mapfile -t calls < <(grep -v '^---' "$work/trace" | grep -v '^+++' | sed 's/(.*//')
[ "${#calls[@]}" -gt 0 ] || { echo "kill sweep: no system calls traced"; exit 1; }

broken=0
for signal in "${signals[@]}"; do
  points=0 lost=0 inconsistent=0 skipped=0 silent=0 refused=0
  declare -A seen=()
  details=""
  for ((index = 0; index < ${#calls[@]}; index++)); do
    name=${calls[$index]}
    seen[$name]=$((${seen[$name]:-0} + 1))
    ((index % step == 0 && index + 1 >= first && index + 1 <= last)) || continue
    points=$((points + 1))
    fresh_tree
    stopped_status=0
    run_in_session "$work/out" strace -qq -o /dev/null \
      -e inject="$name:when=${seen[$name]}:signal=$signal" "$program" || stopped_status=$?
    pkt="$work/t/PKT"

    # Where the packet is, and what else changed.
    holders=0 renamed=0
    holds "$pkt/uABC" "$packet" && holders=$((holders + 1))
    holds "$pkt/uABC.041" "$packet" && { holders=$((holders + 1)) renamed=1; }
    counter=other
    holds "$pkt/ftp.ext" $'041\r\n' && counter=041
    holds "$pkt/ftp.ext" $'042\r\n' && counter=042
    bad=""
    [ "$holders" -eq 1 ] || bad+=" packet-in-$holders-places"
    holds "$pkt/uABC.040" "$earlier" || bad+=" earlier-packet-changed"
    if [ "$counter" == other ] && ! holds "$pkt/ftpext.old" $'041\r\n'; then
      bad+=" counter-lost"
    fi
    # The number used but the counter not past it, or the counter emptied: what a stop must not
    # leave unless it was SIGKILL. A counter past a packet that kept its name skips a number,
    # which a run that says so (a nonzero exit) may leave.
    if { [ "$renamed" -eq 1 ] && [ "$counter" != 042 ]; } || [ "$counter" == other ]; then
      inconsistent=$((inconsistent + 1))
      [ "$signal" != KILL ] && bad+=" number-used-not-advanced"
    fi
    if [ "$renamed" -eq 0 ] && [ "$counter" == 042 ]; then
      skipped=$((skipped + 1))
    fi
    if [ "$stopped_status" -eq 0 ] && { [ "$renamed" -eq 0 ] || [ "$counter" != 042 ]; }; then
      bad+=" stopped-run-exited-0-with-its-work-undone"
    fi

    # The next run: the packet it finds should get the counter's number, and the counter advance.
    if [ "$renamed" -eq 1 ]; then
      printf '%s' "$newer" >"$pkt/uABC"
      expect_bytes=$newer
    else
      expect_bytes=$packet
    fi
    run_in_session "$work/next" "$program"
    next_status=$?
    if [ "$next_status" -eq 0 ]; then
      case "$counter" in
        041) expected=041 after=042 ;;
        042) expected=042 after=043 ;;
        *) expected=none after=none ;;
      esac
      if ! holds "$pkt/uABC.$expected" "$expect_bytes" ||
        ! holds "$pkt/ftp.ext" "$after"$'\r\n'; then
        silent=$((silent + 1))
        bad+=" next-run-misnumbered-and-exited-0"
      fi
    else
      refused=$((refused + 1))
    fi
    [ -n "$bad" ] && lost=$((lost + 1))
    if [ -n "$bad" ]; then
      details+="  point $((index + 1)) ($name #${seen[$name]}):$bad"$'\n'
    fi
  done
  unset seen
  echo "SIG$signal: $points points of ${#calls[@]}, $lost with an invariant broken," \
    "$inconsistent inconsistent (number used but not advanced, or counter emptied)," \
    "$skipped numbers skipped, $silent next runs misnumbered with exit 0," \
    "$refused next runs not exiting 0"
  if [ -n "$details" ]; then
    printf '%s' "$details" | head -40
    broken=1
  fi
done
exit "$broken"
