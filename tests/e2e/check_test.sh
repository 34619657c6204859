#!/usr/bin/env bash
# brixsel --check against a real run, as a sysop meets both: for every way a run can end, one
# tree is checked and a copy of it is run, with no terminal, as from cron. The check ends with
# the code the run ends with, and leaves its tree exactly as it was (names, kinds, modes, sizes,
# times and contents). One check is traced: no call that changes the file system, and no
# program started.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
mounts=()
cleanup() {
  local mount
  for mount in "${mounts[@]}"; do umount "$mount" 2>/dev/null || true; done
  kill "${holders[@]}" 2>/dev/null || true
  chmod -R u+rwx "$tmp" 2>/dev/null || true
  rm -rf "$tmp"
}
holders=()
trap cleanup EXIT
source "$(dirname "$0")/install_lib.sh"

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
brixsel="$prefix/bin/brixsel"
# A program copied away from its installation: no Z:\COMMAND.COM beside it.
mkdir "$tmp/lonely"
cp "$brixsel" "$tmp/lonely/brixsel"
# An interpreter of the user's choice, started as a program of its own.
cp "$prefix/bin/brixcmd" "$prefix/share/brixsel/z/brixcopy.com"

# Everything about a tree that a change would show.
snapshot() {
  (cd "$1" && find . -printf '%p %y %m %s %T@\n' | sort &&
    find . -type f -readable -exec sha256sum {} + 2>/dev/null | sort)
}

# Each case prepares the tree in $1; root meets no permission bits, so the cases that rest on
# them take a read-only mount instead.
read_only_directory() {
  if [ "$(id -u)" -eq 0 ]; then
    mount --bind "$1/PKT" "$1/PKT" && mount -o remount,bind,ro "$1/PKT" ||
      skip_test "a read-only bind mount is not allowed here"
    mounts+=("$1/PKT")
  else
    chmod 555 "$1/PKT"
  fi
}
unreadable_counter() {
  if [ "$(id -u)" -eq 0 ]; then
    rm "$1/PKT/ftp.ext" && mkdir "$1/PKT/ftp.ext"  # even root reads no file there
  else
    chmod 000 "$1/PKT/ftp.ext"
  fi
}
busy_lock() {
  # Another run's lock, as runs take it: the byte-range lock on the directory's lock file.
  "$build/tests/hold_run_lock" "$1/PKT" >"$1.held" 2>&1 </dev/null &
  holders+=($!)
  local waited=0
  until grep -q held "$1.held" 2>/dev/null; do
    [ "$waited" -lt 200 ] || { echo "FAIL: the lock holder did not take the lock: $(cat "$1.held")"; exit 1; }
    sleep 0.05
    waited=$((waited + 1))
  done
}

being_written() {
  # An upload under way: a process that keeps the packet open for writing.
  (exec 3>>"$1/PKT/uABC" && exec sleep 600) </dev/null >/dev/null 2>&1 &
  holders+=($!)
}

# name | what to do to the tree | environment for the program (@TREE@ is the tree) | program |
# exit code of both
cases=(
  "all well|:||$brixsel|0"
  "no configuration|rm TREE/brixsel.cfg||$brixsel|1"
  "a drive setting naming no directory|:|BRIXSEL_DRIVE_C=@TREE@/nowhere|$brixsel|4"
  "a drive set twice apart|:|BRIXSEL_DRIVE_c=@TREE@ BRIXSEL_DRIVE_C=@TREE@/PKT|$brixsel|4"
  "the same drive in either case|:|BRIXSEL_DRIVE_c=@TREE@ BRIXSEL_DRIVE_C=@TREE@|$brixsel|0"
  "a misspelt setting|:|BRIXSEL_DRVE_C=@TREE@|$brixsel|0"
  "a drive that is not set|printf 'Q:\r\n\\\\PKT\r\nABC\r\n' >TREE/brixsel.cfg||$brixsel|2"
  "a directory that is missing|printf 'C:\r\n\\\\NOPE\r\nABC\r\n' >TREE/brixsel.cfg||$brixsel|1"
  "no packet|rm TREE/PKT/uABC||$brixsel|1"
  "a taken new name|: >TREE/PKT/uABC.041||$brixsel|5"
  "no counter|rm TREE/PKT/ftp.ext||$brixsel|0"
  "an empty counter|: >TREE/PKT/ftp.ext||$brixsel|2"
  "a counter that cannot advance|printf '32767\r\n' >TREE/PKT/ftp.ext||$brixsel|2"
  "an unreadable counter|unreadable_counter TREE||$brixsel|2"
  "a read-only counter|chmod 444 TREE/PKT/ftp.ext||$brixsel|2"
  "a busy lock|busy_lock TREE|BRIXSEL_LOCK_WAIT=1|$brixsel|6"
  "a missing interpreter|:||$tmp/lonely/brixsel|4"
  "an interpreter of the user's|:|COMSPEC=Z:\\BRIXCOPY.COM|$brixsel|0"
  "a COMSPEC naming nothing|:|COMSPEC=Z:\\NONE.COM|$brixsel|2"
  "a COMSPEC naming nothing, no configuration|rm TREE/brixsel.cfg|COMSPEC=Z:\\NONE.COM|$brixsel|1"
  "the bundled interpreter by another spelling|:|COMSPEC=z:\\command.com|$brixsel|0"
  "a read-only directory|read_only_directory TREE||$brixsel|4"
  "a backup that cannot be made|mkdir TREE/PKT/ftpext.old||$brixsel|7"
  "a packet still being written|being_written TREE|BRIXSEL_LOCK_WAIT=1|$brixsel|8"
)

