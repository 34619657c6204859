#!/usr/bin/env bash
# Ways a run ends that no handler of the program sees: standard output into a pipe whose
# reader has gone, and SIGKILL (a supervisor's timeout, the OOM killer) during the steps,
# during a command and during the wait after a fatal end. The run is started by a script that
# reads from the terminal afterwards, as scripts do: its read must work, the terminal must be
# as it was (mode, cursor, scroll region) and no command of the run may be left.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
interpreter=$E2E_INTERPRETER

packets() { ls "$1/PKT" | tr '\n' ' ' | sed 's/ $//'; }
pane_tty() { tmux -L "$E2E_SOCKET" display -p -t run '#{pane_tty}'; }
# The program itself on the pane's terminal, not its watcher (brixsel-watch).
program_pid() { ps -t "$(pane_tty | sed 's,^/dev/,,')" -o pid=,comm= | awk '$2 == "brixsel" { print $1 }'; }
wait_until() {
  local waited=0
  until "$@"; do
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt 200 ] || return 1
  done
}
# Whether this test's watcher or interpreter still runs (other tests may run theirs at the same
# time); a zombie, which nothing may have reaped yet, does not. A process of that name whose
# command line starts with the file's path, or has it second: an emulator started through
# binfmt_misc puts its own path first.
runs() {
  ps -eo stat=,comm=,args= | awk -v name="$1" -v p="$2" '
    $1 !~ /^Z/ && $2 == name && ($3 == p || $4 == p) { found = 1 } END { exit !found }'
}
watcher_runs() { runs brixsel-watch "$BRIXSEL"; }
interpreter_runs() { runs "$(basename "$interpreter" | cut -c1-15)" "$interpreter"; }
blocked_in_fifo_open() {
  local pid
  pid=$(program_pid) && [ -n "$pid" ] && grep -Eq 'wait_for_partner|fifo_open' "/proc/$pid/wchan" 2>/dev/null
}

echo "# standard output into a pipe whose reader has gone"
while IFS=';' read -r name reader; do
  tree="$E2E_TMP/pipe-$name"
  e2e_tree "$tree" "C:" "\\PKT" "ABC"
  rm -f "$E2E_TMP/code"
  e2e_start "$tree" "{ '$BRIXSEL'; echo \$? > '$E2E_TMP/code'; } | $reader"
  e2e_wait_status >/dev/null
  e2e_check "$name: the run ends normally" 0 "$(cat "$E2E_TMP/code" 2>/dev/null)"
  e2e_check "$name: the packet is numbered" "ftp.ext ftpext.old uABC.041" "$(packets "$tree")"
  e2e_check "$name: the counter advanced" "$(printf '042\r\n' | od -An -c)" "$(od -An -c "$tree/PKT/ftp.ext")"
done <<'TABLE'
closed at once;true
after one line;head -1 >/dev/null
TABLE
tree="$E2E_TMP/pipe-fatal"
e2e_tree "$tree" "C:" "\\PKT"
rm -f "$E2E_TMP/code"
e2e_start "$tree" "{ '$BRIXSEL'; echo \$? > '$E2E_TMP/code'; } | true"
e2e_wait_status >/dev/null
e2e_check "a fatal end into a closed pipe keeps its exit code" 2 "$(cat "$E2E_TMP/code" 2>/dev/null)"

