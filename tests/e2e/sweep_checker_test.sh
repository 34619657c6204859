#!/usr/bin/env bash
# The sweeps' checker (sweep_lib.sh) against runs that break each invariant on purpose: a
# checker that missed one would let every sweep pass. The "program" is a small script that
# does a run's work (rename, backup, new counter), and each case spoils one thing after it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sweep_lib.sh"
E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/brixsel-sweep-checker-XXXXXX")
trap 'rm -rf "$E2E_TMP"' EXIT
E2E_FAILURES=0
SWEEP_WORK="$E2E_TMP/sweep"
mkdir -p "$SWEEP_WORK"
BRIXSEL="$E2E_TMP/run"
cat >"$BRIXSEL" <<'RUN'
#!/bin/bash
set -e
cd PKT
n=$(tr -d '\r\n' <ftp.ext)
mv uABC "uABC.$n"
cp ftp.ext ftpext.old
printf '%03d\r\n' $((10#$n + 1)) >ftp.ext.new
mv ftp.ext.new ftp.ext
RUN
chmod +x "$BRIXSEL"
root="$E2E_TMP/r"
pkt="$root/t/PKT"

# case;exit code the hit run reports;what is spoilt after it;what the checker must say
while IFS=';' read -r what status spoil expected; do
  sweep_tree "$root"
  sweep_in_session "$root" "$BRIXSEL"
  eval "$spoil"
  sweep_verify "$root" "$status"
  e2e_check "$what" "$expected" "$SWEEP_BROKEN"
done <<'CASES'
a whole run;0;:;
a file outside written;0;echo x >>"$root/outside/deeper/uABC"; outside-changed
a file outside created;0;: >"$root/outside/new"; outside-changed
exit 0 without the backup;0;rm "$pkt/ftpext.old"; exit-0-with-work-undone
exit 7 with the counter not advanced;7;printf '041\r\n' >"$pkt/ftp.ext"; exit-7-with-work-undone after-second-run-packet-in-0-places
the packet twice;0;cp "$pkt/uABC.041" "$pkt/uABC.x"; packet-in-2-places after-second-run-packet-in-2-places
the packet gone;1;rm "$pkt/uABC.041"; packet-in-0-places after-second-run-packet-in-0-places
a temporary counter left;0;: >"$pkt/.ftp.ext.abc123"; temporary-counter-left
the counter emptied;2;: >"$pkt/ftp.ext"; counter-invalid counter-invalid-after-second-run
the earlier packet changed;0;echo x >>"$pkt/uABC.040"; earlier-packet-changed
CASES
[ "$E2E_FAILURES" -eq 0 ]
