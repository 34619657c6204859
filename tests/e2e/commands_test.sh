#!/usr/bin/env bash
# The run's commands as a user meets them in a real 80x25 terminal, the same whichever way they
# run (lib.sh): their text where it belongs, the interpreter's prompt for an empty drive line,
# output that reaches the last row, and what it costs the terminal: one cursor query per
# command run by a process of its own, none for the commands carried out inside the program.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

external=no
[ "${BRIXSEL_E2E_INTERPRETER:-}" = external ] && external=yes

# How often the program asked the terminal where its cursor is, and how many programs were
# started, the program itself included (strace writes every byte in hex).
count_queries() { grep -c 'write(.*\\x1b\\x5b\\x36\\x6e' "$1" || true; }
count_starts() { grep -c 'execve(' "$1" || true; }

# Waits until row n shows the text (nothing typed ahead of a prompt that is not there yet).
wait_row() {
  local row=$1 text=$2 waited=0
  until [ "$(e2e_row "$row")" == "$text" ]; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -lt 100 ] || return 1
  done
}

echo "# an ordinary run"
tree="$E2E_TMP/ordinary"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
# (A sanitizer build's leak check cannot work under strace: it is left to the other runs.)
e2e_start "$tree" "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '$E2E_TMP/trace' -e trace=write,execve -xx -s 64 '$BRIXSEL'"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "announcement on row 8" "Your packet, UABC, is about to be renamed to UABC.041" "$(e2e_row 8)"
e2e_check "the copy's report on row 9" "        1 file(s) copied" "$(e2e_row 9)"
e2e_check "nothing else below" "" "$(e2e_screen | sed -n '10,25p' | tr -d ' \n')"
if [ "$external" = yes ]; then
  e2e_check "the program and one interpreter per command" 8 "$(count_starts "$E2E_TMP/trace")"
  e2e_check "one cursor query per command" 7 "$(count_queries "$E2E_TMP/trace")"
else
  e2e_check "no process started but the program" 1 "$(count_starts "$E2E_TMP/trace")"
  e2e_check "no cursor query" 0 "$(count_queries "$E2E_TMP/trace")"
fi

echo "# an empty drive line: the interpreter's prompt, twice"
tree="$E2E_TMP/prompt"
e2e_tree "$tree" "" "\\PKT" "ABC"
e2e_start "$tree" "'$BRIXSEL'"
wait_row 3 'C:\>' || true
# Each line typed at its prompt, as a user sees it: the session's input is the terminal's own,
# which echoes a line typed ahead where the cursor is at that moment.
e2e_keys "cd pkt" Enter
wait_row 5 'C:\PKT>' || true
e2e_keys "echo one" Enter
wait_row 8 'C:\PKT>' || true
e2e_keys "exit" Enter
# The announcement takes row 8; the drive line's second prompt follows it.
wait_row 9 'C:\PKT>' || true
e2e_keys "ExIt" Enter
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "the sessions and the run's own text from row 3" "$(printf '%s\n' 'C:\>cd pkt' '' \
  'C:\PKT>echo one' 'one' '' 'Your packet, UABC, is about to be renamed to UABC.041' \
  'C:\PKT>ExIt' '        1 file(s) copied')" "$(e2e_screen | sed -n '3,10p' | sed 's/ *$//')"
e2e_check "nothing else below" "" "$(e2e_screen | sed -n '11,25p' | tr -d ' \n')"
e2e_check "packet renamed in the directory the session left" "ftp.ext ftpext.old uABC.041" \
  "$(ls "$tree/PKT" | tr '\n' ' ' | sed 's/ $//')"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"

echo "# a session whose output reaches the last row"
tree="$E2E_TMP/bottom"
e2e_tree "$tree" "" "\\PKT" "ABC"
for n in $(seq 1 30); do printf 'line %s\r\n' "$n"; done >"$tree/LINES.TXT"
e2e_start "$tree" "'$BRIXSEL'"
wait_row 3 'C:\>' || true
e2e_keys "type lines.txt" Enter
wait_row 25 'C:\>' || true
# Taken back on row 25 after the whole screen scrolled for the command, the run moves up to
# row 24; its announcement takes row 8 and the second prompt follows it.
e2e_keys "exit" Enter
wait_row 9 'C:\PKT>' || true
e2e_keys "exit" Enter
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "the screen at the end" "$(seq -f 'line %g' 10 16; printf '%s\n' \
  'Your packet, UABC, is about to be renamed to UABC.041' 'C:\PKT>exit' \
  '        1 file(s) copied'; seq -f 'line %g' 20 30; printf '%s\n' '' 'C:\>exit' '' '')" \
  "$(e2e_screen | sed -n '1,25p' | sed 's/ *$//')"

e2e_finish
