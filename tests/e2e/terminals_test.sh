#!/usr/bin/env bash
# The installed program on every kind of terminal a user may have: the ones terminfo pads
# (vt100, vt102) draw the same screen as TERM=screen; one that cannot be addressed (dumb, an
# unknown name, no TERM) gets the text as plain lines with the keys still watched; a narrow one
# keeps the whole fatal report readable; and one that never says where its cursor is costs one
# unanswered question and has nothing written over.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
BRIXCMD="$E2E_TMP/prefix/bin/brixcmd"
title="Quorvane(tm) FTP Tarnwick Packet Extension Incrementer"
notice="Copyright (c) 2026 Brixsel"
announcement="Your packet, UABC, is about to be renamed to UABC.041"
question="Hit any key to return to system"

# The screen with wrapped rows joined (trailing blanks of a wrapped row kept), then the
# cursor's place, without the empty rows at the end.
joined_screen() {
  tmux -L "$E2E_SOCKET" capture-pane -pJ -t run | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
  tmux -L "$E2E_SOCKET" display -p -t run 'cursor #{cursor_x},#{cursor_y}'
}
pane_tty() { tmux -L "$E2E_SOCKET" display -p -t run '#{pane_tty}'; }
watch_is_on() {
  local waited=0
  until stty -F "$(pane_tty)" -a 2>/dev/null | grep -q 'quit = ^S;'; do
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt 200 ] || return 1
  done
}

echo "# terminals terminfo pads draw the screen of TERM=screen"
for term in screen vt100 vt102; do
  tree="$E2E_TMP/$term"
  e2e_tree "$tree" "C:" "\\PKT" "ABC"
  e2e_start "$tree" "TERM=$term '$BRIXSEL'"
  e2e_check "$term: exit code" 0 "$(e2e_wait_status)"
  screen=$(joined_screen)
  if [ "$term" = screen ]; then
    reference=$screen
    e2e_check "screen: the title on row 1" "$(printf '%14s%s' '' "$title")" "$(e2e_row 1)"
    e2e_check "screen: the announcement on row 8" "$announcement" "$(e2e_row 8)"
  else
    e2e_check "$term: no padding shows as text" 0 "$(grep -c '\$<' <<<"$screen" || true)"
    e2e_check "$term: the screen and cursor of TERM=screen" "$reference" "$screen"
  fi
  e2e_check "$term: packet renamed" yes "$([ -f "$tree/PKT/uABC.041" ] && echo yes || echo no)"
done

echo "# terminals that cannot be addressed get plain lines"
for term in dumb nosuchterminal unset; do
  if [ "$term" = unset ]; then setting="env -u TERM"; else setting="env TERM=$term"; fi
  tree="$E2E_TMP/plain-$term"
  e2e_tree "$tree" "C:" "\\PKT" "ABC"
  e2e_start "$tree" "echo before; $setting '$BRIXSEL'"
  e2e_check "$term: exit code" 0 "$(e2e_wait_status)"
  e2e_check "$term: the lines as redirected output shows them" \
    "$(printf '%s\n' before "$title" "$notice" "$announcement" "        1 file(s) copied")" \
    "$(e2e_screen | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | sed 's/ *$//')"
  e2e_check "$term: packet renamed" yes "$([ -f "$tree/PKT/uABC.041" ] && echo yes || echo no)"

  tree="$E2E_TMP/plain-$term-noconfig"
  mkdir -p "$tree"
  e2e_start "$tree" "$setting '$BRIXSEL'"
  e2e_check "$term, no configuration: exit code" 1 "$(e2e_wait_status)"
  e2e_check "$term, no configuration: its message shows" \
    "Config file missing or in error. Please correct." "$(e2e_row 3)"

  tree="$E2E_TMP/plain-$term-short"
  e2e_tree "$tree" "C:" "\\PKT"
  e2e_start "$tree" "$setting '$BRIXSEL'"
  e2e_wait_screen "$question" || true
  e2e_check "$term, fatal end: the error and its number show" "Unrecoverable error-- 62" \
    "$(e2e_screen | grep '^Unrecoverable' | sed 's/ *$//')"
  e2e_check "$term, fatal end: the report shows" 1 \
    "$(e2e_screen | grep -c '^Input past end of file in line 0 of module BRIXSEL  at address ')"
  e2e_check "$term, fatal end: still waiting for a key" "" "$(cat "$E2E_TMP/status" 2>/dev/null)"
  sleep 0.3
  e2e_keys x
  e2e_check "$term, fatal end: exit code after the key" 2 "$(e2e_wait_status)"

  # The break key typed while the run waits in the open of its configuration (a fifo).
  tree="$E2E_TMP/plain-$term-break"
  e2e_tree "$tree" "C:" "\\PKT" "ABC"
  rm "$tree/brixsel.cfg"
  mkfifo "$tree/brixsel.cfg"
  e2e_start "$tree" "$setting '$BRIXSEL'"
  if watch_is_on; then
    e2e_keys C-c
    sleep 0.3
    # The break may close the configuration before these lines are in: a lost write, not a
    # reason for SIGPIPE to end the test.
    (trap '' PIPE; printf 'C:\r\n\\PKT\r\nABC\r\n' >"$tree/brixsel.cfg") 2>/dev/null || true
    e2e_wait_screen "$question" || true
    e2e_check "$term: the break key is watched" "*Break*" "$(e2e_screen | grep -o '^\*Break\*')"
    sleep 0.3
    e2e_keys x
    e2e_check "$term: exit code of the break" 3 "$(e2e_wait_status)"
  else
    e2e_check "$term: the keyboard is watched" yes no
  fi
  e2e_check "$term: packet untouched after the break" yes \
    "$([ -f "$tree/PKT/uABC" ] && echo yes || echo no)"