# Starts the run from a script that reads a line afterwards and records how the terminal is
# then, and kills the program by SIGKILL once `ready` says so. The watcher hands the terminal
# back within microseconds of the death; a read made before that stops the script (the
# watcher continues it) or, where SIGTTIN is ignored or the script's group is orphaned (as in
# this pane), fails. The script reads a moment later, as a script that reports first does.
kill_and_read() {
  local what=$1 tree=$2
  shift 2
  rm -f "$E2E_TMP/before" "$E2E_TMP/after" "$E2E_TMP/code"
  e2e_start "$tree" "sh -c 'stty -g > \"$E2E_TMP/before\"; \"$BRIXSEL\"; echo \$? > \"$E2E_TMP/code\"; sleep 0.1; read x; stty -g > \"$E2E_TMP/after\"; echo \"got \$x\"'"
  if ! wait_until "$@"; then
    e2e_check "$what: the run got there" yes no
    return
  fi
  kill -KILL "$(program_pid)"
  wait_until test -s "$E2E_TMP/code" || true
  e2e_check "$what: killed" 137 "$(cat "$E2E_TMP/code" 2>/dev/null)"
  # The watcher ends once it has put the terminal back: keys typed before that may be lost
  # with the program's own mode, and a loaded machine can take longer than any fixed pause.
  wait_until eval '! watcher_runs' || true
  sleep 0.1
  e2e_keys hello Enter
  e2e_check "$what: the script's read works, not stopped" 0 "$(e2e_wait_status 5)"
  e2e_check "$what: it read the line" "got hello" "$(e2e_screen | grep -o 'got hello' | head -1)"
  e2e_check "$what: the terminal's mode as before" "$(cat "$E2E_TMP/before")" "$(cat "$E2E_TMP/after" 2>/dev/null)"
  e2e_check "$what: the cursor visible" 1 "$(e2e_cursor_visible)"
  e2e_check "$what: the whole screen scrolls" "0,24" \
    "$(tmux -L "$E2E_SOCKET" display -p -t run '#{scroll_region_upper},#{scroll_region_lower}')"
  wait_until eval '! interpreter_runs' || true
  e2e_check "$what: no command of the run left" no "$(interpreter_runs && echo yes || echo no)"
  wait_until eval '! watcher_runs' || true
  e2e_check "$what: the watcher gone too" no "$(watcher_runs && echo yes || echo no)"
}

echo "# SIGKILL during the steps: the run waits in the open of its configuration (a fifo)"
tree="$E2E_TMP/steps"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
rm "$tree/brixsel.cfg"
mkfifo "$tree/brixsel.cfg"
kill_and_read "during the steps" "$tree" blocked_in_fifo_open
e2e_check "during the steps: the packet untouched" "ftp.ext uABC" "$(packets "$tree")"

echo "# SIGKILL while the interpreter waits at its prompt (an empty drive line)"
tree="$E2E_TMP/command"
e2e_tree "$tree" "" "\\PKT" "ABC"
kill_and_read "during a command" "$tree" e2e_wait_screen 'C:\>' 1

echo "# SIGKILL during the wait after a fatal end"
tree="$E2E_TMP/wait"
e2e_tree "$tree" "C:" "\\PKT"
kill_and_read "during the wait" "$tree" e2e_wait_screen "Hit any key to return to system" 1

echo "# SIGKILL of a run that leads a shell's job: the others of the job live on"
tree="$E2E_TMP/job"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
rm "$tree/brixsel.cfg"
mkfifo "$tree/brixsel.cfg"
rm -f "$E2E_TMP/alive"
e2e_start "$tree" "bash -c 'set -m; \"$BRIXSEL\" | { cat >/dev/null; sleep 0.5; echo alive > \"$E2E_TMP/alive\"; }'"
if wait_until blocked_in_fifo_open; then
  kill -KILL "$(program_pid)"
  wait_until test -s "$E2E_TMP/alive" || true
  e2e_check "the reader after it in the pipe was not ended" alive "$(cat "$E2E_TMP/alive" 2>/dev/null)"
else
  e2e_check "the job's run got there" yes no
fi

echo "# a normal end leaves no watcher behind"
tree="$E2E_TMP/normal"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
e2e_start "$tree" "'$BRIXSEL'"
e2e_check "exit code" 0 "$(e2e_wait_status)"
wait_until eval '! watcher_runs' || true
e2e_check "no watcher left" no "$(watcher_runs && echo yes || echo no)"
e2e_finish
