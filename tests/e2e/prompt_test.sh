#!/usr/bin/env bash
# The installed interpreter's prompt as a DOS user's fingers meet it, typed in tmux at 80x25:
# every key of DOS's line input and of the editing beyond it, the history, Esc, keys it does not
# know, keys typed ahead while a command runs, and CHOICE in a menu. Each typed line writes a
# file, and the file is what is checked: the screen shows whatever bytes it is sent.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
socket="brixcmd-prompt-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
c="$tmp/c"
mkdir -p "$c"
ladder=$'if errorlevel 3 goto c\r\nif errorlevel 2 goto b\r\nif errorlevel 1 goto a\r\ngoto end\r\n:a\r\necho a>took.txt\r\ngoto end\r\n:b\r\necho b>took.txt\r\ngoto end\r\n:c\r\necho c>took.txt\r\n:end\r\n'
printf '@echo off\r\nchoice /c:abc Pick one\r\n%s' "$ladder" >"$c/menu.bat"
printf '@echo off\r\nchoice /c:abc /n < ans.txt\r\n%s' "$ladder" >"$c/filemenu.bat"
printf 'xc\r\n' >"$c/ans.txt"
mkfifo "$c/slow.txt"

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
screen() { tmux -L "$socket" capture-pane -p -t e2e; }
keys() { tmux -L "$socket" send-keys -t e2e "$@"; }
text() { tmux -L "$socket" send-keys -t e2e -l -- "$1"; }

wait_screen() {
  for _ in $(seq 100); do
    grep -qE -- "$1" <<<"$(screen)" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $1"
  return 1
}

# Waits for the file a typed line writes, then checks what it holds (one ECHO line).
check_file() {
  local what=$1 file=$2 expected=$3
  for _ in $(seq 100); do
    [ -s "$c/$file" ] && break
    sleep 0.1
  done
  local actual
  actual=$(tr -d '\r' <"$c/$file" 2>/dev/null || echo "(no file)")
  if [ "$actual" = "$expected" ]; then
    echo "ok   $what"
  else
    fail "$what: expected $(printf '%q' "$expected"), got $(printf '%q' "$actual")"
  fi
}

# The prompt is back after the last line: nothing is typed into a command still running.
prompt_again() {
  sleep 0.2
  for _ in $(seq 50); do
    [ "$(screen | grep -v '^$' | tail -n 1)" = 'C:\>' ] && return 0
    sleep 0.1
  done
  fail "no fresh prompt"
}

tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
  "cd '$c' && env BRIXSEL_DRIVE_C='$c' '$tmp/prefix/bin/brixcmd'; stty -a > '$tmp/stty.txt'; echo ended; sleep 30"
wait_screen '^C:\\>$'

# Printable keys and Backspace.
text 'echo abx'; keys BSpace; text 'c>t1.txt'; keys Enter
check_file "typed keys and Backspace" t1.txt abc
prompt_again
# F2 >: the last line up to ">".
text 'echo one>t2.txt'; keys Enter; prompt_again
keys F2; text '>'; text '>t3.txt'; keys Enter
check_file "F2 x copies the last line up to x" t3.txt one
prompt_again
# F1: one character of the last line at a time; what is typed then takes the place of the rest.
keys F1 F1 F1 F1 F1; text 'two>t4.txt'; keys Enter
check_file "F1 copies one character" t4.txt two
prompt_again
# F3: the rest of the last line.
keys F3 BSpace BSpace BSpace BSpace BSpace; text '5.txt'; keys Enter
check_file "F3 copies the rest" t5.txt two
prompt_again
# F4 >: skip up to ">", then Ins to put new text before it, and F3.
keys F4; text '>'; keys IC; text 'echo four'; keys F3; keys Enter
sleep 0.3
check_file "F4 x skips up to x" t5.txt four
prompt_again
# F5: the line becomes the template without being run; F3 then brings it back.
text 'echo five>t6.txt'; keys F5
wait_screen '^C:\\>echo five>t6\.txt@$'
[ -e "$c/t6.txt" ] && fail "F5 ran the line"
keys F3 Enter
check_file "F5 makes the line the template" t6.txt five
prompt_again
# Esc: the line is cancelled with "\" and a fresh line.
text 'echo bad>t7.txt'; keys Escape; sleep 0.2
wait_screen '^C:\\>echo bad>t7\.txt\\$'
text 'echo good>t7.txt'; keys Enter
check_file "Esc cancels the line" t7.txt good
prompt_again
# Left, Ins, Right: typing overwrites until Ins switches to inserting.
text 'echo ac>t8.txt'; keys Home Right Right Right Right Right Right; keys IC; text 'b'; keys Enter
check_file "Home, Right and Ins insert" t8.txt abc
prompt_again
text 'echo abc>t9.txt'; keys Left Left Left Left Left Left Left Left Left; text 'X'; keys Enter
check_file "Left and typing overwrites" t9.txt aXc
prompt_again
# Del inside the line.
text 'echo abxc>t10.txt'; keys Home Right Right Right Right Right Right Right DC; keys Enter
check_file "Del takes the character under the cursor" t10.txt abc
prompt_again
# End after Home.
text 'echo abc'; keys Home End; text '>t11.txt'; keys Enter
check_file "End goes to the end of the line" t11.txt abc
prompt_again
# Ctrl+Left and Ctrl+Right by word.
text 'echo b>t12.txt'; keys C-Left IC; text 'a'; keys Enter
check_file "Ctrl+Left goes back a word" t12.txt ab
prompt_again
text 'echo x y>t13.txt'; keys Home C-Right IC; text 'w'; keys Enter
check_file "Ctrl+Right goes on a word" t13.txt 'wx y'
prompt_again
# Keys the line input does not know are ignored, never put into the line.
text 'echo un'; keys F9 PPage Tab M-x; text 'k>t14.txt'; keys Enter
check_file "unknown keys are ignored" t14.txt unk
prompt_again
# Up and Down through the session's lines.
text 'echo h1>h1.txt'; keys Enter; prompt_again
text 'echo h2>h2.txt'; keys Enter; prompt_again
rm -f "$c/h1.txt" "$c/h2.txt"
keys Up Up Enter
check_file "Up walks back through the lines" h1.txt h1
[ -e "$c/h2.txt" ] && fail "Up ran the wrong line"
prompt_again
rm -f "$c/h1.txt"
keys Up Up Up Down Enter
check_file "Down comes forward again" h2.txt h2
[ -e "$c/h1.txt" ] && fail "Down ran the wrong line"
prompt_again

