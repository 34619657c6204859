#!/usr/bin/env bash
# Power cuts during a run, on a real ext4 file system: the run is frozen at a system call (every
# call of the program and, with an external interpreter, of every interpreter process it
# starts), the journal is committed by flushing an unrelated file, and the disk image as it
# then stands is copied and its journal replayed, which is what the disk holds after a cut at
# that moment, before the kernel wrote back the rest. The copy is mounted and the invariants
# checked on it, with a second run (sweep_lib.sh says what must hold).
#
# Needs root, a loop device, mkfs.ext4, e2fsck and strace; says so and is skipped when one is
# missing.
#
# The external run cuts at about 870 points, some 3 minutes on two processors unloaded; the
# timeout leaves room for a loaded machine:
# e2e timeout: 1200
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sweep_lib.sh"
e2e_setup "$1"
sweep_init

# What makes the cuts safe, seen from outside: a run's flushes and renames in their order. The
# packet's rename, the backup and its directory entry before the counter is replaced, the
# counter's new file before its rename, the directory after it; the script that the run
# writes and deletes again is never flushed. Every rename call is traced: arm64 has no rename,
# only renameat and renameat2.
echo "# the flushes of a normal run, in order"
if command -v strace >/dev/null; then
  order="$E2E_TMP/order"
  e2e_tree "$order" "C:" "\\PKT" "ABC"
  # The sanitizer's leak check cannot work under ptrace.
  (cd "$order" && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -o "$E2E_TMP/flushes" \
    -e signal=none -e trace=fsync,fdatasync,rename,renameat,renameat2 "$BRIXSEL" \
    </dev/null >/dev/null 2>&1) && code=0 || code=$?
  e2e_check "the traced run ended normally" 0 "$code"
  flushes=$(sed -E -e 's/^[0-9]+ +//' \
    -e 's/^(fsync|fdatasync)\([0-9]+<([^>]*\/)?([^>/]*)>\).*/\1 \3/' \
    -e 's/^rename[a-z0-9]*\([^"]*"([^"]*\/)?([^"/]*)"[^"]*"([^"]*\/)?([^"/]*)".*/rename \2 \4/' \
    -e 's/\.ftp\.ext\.[A-Za-z0-9]{6}/.ftp.ext.new/g' "$E2E_TMP/flushes" | tr '\n' ';')
  expected="rename uABC uABC.041;fsync ftpext.old;fsync PKT;fsync .ftp.ext.new;"
  expected+="rename .ftp.ext.new ftp.ext;fsync PKT;"
  e2e_check \
    "the packet's rename, backup, its directory, the new counter, its rename, the directory" \
    "$expected" "$flushes"
fi

skip() {
  echo "skip: $1"
  [ "$E2E_FAILURES" -eq 0 ] || e2e_finish
  exit 77
}
[ "$(id -u)" = 0 ] || skip "needs root to mount a loop device"
for tool in mkfs.ext4 e2fsck strace losetup; do
  command -v "$tool" >/dev/null || skip "needs $tool"
done

# Worker w's disk: its image mounted at disk$w, and its cut copy, mounted at cut$w to check.
cleanup() {
  local mnt
  for mnt in "$SWEEP_WORK"/disk* "$SWEEP_WORK"/cut*; do umount "$mnt" 2>/dev/null || true; done
  e2e_cleanup
}
trap cleanup EXIT
make_disk() {
  local w=$1
  mkdir -p "$SWEEP_WORK/disk$w" "$SWEEP_WORK/cut$w"
  truncate -s 16M "$SWEEP_WORK/disk$w.img"
  mkfs.ext4 -q -F "$SWEEP_WORK/disk$w.img" >/dev/null 2>&1 &&
    mount -o loop "$SWEEP_WORK/disk$w.img" "$SWEEP_WORK/disk$w" 2>/dev/null
}
make_disk 0 || skip "no loop device to mount an ext4 image on"

# The journal of disk $1 committed by flushing an unrelated file, then the image copied as it
# stands, its journal replayed and the copy mounted. Each cut's copy is a file of its own: a
# program of the second run (the watcher) may keep the last one busy for a moment.
cut_power() {
  local w=$1 disk="$SWEEP_WORK/disk$1" copy="$SWEEP_WORK/cut$1.$RANDOM.img"
  dd if=/dev/zero of="$disk/commit" bs=1 count=1 conv=fsync status=none
  cp --sparse=always "$disk.img" "$copy"
  e2fsck -fy "$copy" >/dev/null 2>&1 || true
  mount -o loop "$copy" "$SWEEP_WORK/cut$w" || echo "FAIL the cut's copy would not mount"
  rm -f "$copy"
}