done

echo "# at any width the whole fatal report, one empty row, then the question or the prompt"
report_re='^[A-Z][A-Za-z ]* in line 0 of module BRIXSEL  at address [0-9A-F]{4}:[0-9A-F]{4}$'
# The last row with text, counted from 1, and the cursor's row, counted from 0: the same when
# the cursor stands at the start of the row below the text.
last_text_row() { e2e_screen | grep -n '[^ ]' | tail -1 | cut -d: -f1; }
cursor_place() { tmux -L "$E2E_SOCKET" display -p -t run '#{cursor_x},#{cursor_y}'; }
for width in 80 200 120 72 60 40 30 25 20; do
  tree="$E2E_TMP/width-$width"
  e2e_tree "$tree" "C:" "\\PKT"
  e2e_start "$tree" "'$BRIXSEL'" "$width" 25
  e2e_wait_screen "$(cut -c1-$((width < 31 ? width : 31)) <<<"$question")" || true
  sleep 0.2
  waiting=$(joined_screen)
  e2e_keys x
  e2e_check "$width columns: exit code" 2 "$(e2e_wait_status)"
  e2e_check "$width columns: after the key, the prompt's place is the row below" \
    "0,$(last_text_row)" "$(cursor_place)"
  report_row=$(grep -nE "$report_re" <<<"$waiting" | head -1 | cut -d: -f1 || true)
  e2e_check "$width columns: the whole report on the screen" yes "$([ -n "$report_row" ] && echo yes || echo no)"
  e2e_check "$width columns: one empty row after it" "" "$(sed -n "$((${report_row:-0} + 1))p" <<<"$waiting")"
  e2e_check "$width columns: then the question" "$question" "$(sed -n "$((${report_row:-0} + 2))p" <<<"$waiting")"
  if [ "$width" -ge 25 ]; then
    # The notice fits from column 25: the run is the one of 80 columns.
    [ "$width" = 80 ] && reference=$waiting
    e2e_check "$width columns: the text of 80 columns" "$(sed '$d' <<<"$reference")" \
      "$(sed '$d' <<<"$waiting")"
  fi
  # Without the wait the shell's prompt follows at once, below the report.
  e2e_start "$tree" "'$BRIXSEL' </dev/null; code=\$?; echo PROMPT; (exit \$code)" "$width" 25
  e2e_check "$width columns, no wait: exit code" 2 "$(e2e_wait_status)"
  after=$(joined_screen)
  report_row=$(grep -nE "$report_re" <<<"$after" | head -1 | cut -d: -f1 || true)
  e2e_check "$width columns, no wait: the whole report" yes "$([ -n "$report_row" ] && echo yes || echo no)"
  e2e_check "$width columns, no wait: the prompt right after it" PROMPT "$(sed -n "$((${report_row:-0} + 1))p" <<<"$after")"
done

echo "# a terminal that never says where its cursor is"
# The screen entry with a question nobody answers; the interpreter a copy of brixcmd, so
# that the program runs it as any other program and asks after each command.
mkdir -p "$E2E_TMP/terminfo"
infocmp -x screen | sed -e 's/u7=\\E\[6n/u7=\\E[999n/' -e 's/^screen|[^,]*,/screen-mute|screen that never answers,/' \
  >"$E2E_TMP/terminfo/mute.src"
tic -x -o "$E2E_TMP/terminfo" "$E2E_TMP/terminfo/mute.src"
tree="$E2E_TMP/mute"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
cp "$BRIXCMD" "$tree/CMD.EXE"
# (A sanitizer build's leak check cannot work under strace and would say so on the screen.)
e2e_start "$tree" "ASAN_OPTIONS=detect_leaks=0 TERMINFO='$E2E_TMP/terminfo' TERM=screen-mute COMSPEC='C:\\CMD.EXE' strace -f -qq -e trace=write -e signal=none -o '$E2E_TMP/trace' '$BRIXSEL'; echo AFTER"
e2e_check "exit code" 0 "$(e2e_wait_status 20)"
e2e_check "packet renamed" yes "$([ -f "$tree/PKT/uABC.041" ] && echo yes || echo no)"
e2e_check "asked once, then never again" 1 "$(grep -c '999n' "$E2E_TMP/trace")"
screen=$(e2e_screen | sed 's/ *$//')
e2e_check "the announcement is not written over" 1 "$(grep -cx "$announcement" <<<"$screen")"
e2e_check "the interpreter's line is not written over" 1 "$(grep -cx '        1 file(s) copied' <<<"$screen")"
e2e_check "what follows the run comes below it" AFTER \
  "$(grep -A1 -x '        1 file(s) copied' <<<"$screen" | tail -1)"
e2e_finish
