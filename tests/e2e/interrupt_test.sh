#!/usr/bin/env bash
# A SIGINT that someone sends to the program while a command runs ends the program, with the
# terminal put back and the command ended with it; Ctrl+C typed at the same moment would have
# been the command's.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

tree="$E2E_TMP/tree"
e2e_tree "$tree" "" "\\PKT" "ABC"  # an empty first line: the interpreter waits at its prompt
e2e_start "$tree" "stty -a > '$E2E_TMP/before'; '$BRIXSEL'; echo \$? > '$E2E_TMP/code'; stty -a > '$E2E_TMP/after'"
e2e_wait_screen 'C:\>' || true
e2e_keys C-c
sleep 0.3
pid=$(e2e_program_pid)
e2e_check "Ctrl+C at the prompt is the interpreter's" yes "$([ -n "$pid" ] && echo yes || echo no)"
[ -z "$pid" ] || kill -INT "$pid"
e2e_wait_status 10 >/dev/null
waited=0
while [ ! -s "$E2E_TMP/after" ] && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
e2e_check "ended by the signal" 130 "$(cat "$E2E_TMP/code")"
e2e_check "the interpreter ended with it" no \
  "$(pgrep -f "$E2E_INTERPRETER" >/dev/null && echo yes || echo no)"
e2e_check "terminal settings as before" "$(cat "$E2E_TMP/before")" "$(cat "$E2E_TMP/after")"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"
e2e_check "the packet kept its name" yes "$([ -f "$tree/PKT/uABC" ] && echo yes || echo no)"
e2e_finish
