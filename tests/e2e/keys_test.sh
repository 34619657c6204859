#!/usr/bin/env bash
# The keys of the run as a user meets them in a real 80x25 terminal: the break key, the pause
# key, the printer-echo key, the break key while a command runs and during the wait after a
# fatal end, the terminal put back after a run ended by SIGTERM, and the cursor while a run
# waits for another run's lock.
#
# A run takes a few milliseconds, far too short to type into by hand. So each test holds the
# real program between two of its own steps, with nothing special in the program: a file it
# reads is a fifo (the run waits in its open until the test writes the file's lines), or its
# standard output is a pipe already full (the run waits inside a printing step). The key typed
# meanwhile is acted on at the run's next step check, as it would be in any run.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

title="Quorvane(tm) FTP Tarnwick Packet Extension Incrementer"
announcement="Your packet, UABC, is about to be renamed to UABC.041"

# Runs the command line in the tree once the test has looked at the terminal; with job control
# on, the program is a job of its own as from an interactive shell, so that the terminal's
# signals reach it alone. Its exit code lands in $E2E_TMP/status.
cat >"$E2E_TMP/runner.sh" <<'EOF'
cd "$1" || exit 1
status=$2 jobs=$3 command=$4
while [ ! -e "$status.go" ]; do sleep 0.05; done
[ "$jobs" = on ] && set -m
eval "$command"
echo $? >"$status"
sleep 600
EOF

keys_start() {
  local dir=$1 jobs=$2 command=$3
  rm -f "$E2E_TMP/status" "$E2E_TMP/status.go"
  # As in e2e_start: a session that stays, so that the server never shuts down between runs.
  tmux -L "$E2E_SOCKET" has-session -t keep 2>/dev/null ||
    tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$E2E_SOCKET" kill-session -t run 2>/dev/null || true
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -x 80 -y 25 -s run \
    "bash '$E2E_TMP/runner.sh' '$dir' '$E2E_TMP/status' $jobs \"$command\""
  tmux -L "$E2E_SOCKET" set-option -t run status off >/dev/null
  PANE_TTY=$(tmux -L "$E2E_SOCKET" display -p -t run '#{pane_tty}')
  MODE_BEFORE=$(stty -F "$PANE_TTY" -g)
  touch "$E2E_TMP/status.go"
}

# The program's process on the pane's terminal.
program_pid() { ps -t "${PANE_TTY#/dev/}" -o pid=,comm= | awk '$2 == "brixsel" { print $1 }'; }

# Waits until the program has taken the keyboard over: the pause key is the terminal's quit key.
wait_for_watch() {
  local waited=0
  until stty -F "$PANE_TTY" -a | grep -q 'quit = ^S;'; do
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt 200 ] || return 1
  done
}

# Waits until the program is blocked in the kernel where the pattern says (its wchan): in the
# open of a fifo that has no writer yet, or in a write into a full pipe.
wait_for_block() {
  local what=$1 waited=0 pid
  until pid=$(program_pid) && [ -n "$pid" ] && grep -Eq "$what" "/proc/$pid/wchan" 2>/dev/null; do
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt 200 ] || return 1
  done
}

# A test cannot go on without its hold: the failure is the last word.
require() {
  local what=$1
  shift
  "$@" && return 0
  e2e_check "$what" yes no
  e2e_finish
}

still_waiting() { [ -s "$E2E_TMP/status" ] && echo ended || echo waiting; }
terminal_as_before() { [ "$(stty -F "$PANE_TTY" -g)" == "$MODE_BEFORE" ] && echo same || stty -F "$PANE_TTY" -a; }
queued_input() {
  perl -e 'open(my $t, "<", $ARGV[0]) or die; my $n = pack("L", 0);
           ioctl($t, 0x541B, $n) or die; print unpack("L", $n)' "$PANE_TTY"
}
drive_c() { printf "BRIXSEL_DRIVE_C='%s'" "$1"; }

echo "# the break key while the run waits in a step"
tree="$E2E_TMP/break"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
rm "$tree/brixsel.cfg"
mkfifo "$tree/brixsel.cfg"
keys_start "$tree" on "$(drive_c "$tree") '$BRIXSEL'"
require "the run waits in the open of its configuration" wait_for_block "wait_for_partner|fifo_open"
e2e_keys C-c
sleep 0.3
# The configuration opens; the next step check breaks with that channel still open.
exec 9>"$tree/brixsel.cfg"
e2e_wait_screen "Hit any key to return to system" || true
e2e_check "banner before" "$(printf '%14s%s' '' "$title")" "$(e2e_row 1)"
e2e_check "*Break* alone, without a location" "*Break*" "$(e2e_row 3)"
e2e_check "the question follows" "Hit any key to return to system" "$(e2e_row 4)"
e2e_check "no recovery rule ran" "" "$(e2e_screen | sed -n '5,25p' | tr -d ' \n')"
e2e_check "the open configuration channel was closed" "closed" \
  "$( (trap '' PIPE; printf 'C:\r\n' >&9) 2>/dev/null && echo open || echo closed)"
exec 9>&-
sleep 0.3
e2e_check "waits for a key" waiting "$(still_waiting)"
e2e_keys x
e2e_check "exit code of the break" 3 "$(e2e_wait_status)"
e2e_check "packet untouched" "ftp.ext uABC" "$(ls "$tree/PKT" | tr '\n' ' ' | sed 's/ $//')"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"
e2e_check "terminal as before" same "$(terminal_as_before)"

