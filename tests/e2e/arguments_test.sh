#!/usr/bin/env bash
# The command line as a Unix user tries it first: --help and --version answer, any other
# argument is refused, and none of them touches the packet tree or the screen. A program
# without its interpreter says so before its first step.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
BRIXCMD="$E2E_TMP/prefix/bin/brixcmd"
tree="$E2E_TMP/tree"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
untouched="ftp.ext uABC"

# Runs a command in the tree with no terminal: $out, $err and $code.
run_plain() {
  local code=0
  (cd "$tree" && "$@") >"$E2E_TMP/out" 2>"$E2E_TMP/err" </dev/null || code=$?
  out=$(cat "$E2E_TMP/out")
  err=$(cat "$E2E_TMP/err")
  code_=$code
}
# The first line of $1, cut to the length of $2.
first() {
  local line=${1%%$'\n'*}
  echo "${line:0:${#2}}"
}
packets() { ls "$tree/PKT" | tr '\n' ' ' | sed 's/ $//'; }

echo "# --help in a terminal: the usage, the screen not cleared, the packet kept"
e2e_start "$tree" "echo before; '$BRIXSEL' --help"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "the line before stays" "before" "$(e2e_row 1)"
e2e_check "usage on the screen" "Usage: brixsel [--check | --help | --version]" "$(e2e_row 2)"
e2e_check "packet untouched" "$untouched" "$(packets)"

echo "# the answers and refusals, table"
# arguments ; exit code ; the first line of stdout starts with ; that of stderr
while IFS=';' read -r args code stdout stderr; do
  read -r -a argv <<<"$args"
  run_plain "$BRIXSEL" "${argv[@]}"
  e2e_check "brixsel $args: exit code" "$code" "$code_"
  e2e_check "brixsel $args: standard output" "$stdout" "$(first "$out" "$stdout")"
  e2e_check "brixsel $args: standard error" "$stderr" "$(first "$err" "$stderr")"
  e2e_check "brixsel $args: one line at most on standard error" 1 "$([ "$(wc -l <<<"$err")" -le 1 ] && echo 1)"
  e2e_check "brixsel $args: packet untouched" "$untouched" "$(packets)"
done <<'TABLE'
--help;0;Usage: brixsel [--check | --help | --version];
-h;0;Usage: brixsel [--check | --help | --version];
--version;0;brixsel 1.;
--check;0;drives C: ;
-n;0;drives C: ;
--check --help;0;Usage: brixsel;
-x;4;;brixsel: unexpected argument -x (nothing was done); usage: brixsel [--check | --help | --version]
--check -x;4;;brixsel: unexpected argument -x
foo bar;4;;brixsel: unexpected argument foo
--help extra;0;Usage: brixsel;
/?;0;Usage: brixsel [--check | --help | --version];
TABLE

while IFS=';' read -r args stdout; do
  run_plain "$BRIXCMD" "$args"
  e2e_check "brixcmd $args: exit code" 0 "$code_"
  e2e_check "brixcmd $args: standard output" "$stdout" "$(first "$out" "$stdout")"
  e2e_check "brixcmd $args: nothing on standard error" "" "$err"
done <<'TABLE'
--help;Usage: brixcmd [/C command line]
/?;Usage: brixcmd [/C command line]
--version;brixcmd 1.
TABLE
e2e_check "packet still untouched" "$untouched" "$(packets)"

echo "# a program copied away from its interpreter stops before its first step"
mkdir -p "$E2E_TMP/lonely/bin"
cp "$BRIXSEL" "$E2E_TMP/lonely/bin/brixsel"
e2e_start "$tree" "echo before; env -u COMSPEC '$E2E_TMP/lonely/bin/brixsel' 2>'$E2E_TMP/err'"
e2e_check "exit code" 4 "$(e2e_wait_status)"
e2e_check "the screen is not cleared" "before" "$(e2e_row 1)"
e2e_check "one line names it and where it was looked for" \
  "brixsel: the command interpreter Z:\\COMMAND.COM is missing (looked for $E2E_TMP/lonely/bin/z/command.com and $E2E_TMP/lonely/share/brixsel/z/command.com): reinstall brixsel, or set COMSPEC to an interpreter" \
  "$(cat "$E2E_TMP/err")"
e2e_check "packet untouched" "$untouched" "$(packets)"
e2e_check "a broken link on Z: is missing too" 4 "$(
  mkdir -p "$E2E_TMP/broken/bin" "$E2E_TMP/broken/share/brixsel/z"
  cp "$BRIXSEL" "$E2E_TMP/broken/bin/brixsel"
  ln -s ../../../bin/gone "$E2E_TMP/broken/share/brixsel/z/command.com"
  cd "$tree" && env -u COMSPEC "$E2E_TMP/broken/bin/brixsel" >/dev/null 2>&1 </dev/null; echo $?
)"
echo "# a configuration saved as UTF-16 or with a byte-order mark stops before the first step"
cp "$tree/brixsel.cfg" "$E2E_TMP/plain.cfg"
while IFS=';' read -r form make; do
  bash -c "$make" <"$E2E_TMP/plain.cfg" >"$tree/brixsel.cfg"
  run_plain env -u COMSPEC "$BRIXSEL"
  e2e_check "$form: exit code" 4 "$code_"
  e2e_check "$form: one line names the file and what to do" \
    "brixsel: brixsel.cfg in $tree ${make##*# }: save it as plain text (ANSI/ASCII) and run again (nothing was done)" \
    "$err"
  e2e_check "$form: nothing on standard output" "" "$out"
  e2e_check "$form: packet untouched" "$untouched" "$(packets)"
done <<'TABLE'
UTF-8 with a mark;printf '\357\273\277'; cat # begins with a UTF-8 byte-order mark
UTF-16LE with a mark;iconv -f ASCII -t UTF-16 # is saved as UTF-16
UTF-16BE with a mark;printf '\376\377'; iconv -f ASCII -t UTF-16BE # is saved as UTF-16
UTF-16LE without a mark;iconv -f ASCII -t UTF-16LE # is saved as UTF-16
TABLE
cp "$E2E_TMP/plain.cfg" "$tree/brixsel.cfg"
e2e_finish