# Keys typed while a command runs show after the prompt that reads them, not where the cursor
# happened to be: TYPE waits for the FIFO while "echo ahead>ahead.txt" is typed.
keys C-l; sleep 0.2
text 'type slow.txt'; keys Enter; sleep 0.3
text 'echo ahead>ahead.txt'; keys Enter; sleep 0.3
grep -q 'echo ahead' <<<"$(screen)" && fail "the typed-ahead line was shown while TYPE ran"
printf 'from the fifo\r\n' >"$c/slow.txt"
check_file "the typed-ahead line runs" ahead.txt ahead
wait_screen '^C:\\>echo ahead>ahead\.txt$'
[ "$(screen | grep -c 'echo ahead')" = 1 ] || fail "the typed-ahead line shows more than once"
prompt_again

# CHOICE in a menu: a wrong key (beep), then B; and answered from a file.
text 'menu'; keys Enter
wait_screen '^Pick one \[A,B,C\]\?$'
text 'x'; sleep 0.2; text 'b'
check_file "CHOICE answered from the keyboard" took.txt b
wait_screen '^Pick one \[A,B,C\]\?B$'
prompt_again
rm -f "$c/took.txt"
text 'filemenu'; keys Enter
check_file "CHOICE answered from a file" took.txt c
prompt_again

# Ctrl+C drops the line typed so far.
text 'echo never>never.txt'; keys C-c
sleep 0.3
text 'echo after>after.txt'; keys Enter
check_file "Ctrl+C drops the half-typed line" after.txt after
[ -e "$c/never.txt" ] && fail "the line before Ctrl+C ran"
prompt_again

# COPY CON reads the console device itself: the terminal's own line input and echo, as before.
text 'copy con typed.txt'; keys Enter; sleep 0.3
text 'typed'; keys Enter
wait_screen '^typed$'
keys C-d
check_file "COPY CON gets the terminal's own line input" typed.txt typed
prompt_again

# A question's answer is read by the same line input and shown with its line end.
mkdir -p "$c/sub"
printf 'x' >"$c/sub/a.txt"
text 'del sub'; keys Enter
wait_screen '^Are you sure \(Y/N\)\?$'
text 'y'; keys Enter
wait_screen '^Are you sure \(Y/N\)\?y$'
for _ in $(seq 50); do [ -e "$c/sub/a.txt" ] || break; sleep 0.1; done
[ -e "$c/sub/a.txt" ] && fail "the answer to DEL's question was not taken"
prompt_again

text 'exit'; keys Enter
wait_screen '^ended$'
grep -qE '(^| )icanon( |$)' "$tmp/stty.txt" && grep -qE '(^| )echo( |$)' "$tmp/stty.txt" ||
  fail "the terminal was not put back: $(cat "$tmp/stty.txt")"

# A terminal that cannot be addressed keeps its own line input: Backspace is the terminal's.
tmux -L "$socket" kill-session -t e2e
tmux -L "$socket" -f /dev/null new-session -d -s e2e -x 80 -y 25 \
  "cd '$c' && env TERM=dumb BRIXSEL_DRIVE_C='$c' '$tmp/prefix/bin/brixcmd'; echo ended; sleep 30"
wait_screen '^C:\\>$'
text 'echo dumx'; keys BSpace; text 'b>dumb.txt'; keys Enter
check_file "a dumb terminal reads lines as before" dumb.txt dumb
text 'exit'; keys Enter
wait_screen '^ended$'

if [ "$failures" -ne 0 ]; then
  echo "--- screen:"
  screen
  exit 1
fi
echo "prompt e2e: all passed"