echo "# the pause key holds the run until another key, which nobody else gets"
tree="$E2E_TMP/pause"
# An empty drive line starts the interpreter's own prompt, which would show a key it got.
e2e_tree "$tree" "" "\\PKT" "ABC"
rm "$tree/brixsel.cfg"
mkfifo "$tree/brixsel.cfg"
keys_start "$tree" on "$(drive_c "$tree") '$BRIXSEL'"
require "the run waits in the open of its configuration" wait_for_block "wait_for_partner|fifo_open"
e2e_keys C-s
sleep 0.3
printf '\r\n\\PKT\r\nABC\r\n' >"$tree/brixsel.cfg"
sleep 1
e2e_check "held: the interpreter has not started" "" "$(e2e_screen | sed -n '3,25p' | tr -d ' \n')"
e2e_check "held: the run goes on waiting" waiting "$(still_waiting)"
e2e_check "the pause key is swallowed" 0 "$(queued_input)"
e2e_keys q
e2e_wait_screen 'C:\>' || true
e2e_keys "echo one" Enter
e2e_wait_screen "one" 3 || true
e2e_check "the key that ended the pause reached nobody" "one" \
  "$(e2e_screen | grep -x 'one *' | sed 's/ *$//')"

echo "# the break key while a command runs belongs to the command"
e2e_keys "echo two"
e2e_keys C-c
sleep 0.5
e2e_check "the command dropped its line" "" "$(e2e_screen | grep -x 'two *')"
e2e_check "no break of the run" "" "$(e2e_screen | grep -F '*Break*')"
e2e_check "the run still waits for its command" waiting "$(still_waiting)"
e2e_keys "exit" Enter
# The empty drive line is run again before the rename: one more prompt to leave.
e2e_wait_screen 'C:\PKT>' || true
e2e_keys "exit" Enter
e2e_check "the run goes on to its normal end" 0 "$(e2e_wait_status)"
e2e_check "the packet got its extension" 1 "$([ -f "$tree/PKT/uABC.041" ] && echo 1 || echo 0)"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"
e2e_check "terminal as before" same "$(terminal_as_before)"

echo "# the break key during the wait after a fatal end"
tree="$E2E_TMP/fatal"
e2e_tree "$tree" "C:" "\\PKT"
keys_start "$tree" on "$(drive_c "$tree") '$BRIXSEL'"
e2e_wait_screen "Hit any key to return to system" || true
sleep 0.3
e2e_keys C-c
sleep 0.5
e2e_check "the break key does not end the wait" waiting "$(still_waiting)"
e2e_check "nor is it shown" "" "$(e2e_screen | grep -F -e '*Break*' -e '^C')"
e2e_keys x
e2e_check "a key ends it: exit code of the fatal end" 2 "$(e2e_wait_status)"
e2e_check "terminal as before" same "$(terminal_as_before)"

echo "# the printer-echo key copies printed text to LPT1"
tree="$E2E_TMP/echo"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
rm "$tree/brixsel.cfg"
mkfifo "$tree/brixsel.cfg"
keys_start "$tree" on "$(drive_c "$tree") BRIXSEL_LPT1='$E2E_TMP/lpt1.txt' '$BRIXSEL'"
require "the run waits in the open of its configuration" wait_for_block "wait_for_partner|fifo_open"
e2e_keys C-p
sleep 0.3
printf 'C:\r\n\\PKT\r\nABC\r\n' >"$tree/brixsel.cfg"
e2e_check "the run goes on to its end" 0 "$(e2e_wait_status)"
e2e_check "the announcement is on the screen" "$announcement" "$(e2e_row 8)"
e2e_check "and copied to the printer, only what came after the key" \
  "$(printf '%s\r\n' "$announcement" | od -An -c)" "$(od -An -c "$E2E_TMP/lpt1.txt" 2>/dev/null)"
e2e_check "terminal as before" same "$(terminal_as_before)"

echo "# SIGTERM while the run is blocked writing into a full pipe"
tree="$E2E_TMP/term"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
mkfifo "$E2E_TMP/out"
# A reader that takes nothing for now, and a pipe filled to the brim before the run writes.
(exec 8<"$E2E_TMP/out"; sleep 30) &
reader=$!
head -c 65536 /dev/zero >"$E2E_TMP/out"
keys_start "$tree" off "$(drive_c "$tree") '$BRIXSEL' >'$E2E_TMP/out'"
require "the run waits in a write to its output" wait_for_block "pipe_write|pipe_wait"
e2e_check "the run had hidden the cursor" 0 "$(e2e_cursor_visible)"
e2e_check "and taken the keyboard over" changed "$([ "$(stty -F "$PANE_TTY" -g)" != "$MODE_BEFORE" ] && echo changed)"
kill -TERM "$(program_pid)"
e2e_check "ended by SIGTERM" 143 "$(e2e_wait_status 10)"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"
e2e_check "terminal as before" same "$(terminal_as_before)"
kill "$reader" 2>/dev/null || true
wait "$reader" 2>/dev/null || true

echo "# the cursor while the run waits for another run's lock"
tree="$E2E_TMP/locked"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
"$1/tests/hold_run_lock" "$tree/PKT" >"$tree.held" 2>&1 </dev/null &
holder=$!
waited=0
until grep -q held "$tree.held" 2>/dev/null; do
  [ "$waited" -lt 200 ] || { e2e_check "the lock holder takes the lock" held "$(cat "$tree.held")"; e2e_finish; }
  sleep 0.05
  waited=$((waited + 1))
done
keys_start "$tree" off "$(drive_c "$tree") BRIXSEL_LOCK_WAIT=30 '$BRIXSEL'"
require "the run waits between its tries for the lock" wait_for_block "nanosleep"
# The commands before the wait showed the cursor; the wait itself shows none.
e2e_check "the waiting run's cursor hidden" 0 "$(e2e_cursor_visible)"
kill "$holder"
wait "$holder" 2>/dev/null || true
e2e_check "the run goes on once the lock is let go" 0 "$(e2e_wait_status 10)"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"

e2e_finish
