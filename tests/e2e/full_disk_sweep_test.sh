#!/usr/bin/env bash
# The installed program on a full disk, at every level of free space: a small tmpfs, and an
# ext4 image with 1 KiB blocks, filled so that 0, 1, 2, ... blocks (and on the tmpfs, inodes)
# stay free, up to two levels past the first where the run needs no more; with and without the
# backup an earlier run left, whose blocks the backup step gives back before it copies. After
# each run space is made and a second run made (sweep_lib.sh says what must hold).
#
# Needs root to mount; says so and is skipped without it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sweep_lib.sh"
e2e_setup "$1"
sweep_init

[ "$(id -u)" = 0 ] || sweep_skip "needs root to mount a small file system"
mnt="$E2E_TMP/disk"
mkdir -p "$mnt"
trap 'umount "$mnt" 2>/dev/null || true; e2e_cleanup' EXIT

# Free blocks on the file system at $mnt (the ext4 image keeps none reserved for root).
free_blocks() { stat -f -c '%a' "$mnt"; }

# Leaves exactly $1 blocks free on $mnt, by one file that takes the rest: most of it at once,
# then a block at a time (the file's own map takes blocks too), then back while too few.
fill_to() {
  local want=$1 block bulk
  block=$(stat -f -c '%S' "$mnt")
  rm -f "$mnt/filler"
  : >"$mnt/filler"
  sync -f "$mnt"
  bulk=$(($(free_blocks) - want - 32))
  [ "$bulk" -le 0 ] || fallocate -l $((bulk * block)) "$mnt/filler"
  sync -f "$mnt"
  while [ "$(free_blocks)" -gt "$want" ]; do
    dd if=/dev/zero of="$mnt/filler" bs="$block" count=1 oflag=append conv=notrunc \
      status=none 2>/dev/null || break
    sync -f "$mnt"
  done
  while [ "$(free_blocks)" -lt "$want" ] && [ -s "$mnt/filler" ]; do
    truncate -s -"$block" "$mnt/filler"
    sync -f "$mnt"
  done
}

# Free inodes on $mnt, and leaving exactly $1 of them free, by empty files.
free_inodes() { stat -f -c '%d' "$mnt"; }
fill_inodes_to() {
  rm -rf "$mnt/inodes"
  mkdir "$mnt/inodes"
  local n=0
  while [ "$(free_inodes)" -gt "$1" ]; do
    n=$((n + 1))
    : >"$mnt/inodes/$n"
  done
}

broken=0
# Runs at every level of $2 (blocks or inodes) from none free up, for the sweep $1.
sweep_levels() {
  local label=$1 kind=${2:-blocks} root="$mnt/r" level=0 status done_at=-1
  local results="$SWEEP_WORK/results.$1"
  : >"$results"
  while [ "$level" -le 64 ]; do
    sweep_tree "$root"
    local free
    if [ "$kind" = inodes ]; then
      fill_inodes_to "$level"
      free=$(free_inodes)
    else
      fill_to "$level"
      free=$(free_blocks)
    fi
    status=0
    sweep_in_session "$root" "$BRIXSEL" || status=$?
    rm -rf "$mnt/filler" "$mnt/inodes"
    sweep_verify "$root" "$status"
    printf '%s\t%s\t%s\n' "$level: $free $kind free" "$SWEEP_OUTCOME" "$SWEEP_BROKEN" >>"$results"
    # Two levels past the first whole run, then the levels above need nothing new.
    [ "$status" -eq 0 ] && [ "$done_at" -lt 0 ] && done_at=$level
    [ "$done_at" -ge 0 ] && [ "$level" -ge $((done_at + 2)) ] && break
    level=$((level + 1))
  done
  echo "# $label: the first whole run with $done_at $kind free"
  [ "$done_at" -ge 0 ] || { echo "FAIL $label: no run ended normally"; broken=1; }
  sweep_summary "$results" "$((level + 1))" "$label" || broken=1
  awk -F'\t' '{ print "#   " $1 ": " $2 }' "$results"
}

mount -t tmpfs -o size=256k,nr_inodes=64 tmpfs "$mnt" || sweep_skip "cannot mount a tmpfs"
sweep_levels "tmpfs (4 KiB pages)"
SWEEP_EARLIER_BACKUP=1 sweep_levels "tmpfs (4 KiB pages), an earlier backup"
sweep_levels "tmpfs, inodes" inodes
umount "$mnt"

if command -v mkfs.ext4 >/dev/null; then
  image="$E2E_TMP/disk.img"
  truncate -s 8M "$image"
  mkfs.ext4 -q -F -b 1024 -m 0 -O ^has_journal "$image" >/dev/null 2>&1 &&
    mount -o loop "$image" "$mnt" 2>/dev/null && {
    sweep_levels "ext4 (1 KiB blocks)"
    SWEEP_EARLIER_BACKUP=1 sweep_levels "ext4 (1 KiB blocks), an earlier backup"
    umount "$mnt"
  } || echo "# no ext4 image: mkfs.ext4 or a loop device missing"
fi
exit "$broken"