uncut() { umount "$SWEEP_WORK/cut$1" 2>/dev/null || umount -l "$SWEEP_WORK/cut$1" || true; }

# Starts the hit run in the tree at $1 frozen by SIGSTOP at the point "K NAME N"; sets `state`
# to "frozen" once it stands still there, "ended" when it ended first.
freeze_at() {
  local root=$1
  sweep_hit_command "$root" "$2" "$3" "$4" signal=SIGSTOP
  rm -f "$SWEEP_HIT_TRACE"
  (cd "$root/t" && exec setsid "${SWEEP_HIT[@]}" </dev/null >/dev/null 2>&1) &
  session=$!
  local waited=0
  while kill -0 "$session" 2>/dev/null; do
    if grep -q 'stopped (SIGSTOP)\|--- stopped by SIGSTOP' "$SWEEP_HIT_TRACE" 2>/dev/null; then
      state=frozen
      return
    fi
    sleep 0.01
    waited=$((waited + 1))
    [ "$waited" -lt 3000 ] || break
  done
  state=ended
}

# Ends every process of the frozen run's session, by their ids.
end_frozen_run() {
  local pids
  pids=$(ps -o pid= -s "$session" 2>/dev/null)
  # shellcheck disable=SC2086
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
  wait "$session" 2>/dev/null || true
  local waited=0
  while sweep_session_runs "$session" && [ "$waited" -lt 100 ]; do
    sleep 0.02
    waited=$((waited + 1))
  done
}

cut_worker() {
  local points=$1 w=$2 index=0 k name n root="$SWEEP_WORK/disk$2/r"
  while read -r k name n; do
    index=$((index + 1))
    [ $(((index - 1) % SWEEP_JOBS)) -eq "$w" ] || continue
    # Each cut in a process of its own, so that a cut the sweep cannot make is named.
    (
      sweep_tree "$root"
      sync -f "$root"
      freeze_at "$root" "$k" "$name" "$n"
      cut_power "$w"
      end_frozen_run
      sweep_verify "$SWEEP_WORK/cut$w/r" "$state"
      uncut "$w"
      printf '%s\t%s\t%s\n' "$index: process $k, $name #$n" "$SWEEP_OUTCOME" "$SWEEP_BROKEN"
    ) </dev/null || {
      uncut "$w"
      printf '%s\t%s\t%s\n' "$index: process $k, $name #$n" "no cut" " the-sweep-could-not-cut-here"
    }
  done <"$points"
}

not_here=$(sweep_not_here "$1")
if [ -n "$not_here" ]; then
  echo "# no sweep of cuts here: $not_here"
else
  sweep_points "$SWEEP_WORK/disk0/r" >"$SWEEP_WORK/points"
  total=$(wc -l <"$SWEEP_WORK/points")
  echo "# a cut at every one of the $total system calls of a run"
  for ((w = 1; w < SWEEP_JOBS; w++)); do make_disk "$w" || SWEEP_JOBS=$w; done
  started=$SECONDS
  workers=()
  for ((w = 0; w < SWEEP_JOBS; w++)); do
    cut_worker "$SWEEP_WORK/points" "$w" >"$SWEEP_WORK/results.$w" &
    workers+=($!)
  done
  sweep_wait "${workers[@]}"
  cat "$SWEEP_WORK"/results.* >"$SWEEP_WORK/results"
  sweep_summary "$SWEEP_WORK/results" "$total" "cut" || E2E_FAILURES=$((E2E_FAILURES + 1))
  echo "# the cuts: $((SECONDS - started)) s"
fi

echo "# a cut right after a run that ended normally"
root="$SWEEP_WORK/disk0/r"
sweep_tree "$root"
sync -f "$root"
code=0
sweep_in_session "$root" "$BRIXSEL" || code=$?
cut_power 0
e2e_check "the run ended normally" 0 "$code"
e2e_check "the new counter is on disk" 042 "$(sweep_counter "$SWEEP_WORK/cut0/r/t/PKT")"
sweep_holds "$SWEEP_WORK/cut0/r/t/PKT/ftpext.old" $'041\r\n' && backup=yes || backup=no
e2e_check "the backup is on disk" yes "$backup"
e2e_check "the numbered packet is on disk" 1 \
  "$(sweep_copies "$SWEEP_WORK/cut0/r/t/PKT" "$sweep_packet")"
sweep_holds "$SWEEP_WORK/cut0/r/t/PKT/uABC.041" "$sweep_packet" && numbered=yes || numbered=no
e2e_check "under its number" yes "$numbered"
uncut 0
e2e_finish
