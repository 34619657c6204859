#!/usr/bin/env bash
# The installed program as a user meets it: complete runs and the recovery rules in a real
# 80x25 terminal, on real packet trees.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

title="Quorvane(tm) FTP Tarnwick Packet Extension Incrementer"
notice="Copyright (c) 2026 Brixsel"

echo "# an ordinary run"
tree="$E2E_TMP/ordinary"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
e2e_start "$tree" "'$BRIXSEL'"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "title from row 1, column 15" "$(printf '%14s%s' '' "$title")" "$(e2e_row 1)"
e2e_check "notice from row 2, column 25" "$(printf '%24s%s' '' "$notice")" "$(e2e_row 2)"
e2e_check "announcement on row 8" "Your packet, UABC, is about to be renamed to UABC.041" "$(e2e_row 8)"
e2e_check "rows 3 to 7 blank" "" "$(e2e_screen | sed -n '3,7p' | tr -d ' \n')"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"
e2e_check "packet renamed" "ftp.ext ftpext.old uABC.041" "$(ls "$tree/PKT" | tr '\n' ' ' | sed 's/ $//')"
e2e_check "counter advanced" "$(printf '042\r\n' | od -An -c)" "$(od -An -c "$tree/PKT/ftp.ext")"
e2e_check "backup of the old counter" "$(printf '041\r\n' | od -An -c)" "$(od -An -c "$tree/PKT/ftpext.old")"

echo "# a second run gives the next packet the next extension"
printf 'next packet\r\n' >"$tree/PKT/uABC"
e2e_start "$tree" "'$BRIXSEL'"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "second packet renamed" "ftp.ext ftpext.old uABC.041 uABC.042" "$(ls "$tree/PKT" | tr '\n' ' ' | sed 's/ $//')"
e2e_check "counter advanced again" "$(printf '043\r\n' | od -An -c)" "$(od -An -c "$tree/PKT/ftp.ext")"

echo "# no configuration file"
tree="$E2E_TMP/noconfig"
mkdir -p "$tree"
e2e_start "$tree" "'$BRIXSEL'"
e2e_check "exit code" 1 "$(e2e_wait_status)"
e2e_check "title" "$(printf '%14s%s' '' "$title")" "$(e2e_row 1)"
e2e_check "row 12" "Config file missing or in error. Please correct." "$(e2e_row 12)"
e2e_check "otherwise clear" "" "$(e2e_screen | sed -e '1,2d' -e '12d' | tr -d ' \n')"
e2e_check "nothing touched" "" "$(ls -A "$tree")"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"

echo "# a missing packet"
tree="$E2E_TMP/nopacket"
e2e_tree "$tree" "C:" "\\PKT" "XYZ"
e2e_start "$tree" "'$BRIXSEL'"
e2e_check "exit code" 1 "$(e2e_wait_status)"
e2e_check "row 12" "Your UXYZ file missing or in error. Please correct." "$(e2e_row 12)"
e2e_check "counter not touched" "$(printf '041\r\n' | od -An -c)" "$(od -An -c "$tree/PKT/ftp.ext")"

echo "# a missing counter file is created"
tree="$E2E_TMP/nocounter"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
rm "$tree/PKT/ftp.ext"
e2e_start "$tree" "'$BRIXSEL'"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "row 14" "Creating missing file....." "$(e2e_row 14)"
e2e_check "announcement names 000" "Your packet, UABC, is about to be renamed to UABC.000" "$(e2e_row 8)"
e2e_check "packet gets .000" 1 "$([ -f "$tree/PKT/uABC.000" ] && echo 1 || echo 0)"
e2e_check "counter ends at 001" "$(printf '001\r\n' | od -An -c)" "$(od -An -c "$tree/PKT/ftp.ext")"

echo "# a configuration of two lines"
tree="$E2E_TMP/twolines"
e2e_tree "$tree" "C:" "\\PKT"
e2e_start "$tree" "'$BRIXSEL'"
e2e_wait_screen "Hit any key to return to system" || true
e2e_check "row 1 after the clear" "Unrecoverable error-- 62" "$(e2e_row 1)"
e2e_check "row 2 empty" "" "$(e2e_row 2)"
e2e_check "report" "Input past end of file in line 0 of module BRIXSEL  at address" \
  "$(e2e_row 3 | sed 's/ [0-9A-F]\{4\}:[0-9A-F]\{4\}$//')"
e2e_check "still waiting for a key" "" "$(cat "$E2E_TMP/status" 2>/dev/null)"
# Keys typed before the short wait is over are discarded, as they should be.
sleep 0.5
e2e_keys x
e2e_check "exit code" 2 "$(e2e_wait_status)"

echo "# the working directory's lock cannot be had"
# A FIFO where the lock file belongs: no lock, and the run stops before its first change with
# the reason on standard error, after the banner, the cursor back below it.
tree="$E2E_TMP/nolock"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
mkfifo "$tree/PKT/.brixsel.lock"
e2e_start "$tree" "'$BRIXSEL'"
e2e_check "exit code" 4 "$(e2e_wait_status)"
e2e_check "title" "$(printf '%14s%s' '' "$title")" "$(e2e_row 1)"
e2e_check "the reason from row 3" \
  "brixsel: $tree/PKT cannot be locked for the run: .brixsel.lock is not a regular file; nothing" \
  "$(e2e_screen | sed -n '3,$p' | tr -d '\n' | grep -o "brixsel: .*; nothing")"
e2e_check "no announcement" "" "$(e2e_row 8)"
e2e_check "cursor visible" 1 "$(e2e_cursor_visible)"
e2e_check "nothing touched" "ftp.ext uABC" "$(ls "$tree/PKT" | tr '\n' ' ' | sed 's/ $//')"

echo "# BRIXSEL_LOCK=none: a run without the lock says so when it ends"
rm "$tree/PKT/.brixsel.lock"
e2e_start "$tree" "BRIXSEL_LOCK=none '$BRIXSEL'"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "announcement on row 8" "Your packet, UABC, is about to be renamed to UABC.041" "$(e2e_row 8)"
e2e_check "the note after the run's rows" "brixsel: BRIXSEL_LOCK=none: the run in $tree/PKT took no lock;" \
  "$(e2e_screen | sed -n '9,$p' | tr -d '\n' | grep -o "brixsel: BRIXSEL_LOCK=none: .* took no lock;")"
e2e_check "no lock file made" "ftp.ext ftpext.old uABC.041" "$(ls -A "$tree/PKT" | tr '\n' ' ' | sed 's/ $//')"

echo "# standard output redirected to a file"
tree="$E2E_TMP/redirected"
e2e_tree "$tree" "C:" "\\PKT" "ABC"
e2e_start "$tree" "'$BRIXSEL' > out.txt"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "banner lines each ended by CR LF" \
  "$(printf '%s\r\n%s\r\n' "$title" "$notice" | od -An -c)" "$(head -c 84 "$tree/out.txt" | od -An -c)"
e2e_check "the announcement follows" "Your packet, UABC, is about to be renamed to UABC.041" \
  "$(sed -n 3p "$tree/out.txt" | tr -d '\r')"

e2e_finish
