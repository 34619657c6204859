#!/usr/bin/env bash
# The installed interpreter as a user meets it on an 80x25 terminal: the prompt, commands and
# their answers, Ctrl+C stopping a batch file that runs forever, and EXIT.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
socket="brixcmd-e2e-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
mkdir -p "$tmp/c/PKT"
printf 'packet' >"$tmp/c/PKT/uABC"
printf '041\r\n' >"$tmp/c/PKT/ftp.ext"
printf '@echo looping\r\n@loop\r\n' >"$tmp/c/PKT/loop.bat"

fail() {
  echo "FAIL: $*" >&2
  tmux -L "$socket" capture-pane -p -t e2e >&2 || true
  exit 1
}

screen() { tmux -L "$socket" capture-pane -p -t e2e; }

# Waits until the screen shows a line matching the pattern.
wait_for() {
  local pattern=$1
  for _ in $(seq 100); do
    screen | grep -qE -- "$pattern" && return 0
    sleep 0.1
  done
  fail "screen never showed: $pattern"
}

type_line() {
  tmux -L "$socket" send-keys -t e2e -l -- "$1"
  tmux -L "$socket" send-keys -t e2e Enter
}

tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
  "cd '$tmp/c/PKT' && env BRIXSEL_DRIVE_C='$tmp/c' '$tmp/prefix/bin/brixcmd'; echo 'brixcmd ended'; sleep 30"

wait_for '^C:\\PKT>$'
type_line 'ren uABC. uABC.041'
wait_for '^C:\\PKT>ren uABC\. uABC\.041$'
type_line 'copy ftp.ext ftpext.old'
wait_for '^ +1 file\(s\) copied$'
type_line 'cd \NOPE'
wait_for '^Invalid directory$'
type_line 'echo a>c'
wait_for '^C:\\PKT>echo a>c$'
type_line 'Z:'
wait_for '^Z:\\>$'
type_line 'C:'
type_line 'loop'
wait_for '^looping$'
sleep 0.3
tmux -L "$socket" send-keys -t e2e C-c
# The terminal echoes ^C wherever its cursor is when the key arrives.
wait_for '\^C'
wait_for 'Terminate batch job \(Y/N\)\?$'
tmux -L "$socket" send-keys -t e2e -l y
wait_for 'Terminate batch job \(Y/N\)\? y$'
wait_for '^C:\\PKT>$'
# The loop is over: nothing prints "looping" any more.
before=$(screen | grep -c looping || true)
sleep 0.5
after=$(screen | grep -c looping || true)
[ "$before" = "$after" ] || fail "the batch file kept running after Ctrl+C"
type_line 'exit'
wait_for '^brixcmd ended$'

[ -f "$tmp/c/PKT/uABC.041" ] || fail "the packet was not renamed"
[ ! -e "$tmp/c/PKT/uABC" ] || fail "the old packet name is still there"
cmp -s "$tmp/c/PKT/ftp.ext" "$tmp/c/PKT/ftpext.old" || fail "the backup differs"
[ "$(cat "$tmp/c/PKT/c")" = $'a\r' ] || fail "echo a>c did not write a to c"

# Started on its own, brixcmd flushes each file it writes before it closes it: a power cut
# after a COPY has the copy on disk. The flush is made on the descriptor that wrote, between its
# last write and its close, not by opening the file again when the program ends.
if command -v strace >/dev/null; then
  (cd "$tmp/c/PKT" && ASAN_OPTIONS=detect_leaks=0 strace -qq -y -o "$tmp/flushes" \
    -e trace=openat,write,fsync,fdatasync,close -e signal=none "$tmp/prefix/bin/brixcmd" \
    /C copy ftp.ext flushed.txt >/dev/null 2>&1) || fail "brixcmd copy under strace failed"
  calls=$(grep '/flushed\.txt>' "$tmp/flushes" | sed -E 's/^([a-z]+)\(([0-9]+).*/\1 \2/' |
    tr '\n' ';')
  [[ "$calls" =~ write\ ([0-9]+)\;(fsync|fdatasync)\ ([0-9]+)\;close\ ([0-9]+)\;$ ]] &&
    [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[3]}" ] &&
    [ "${BASH_REMATCH[3]}" = "${BASH_REMATCH[4]}" ] ||
    fail "brixcmd did not flush flushed.txt on its own descriptor before its close: $calls"
fi
echo "brixcmd e2e: 1 passed, 0 failed"
