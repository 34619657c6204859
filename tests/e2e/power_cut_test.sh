#!/usr/bin/env bash
# Power cuts during a run, on a real ext4 file system: the run is frozen at a system call (each
# call that can change a file, at every count), the journal is committed by flushing an
# unrelated file, and the disk image as it then stands is copied, its journal replayed and its
# files read back, which is what the disk holds after a cut at that moment, before the kernel
# wrote back the rest. At every cut ftp.ext or ftpext.old must hold a valid counter; after a
# run that ended normally both must, with the new counter and the old one.
#
# Needs root, a loop device, mkfs.ext4, e2fsck, debugfs and strace; says so and passes when
# one is missing.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

skip() {
  echo "SKIP: $1"
  e2e_finish
  exit 0
}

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

[ "$(id -u)" = 0 ] || skip "needs root to mount a loop device"
for tool in mkfs.ext4 e2fsck debugfs strace losetup; do
  command -v "$tool" >/dev/null || skip "needs $tool"
done

image="$E2E_TMP/disk.img"
mnt="$E2E_TMP/mnt"
snapshot="$E2E_TMP/cut.img"
mkdir -p "$mnt"
truncate -s 64M "$image"
mkfs.ext4 -q -F "$image" >/dev/null 2>&1 || skip "mkfs.ext4 failed"
mount -o loop "$image" "$mnt" 2>/dev/null || skip "no loop device to mount an ext4 image on"
trap 'umount "$mnt" 2>/dev/null || true; e2e_cleanup' EXIT

tree="$mnt/t"
fresh_tree() {
  rm -rf "$tree"
  e2e_tree "$tree" "C:" "\\PKT" "ABC"
  sync -f "$mnt"
}

# The journal committed by flushing an unrelated file, then the image copied as it stands.
cut_power() {
  dd if=/dev/zero of="$mnt/commit" bs=1 count=1 conv=fsync status=none
  cp --sparse=always "$image" "$snapshot"
  e2fsck -fy "$snapshot" >/dev/null 2>&1 || true
}

# What the cut disk holds in a file, as od shows it; "missing" when it has no such file.
on_disk() {
  debugfs -R "stat /t/PKT/$1" "$snapshot" 2>/dev/null | grep -q '^Inode:' || {
    echo missing
    return
  }
  debugfs -R "cat /t/PKT/$1" "$snapshot" 2>/dev/null | od -An -c | tr -s ' '
}

valid_counter() {
  case "$1" in
    " 0 4 1 \r \n" | " 0 4 2 \r \n") return 0 ;;
  esac
  return 1
}

# Runs the program under strace, stopped by SIGSTOP at the `count`th call of `call`; sets
# `state` to "stopped" once it stands still there, "ended" when the run ended before.
run_until() {
  local call=$1 count=$2
  rm -f "$E2E_TMP/trace"
  (cd "$tree" && exec setsid strace -f -qq -o "$E2E_TMP/trace" -e trace="$call" \
    -e inject="$call:signal=SIGSTOP:when=$count" "$BRIXSEL" </dev/null >/dev/null 2>&1) &
  tracer=$!
  local waited=0
  while kill -0 "$tracer" 2>/dev/null; do
    if grep -q 'stopped (SIGSTOP)\|--- stopped by SIGSTOP' "$E2E_TMP/trace" 2>/dev/null; then
      state=stopped
      return
    fi
    sleep 0.02
    waited=$((waited + 1))
    [ "$waited" -lt 1500 ] || break
  done
  wait "$tracer" 2>/dev/null || true
  state=ended
}

end_frozen_run() {
  kill -KILL -- "-$tracer" 2>/dev/null || kill -KILL "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  # The tracee may outlive its tracer for a moment.
  pkill -KILL -s "$tracer" 2>/dev/null || true
  sleep 0.05
}

cuts=0
lost=0
# Under the sanitizers every frozen run is many times slower and the sweep outlasts its
# timeout; the plain builds sweep whole, and the order of the flushes is checked above.
calls="openat openat2 write close rename renameat renameat2 unlink unlinkat fsync ftruncate"
if grep -q '^BRIXSEL_SANITIZE:BOOL=ON' "$1/CMakeCache.txt" 2>/dev/null; then
  echo "# the sweep of cuts runs in the builds without sanitizers"
  calls=
fi
echo "# a cut at every call that can change a file"
for call in $calls; do
  count=1
  while :; do
    fresh_tree
    run_until "$call" "$count"
    if [ "$state" = ended ]; then
      break
    fi
    cut_power
    end_frozen_run
    cuts=$((cuts + 1))
    counter=$(on_disk ftp.ext)
    backup=$(on_disk ftpext.old)
    if ! valid_counter "$counter" && ! valid_counter "$backup"; then
      lost=$((lost + 1))
      echo "FAIL cut at $call #$count: ftp.ext [$counter], ftpext.old [$backup]"
    fi
    count=$((count + 1))
  done
done
echo "# $cuts cuts, $lost without a valid counter on disk"
e2e_check "every cut leaves a valid counter on disk" 0 "$lost"
[ "$cuts" -gt 20 ] || [ -z "$calls" ] && enough=yes || enough=no
e2e_check "the sweep cut the run at many points" yes "$enough"

echo "# a cut right after a run that ended normally"
fresh_tree
(cd "$tree" && "$BRIXSEL" </dev/null >/dev/null 2>&1) && code=0 || code=$?
cut_power
e2e_check "the run ended normally" 0 "$code"
e2e_check "the new counter is on disk" " 0 4 2 \r \n" "$(on_disk ftp.ext)"
e2e_check "the backup is on disk" " 0 4 1 \r \n" "$(on_disk ftpext.old)"
e2e_check "the numbered packet is on disk" " p a c k e t \r \n" "$(on_disk uABC.041)"
e2e_finish
