#!/usr/bin/env bash
# The ready-made unattended set-ups of contrib/ as a sysop installs them: the systemd units pass
# systemd-analyze verify without a word, the cron line does a complete run when a packet waits
# and says nothing when none does but speaks up when a run needs looking at, and the Task
# Scheduler task is well-formed XML that starts its .cmd from the zip's folder, which starts
# brixsel.exe there.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/install_lib.sh"
top=$(cd "$(dirname "$0")/../.." && pwd)
need_tools systemd-analyze xmllint

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
examples="$prefix/share/doc/brixsel/examples"
for file in README.md cron/brixsel systemd/brixsel.service systemd/brixsel.timer \
  systemd/brixsel.path; do
  cmp -s "$examples/$file" "$top/contrib/$file" || fail "the install has no examples/$file"
done

# The set-ups name the program as the Debian package installs it and the BBS of the README;
# here they are this install and a tree of the test's own.
make_tree "$tmp/bbs"
place() {
  sed -e "s|/usr/bin/brixsel|$prefix/bin/brixsel|g" -e "s|/srv/bbs|$tmp/bbs|g" "$1" >"$2"
}

# --- systemd: every unit verifies cleanly, alone and together (the timer and the path unit
# name the service). Warnings count: an unknown key is only "ignored".
mkdir "$tmp/units"
for unit in brixsel.service brixsel.timer brixsel.path; do
  place "$top/contrib/systemd/$unit" "$tmp/units/$unit"
done
said=$(cd "$tmp/units" && MANPATH="$prefix/share/man" systemd-analyze verify \
  brixsel.service brixsel.timer brixsel.path 2>&1) || fail "systemd-analyze verify failed: $said"
[ -z "$said" ] || fail "systemd-analyze verify warns: $said"
grep -qx 'ExecStart=/usr/bin/brixsel' "$top/contrib/systemd/brixsel.service" ||
  fail "the service does not start the packaged program"
grep -qx 'PathExistsGlob=/srv/bbs/PKT/\[uU\]\[aA\]\[bB\]\[cC\]' "$top/contrib/systemd/brixsel.path" ||
  fail "the path unit does not wait for the packet by its DOS name in any case"
# The same glob that starts the service is the one its condition tests.
glob=$(sed -n 's/^PathExistsGlob=//p' "$tmp/units/brixsel.path")
grep -qxF "ConditionPathExistsGlob=$glob" "$tmp/units/brixsel.service" ||
  fail "the service's condition is not the path unit's glob"
# A verify that would pass anything is no test: a misspelt key must be heard.
sed 's/^OnCalendar=/OnCalender=/' "$tmp/units/brixsel.timer" >"$tmp/units/broken.timer"
said=$(cd "$tmp/units" && MANPATH="$prefix/share/man" systemd-analyze verify broken.timer 2>&1 ||
  true)
[ -n "$said" ] || fail "systemd-analyze verify says nothing of a misspelt key"
echo "ok   the systemd units verify"

# --- cron: the line's command, as cron's /bin/sh runs it.
line=$(grep -v '^#' "$top/contrib/cron/brixsel" | grep -v '^SHELL=' | grep -v '^$')
[ "$(wc -l <<<"$line")" -eq 1 ] || fail "the cron file holds more than one job"
read -r minute hour day month weekday user command <<<"$line"
[ "$minute $hour $day $month $weekday $user" = "*/5 * * * * bbs" ] ||
  fail "the cron line is not every five minutes as the user bbs: $line"
case $command in *%*) fail "the cron command holds a %, which cron turns into a line end" ;; esac
place <(echo "$command") "$tmp/cron.sh"
cron_run() { run_in "$tmp/bbs" sh "$tmp/cron.sh"; }

cron_run
[ "$status" -eq 0 ] && [ ! -s "$tmp/out" ] || fail "the cron job spoke after a run that went well"
[ -f "$tmp/bbs/PKT/uABC.041" ] || fail "the cron job did not number the packet"
before=$(cat "$tmp/bbs/PKT/ftp.ext")
cron_run
[ ! -s "$tmp/out" ] && [ "$(cat "$tmp/bbs/PKT/ftp.ext")" = "$before" ] ||
  fail "with no packet waiting the cron job ran or spoke"
printf 'packet' >"$tmp/bbs/PKT/uABC"
: >"$tmp/bbs/PKT/uABC.042"
cron_run
grep -q '^brixsel ended with exit code 5:' "$tmp/out" ||
  fail "a packet that kept its name was not reported by the cron job"
echo "ok   the cron line"

# --- the Task Scheduler task and its .cmd.
xml="$top/contrib/windows/brixsel-task.xml"
xmllint --noout "$xml" || fail "the task XML is not well-formed"
ns='http://schemas.microsoft.com/windows/2004/02/mit/task'
command=$(xmllint --xpath "string(//*[local-name()='Exec' and namespace-uri()='$ns']/*[local-name()='Command'])" "$xml")
[ "$command" = 'C:\brixsel\contrib\brixsel-task.cmd' ] ||
  fail "the task starts '$command', not the .cmd of the folder unpacked as C:\\brixsel"
# The .cmd lies in contrib\ of the zip's folder, and starts the brixsel.exe beside contrib\.
grep -q 'DESTINATION contrib)' "$top/cmake/packaging_windows.cmake" &&
  grep -q 'contrib/windows/brixsel-task.cmd' "$top/cmake/packaging_windows.cmake" ||
  fail "the zip holds no contrib\\brixsel-task.cmd"
grep -qF '"%~dp0..\brixsel.exe"' "$top/contrib/windows/brixsel-task.cmd" ||
  fail "the .cmd does not start the brixsel.exe of its folder"
# cmd.exe reads a batch file by its CR LF lines.
[ "$(grep -c $'\r$' "$top/contrib/windows/brixsel-task.cmd")" -eq \
  "$(wc -l <"$top/contrib/windows/brixsel-task.cmd")" ] || fail "the .cmd has lines without CR LF"
echo "ok   the Task Scheduler task"
