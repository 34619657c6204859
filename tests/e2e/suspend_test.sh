#!/usr/bin/env bash
# Ctrl+Z typed at the interpreter's prompt while the program waits for it, the program started
# by a script: the program then runs in a process group of its own that no shell knows, so a
# stop could never be continued and the terminal would be lost. The key must change nothing.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# Waits up to 10 seconds for the text on the screen; the screen is taken whole before it is
# searched, so that no early end of the search cuts the capture short.
shows() {
  local waited=0 screen
  while [ "$waited" -lt 100 ]; do
    screen=$(e2e_screen)
    if grep -qF -- "$1" <<<"$screen"; then
      echo yes
      return
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  echo no
}

tree="$E2E_TMP/tree"
e2e_tree "$tree" "" "\\PKT" "ABC"  # an empty first line: the interpreter reads typed commands
e2e_start "$tree" "sh -c '$BRIXSEL'"
e2e_check "the interpreter shows its prompt" yes "$(shows 'C:\>')"
e2e_keys C-z
sleep 0.5
e2e_keys 'exit' Enter
# The empty line is the drive line of the counter update too: a second prompt.
e2e_check "the interpreter comes again" yes "$(shows 'C:\PKT>')"
e2e_keys 'exit' Enter
e2e_check "the run ends normally after the interpreter" 0 "$(e2e_wait_status 10)"
e2e_check "the packet got its number" yes "$([ -f "$tree/PKT/uABC.041" ] && echo yes || echo no)"
e2e_finish