for entry in "${cases[@]}"; do
  IFS='|' read -r name prepare environment program expected <<<"$entry"
  for side in checked run; do
    tree="$tmp/$side"
    rm -rf "$tree"
    make_tree "$tree"
    eval "${prepare//TREE/\"$tree\"}"
  done
  settings=()
  [ -z "$environment" ] || read -r -a settings <<<"${environment//@TREE@/$tmp/checked}"
  before=$(snapshot "$tmp/checked")
  run_in "$tmp/checked" env "${settings[@]}" "$program" --check
  checked=$status
  cp "$tmp/out" "$tmp/check.out"
  after=$(snapshot "$tmp/checked")
  [ "$before" = "$after" ] ||
    fail "$name: --check changed the tree:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
  grep -q "^check: a run now would exit $checked " "$tmp/check.out" ||
    fail "$name: --check gave exit $checked but its last line says otherwise"

  settings=()
  [ -z "$environment" ] || read -r -a settings <<<"${environment//@TREE@/$tmp/run}"
  run_in "$tmp/run" env "${settings[@]}" "$program"
  [ "$status" -eq "$expected" ] ||
    fail "$name: the run exited $status, expected $expected"
  [ "$checked" -eq "$status" ] ||
    { cp "$tmp/check.out" "$tmp/out"; fail "$name: --check exited $checked, the run $status"; }
  echo "ok   $name: exit $status"

  for mount in "${mounts[@]}"; do umount "$mount"; done
  mounts=()
  kill "${holders[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  holders=()
done

# What the sysop reads: the packet line in host paths and DOS names, and the settings warning.
make_tree "$tmp/said"
run_in "$tmp/said" env BRIXSEL_DRVE_C=/x "$brixsel" -n
grep -qxF "packet $tmp/said/PKT/uABC (C:\\PKT\\UABC) -> uABC.041, counter 041 -> 042" "$tmp/out" ||
  fail "--check does not name the packet, its new name and the counter's step"
grep -qxF "brixsel: BRIXSEL_DRVE_C: no such setting (BRIXSEL_DRIVE_C?)" "$tmp/out" ||
  fail "a misspelt setting is not named with the setting it resembles"
# One line per check, in the run's order, each once.
said=$(grep -v '^brixsel: ' "$tmp/out" | sed -E 's/^(working directory|new name|rename script|[a-z]+).*/\1/' |
  tr '\n' ',')
[ "$said" = "drives,interpreter,configuration,working directory,lock,packet,new name,rename script,backup,counter,check," ] ||
  fail "the checks of a good set-up are not one line each, in order: $said"
run_in "$tmp/said" env BRIXSEL_DRIVE_c="$tmp/said" BRIXSEL_DRIVE_C="$tmp/said/PKT" "$brixsel"
grep -q "both set drive C:" "$tmp/out" || fail "a drive set twice apart is not said"
[ ! -e "$tmp/said/PKT/uABC.041" ] || fail "a drive set twice apart did not stop the run"

# strace needs ptrace, which some containers refuse.
traceable=no
if command -v strace >/dev/null && strace -f -qq -o /dev/null true 2>/dev/null; then
  traceable=yes
else
  echo "note: strace cannot trace here; the traced checks are left out"
fi

# The trace of a check that finds everything well: nothing made, changed or removed, and no
# program started but the program itself.
if [ "$traceable" = yes ]; then
  make_tree "$tmp/traced"
  # (A sanitizer build's leak check cannot work under strace: it is left to the other runs.)
  run_in "$tmp/traced" env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "$tmp/trace" "$brixsel" --check
  [ "$status" -eq 0 ] || fail "the traced check exited $status"
  changes=$(grep -E '^[0-9]+ +(creat|mkdir|mkdirat|rmdir|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|chmod|fchmod|fchmodat|chown|fchown|fchownat|lchown|truncate|ftruncate|fallocate|utime|utimes|utimensat|futimesat|mknod|mknodat|setxattr|fsetxattr|lsetxattr|removexattr|memfd_create|fork|vfork|clone3?)\(' "$tmp/trace" |
    grep -v 'clone.*CLONE_THREAD' || true)
  opened=$(grep -E '^[0-9]+ +(open|openat|openat2)\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)' "$tmp/trace" || true)
  started=$(grep -cE '^[0-9]+ +execve\(' "$tmp/trace" || true)
  [ -z "$changes$opened" ] || fail "the check made calls that change the file system:"$'\n'"$changes$opened"
  [ "$started" -eq 1 ] || fail "the check started $((started - 1)) programs"
  echo "ok   the traced check changes nothing and starts nothing"
fi


# The host failing where a run reads: every open of one of the run's files or directories fails
# with one errno, for the check and for a run of a copy alike (strace -P limits the injection to
# calls on that path). The check meets the failure where the run first does, and ends the same.
if [ "$traceable" = yes ]; then
  for path in brixsel.cfg PKT PKT/uABC PKT/ftp.ext; do
    for errno in EACCES EIO EMFILE ENOENT ENOTDIR; do
      for side in checked run; do
        rm -rf "$tmp/$side"
        make_tree "$tmp/$side"
      done
      before=$(snapshot "$tmp/checked")
      run_in "$tmp/checked" env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P "$tmp/checked/$path" \
        -e trace=open,openat -e inject=open,openat:error=$errno "$brixsel" --check
      checked=$status
      [ "$before" = "$(snapshot "$tmp/checked")" ] || fail "$path $errno: the check changed the tree"
      run_in "$tmp/run" env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P "$tmp/run/$path" \
        -e trace=open,openat -e inject=open,openat:error=$errno "$brixsel"
      [ "$checked" -eq "$status" ] ||
        fail "opening $path failing with $errno: --check exited $checked, the run $status"
    done
  done
  echo "ok   every open of the run's files failing, with each errno: the check ends as the run"
fi
echo "ok   --check"
