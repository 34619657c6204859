#!/usr/bin/env bash
# A full disk at every level of free space: the packet tree lies on a small tmpfs, filled so that
# 0, 1, 2, ... pages stay free (tmpfs counts in pages, so these are all the levels there are),
# up to the level at which the run ends normally. At every level ftp.ext holds a valid counter
# after the run and no temporary counter is left; once there is space again the next run works.
# Both with and without a backup from an earlier run, since the old backup's page is given back
# before the new one is made.
#
# Needs root to mount the tmpfs; says so and is skipped without it.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

if [ "$(id -u)" != 0 ] || ! command -v mount >/dev/null; then
  echo "SKIP: needs root to mount a tmpfs"
  e2e_finish
  exit 77
fi

mnt="$E2E_TMP/mnt"
mkdir -p "$mnt"
mount -t tmpfs -o size=256k,mode=0755 tmpfs "$mnt" 2>/dev/null || {
  echo "SKIP: no tmpfs could be mounted"
  e2e_finish
  exit 77
}
trap 'umount "$mnt" 2>/dev/null || true; e2e_cleanup' EXIT

tree="$mnt/t"
page=$(getconf PAGESIZE)

free_pages() { echo $(($(stat -f -c '%a' "$mnt") * $(stat -f -c '%S' "$mnt") / page)); }

# Fills the file system until exactly `level` pages stay free.
fill_to() {
  local level=$1
  rm -f "$mnt/fill"
  dd if=/dev/zero of="$mnt/fill" bs="$page" status=none 2>/dev/null || true
  local free
  free=$(free_pages)
  # tmpfs may keep a page or two back; shrink the filler until the level is reached.
  local size
  size=$(stat -c '%s' "$mnt/fill")
  while [ "$free" -lt "$level" ] && [ "$size" -gt 0 ]; do
    size=$((size - page))
    truncate -s "$size" "$mnt/fill"
    free=$(free_pages)
  done
}

run_in_tree() {
  (cd "$tree" && "$BRIXSEL" </dev/null >"$E2E_TMP/out" 2>&1) && code=0 || code=$?
}

counter_of() { od -An -c "$tree/PKT/ftp.ext" 2>/dev/null | tr -s ' '; }

valid_counter() {
  case "$1" in
    " 0 4 1 \r \n" | " 0 4 2 \r \n" | " 0 4 3 \r \n") return 0 ;;
  esac
  return 1
}

temporaries() { find "$tree/PKT" -maxdepth 1 -name '.ftp.ext.*' | wc -l; }

levels=0
kept=0
worked=0
spent_levels=0
for backup in without with; do
  level=0
  while :; do
    rm -rf "$tree" "$mnt/fill"
    e2e_tree "$tree" "C:" "\\PKT" "ABC"
    [ "$backup" = with ] && printf '040\r\n' >"$tree/PKT/ftpext.old"
    fill_to "$level"
    run_in_tree
    first=$code
    rm -f "$mnt/fill"
    levels=$((levels + 1))
    counter=$(counter_of)
    where="$backup backup, $level free pages (exit $first)"
    if valid_counter "$counter" && [ "$(temporaries)" = 0 ]; then
      kept=$((kept + 1))
    else
      e2e_check "$where: a valid counter and no temporary file" \
        "valid, 0" "[$counter], $(temporaries)"
    fi
    if [ "$first" = 0 ]; then
      e2e_check "$where: a normal end advanced the counter" " 0 4 2 \r \n" "$counter"
      e2e_check "$where: a normal end renamed the packet" "packet" \
        "$(tr -d '\r\n' <"$tree/PKT/uABC.041" 2>/dev/null)"
    fi
    # With space again, a new packet gets the number the counter holds. A run that renamed the
    # packet and then could not replace the counter said so (exit 2, "Disk full") and left its
    # number spent: the next run then finds the new name taken (exit 5) and advances past it.
    spent=no
    [ -e "$tree/PKT/uABC.041" ] && [ "$(tr -d '\r\n' <"$tree/PKT/ftp.ext")" = 041 ] && spent=yes
    if [ "$spent" = yes ]; then
      e2e_check "$where: a spent number is reported" 2 "$first"
      spent_levels=$((spent_levels + 1))
      printf 'next\r\n' >"$tree/PKT/uABC"
      run_in_tree
      e2e_check "$where: the next run finds the number taken and says so" 5 "$code"
    fi
    number=$(tr -d '\r\n' <"$tree/PKT/ftp.ext" 2>/dev/null)
    printf 'next\r\n' >"$tree/PKT/uABC"
    run_in_tree
    renamed=$(tr -d '\r\n' <"$tree/PKT/uABC.$number" 2>/dev/null || true)
    if [ "$code" = 0 ] && [ "$renamed" = next ]; then
      worked=$((worked + 1))
    else
      e2e_check "$where: a run with space renames the new packet" "0 next" "$code $renamed"
    fi
    [ "$first" = 0 ] && break
    level=$((level + 1))
    [ "$level" -le 16 ] || {
      e2e_check "$with backup: a run ends normally with 16 free pages" 0 "$first"
      break
    }
  done
done
echo "# $kept of $levels levels left a valid counter and no temporary file; at $spent_levels" \
  "the number was spent and reported; after $worked of them runs with space worked again"
e2e_finish
