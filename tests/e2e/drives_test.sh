#!/usr/bin/env bash
# Drives as a user sets them up: BRIXSEL_DRIVE_<letter> variables, DOS names over host names
# in any case, and the start refused when the start directory lies on no drive.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

listing() { ls "$1" | tr '\n' ' ' | sed 's/ $//'; }

echo "# the run starts on the drive that holds the start directory"
cdrive="$E2E_TMP/cdrive"
ddrive="$E2E_TMP/ddrive"
mkdir -p "$cdrive" "$ddrive/Start" "$ddrive/Packets"
printf 'D:\r\n\\PACKETS\r\nABC\r\n' >"$ddrive/Start/brixsel.cfg"
printf 'packet\r\n' >"$ddrive/Packets/UABC"
printf '041\r\n' >"$ddrive/Packets/FTP.EXT"
printf 'not a DOS name\r\n' >"$ddrive/Packets/Long file name.txt"
e2e_start "$ddrive/Start" "env BRIXSEL_DRIVE_C='$cdrive' BRIXSEL_DRIVE_D='$ddrive' '$BRIXSEL'"
e2e_check "exit code" 0 "$(e2e_wait_status)"
e2e_check "announcement on row 8" "Your packet, UABC, is about to be renamed to UABC.041" "$(e2e_row 8)"
e2e_check "renamed as written, counter kept under its own name, backup in lower case" \
  "FTP.EXT Long file name.txt ftpext.old uABC.041" "$(listing "$ddrive/Packets")"
e2e_check "counter advanced" "$(printf '042\r\n' | od -An -c)" "$(od -An -c "$ddrive/Packets/FTP.EXT")"
e2e_check "no DOS name: untouched" "not a DOS name" "$(tr -d '\r' <"$ddrive/Packets/Long file name.txt")"
e2e_check "nothing on C:" "" "$(listing "$cdrive")"

echo "# a start directory on no drive"
mkdir -p "$E2E_TMP/elsewhere"
e2e_start "$E2E_TMP/elsewhere" "env BRIXSEL_DRIVE_C='$cdrive' '$BRIXSEL' 2>'$E2E_TMP/err'"
e2e_check "exit code" 4 "$(e2e_wait_status)"
e2e_check "one line" 1 "$(wc -l <"$E2E_TMP/err")"
e2e_check "names the directory" 1 "$(grep -cF "$E2E_TMP/elsewhere" "$E2E_TMP/err")"
e2e_check "names the variable" 1 "$(grep -cF "BRIXSEL_DRIVE_C" "$E2E_TMP/err")"
e2e_check "the screen untouched" "" "$(e2e_screen | tr -d ' \n')"

echo "# a start directory whose path is no DOS path"
mkdir -p "$cdrive/My Packets"
e2e_start "$cdrive/My Packets" "env BRIXSEL_DRIVE_C='$cdrive' '$BRIXSEL' 2>'$E2E_TMP/err'"
e2e_check "exit code" 4 "$(e2e_wait_status)"
e2e_check "names the directory" 1 "$(grep -cF "My Packets" "$E2E_TMP/err")"
e2e_check "names the variable" 1 "$(grep -cF "BRIXSEL_DRIVE_C" "$E2E_TMP/err")"

e2e_finish
