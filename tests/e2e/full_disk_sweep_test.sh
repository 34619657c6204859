#!/usr/bin/env bash
# The installed program on a full disk, at every level of free space: a small tmpfs, and an
# ext4 image with 1 KiB blocks, filled so that 0, 1, 2, ... blocks stay free, up to the first
# level where the run needs no more. After each run space is made and a second run made
# (sweep_lib.sh says what must hold).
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

# Leaves exactly $1 blocks free on $mnt, by one file that takes the rest.
fill_to() {
  local want=$1 free size
  rm -f "$mnt/filler"
  sync -f "$mnt"
  free=$(free_blocks)
  size=$(((free - want) * $(stat -f -c '%S' "$mnt")))
  [ "$size" -gt 0 ] && fallocate -l "$size" "$mnt/filler"
  sync -f "$mnt"
  # fallocate may take a block for the file's own map: give it back in smaller pieces.
  while [ "$(free_blocks)" -lt "$want" ] && [ -s "$mnt/filler" ]; do
    truncate -s -"$(stat -f -c '%S' "$mnt")" "$mnt/filler"
    sync -f "$mnt"
  done
}

broken=0
sweep_levels() {
  local label=$1 root="$mnt/r" level=0 status results="$SWEEP_WORK/results.$1" done_at=-1
  : >"$results"
  while [ "$level" -le 64 ]; do
    sweep_tree "$root"
    fill_to "$level"
    local free
    free=$(free_blocks)
    status=0
    sweep_in_session "$root" "$BRIXSEL" || status=$?
    rm -f "$mnt/filler"
    sweep_verify "$root" "$status"
    printf '%s\t%s\t%s\n' "$level: $free blocks free" "$SWEEP_OUTCOME" "$SWEEP_BROKEN" >>"$results"
    # Two levels past the first whole run, then the levels above need nothing new.
    [ "$status" -eq 0 ] && [ "$done_at" -lt 0 ] && done_at=$level
    [ "$done_at" -ge 0 ] && [ "$level" -ge $((done_at + 2)) ] && break
    level=$((level + 1))
  done
  echo "# $label: the first whole run with $done_at blocks free"
  [ "$done_at" -ge 0 ] || { echo "FAIL $label: no run ended normally"; broken=1; }
  sweep_summary "$results" "$((level + 1))" "$label" || broken=1
  awk -F'\t' '{ print "#   " $1 ": " $2 }' "$results"
}

mount -t tmpfs -o size=256k,nr_inodes=64 tmpfs "$mnt" || sweep_skip "cannot mount a tmpfs"
sweep_levels "tmpfs (4 KiB pages)"
umount "$mnt"

if command -v mkfs.ext4 >/dev/null; then
  image="$E2E_TMP/disk.img"
  truncate -s 8M "$image"
  mkfs.ext4 -q -F -b 1024 -m 0 -O ^has_journal "$image" >/dev/null 2>&1 &&
    mount -o loop "$image" "$mnt" 2>/dev/null && {
    sweep_levels "ext4 (1 KiB blocks)"
    umount "$mnt"
  } || echo "# no ext4 image: mkfs.ext4 or a loop device missing"
fi
exit "$broken"
