#!/usr/bin/env bash
# The program and the interpreter started with standard input, output and error closed, as a
# daemon may start them: what they print must not end up in the files they open.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

tree="$E2E_TMP/tree"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
(cd "$tree" && setsid "$BRIXSEL" <&- >&- 2>&-) || true
e2e_check "the counter went on" "$(printf '042\r\n')" "$(cat "$tree/PKT/ftp.ext")"
e2e_check "the backup holds the old counter alone" "$(printf '041\r\n')" \
  "$(cat "$tree/PKT/ftpext.old")"

printf 'packet\r\n' >"$tree/PKT/a.txt"
(cd "$tree/PKT" && BRIXSEL_DRIVE_C="$tree" "$E2E_TMP/prefix/bin/brixcmd" /C copy a.txt b.txt \
  <&- >&- 2>&-) || true
e2e_check "the interpreter's copy holds the file alone" "$(printf 'packet\r\n')" \
  "$(cat "$tree/PKT/b.txt")"
e2e_finish
