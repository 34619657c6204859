#!/usr/bin/env bash
# Runs of the installed program while another process keeps swapping the packet directory PKT
# with a symbolic link to a directory outside every drive (renameat2 RENAME_EXCHANGE, so that
# at every moment one of the two names is the directory and the other the link). Whatever the
# timing, nothing outside may be created, written, renamed or deleted, and nothing read there
# may reach the output: a run may fail, never act outside. As root, as cron runs it, since a
# root run is the one that could reach any file (CI runs as root; any account shows the same).
#
# BRIXSEL_RACE_RUNS sets the number of runs (default 400, about 5 seconds; 4,000 take about 50).
# Every tenth run has openat2 refused as a kernel without it would (strace fault injection), so
# that the walk component by component meets the swaps too.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

SWAP=$1/tests/swap_names
if [ ! -x "$SWAP" ]; then
  echo "skip: no swap_names helper in $1/tests"
  exit 77
fi
RUNS=${BRIXSEL_RACE_RUNS:-400}
WALK_EVERY=${BRIXSEL_RACE_WALK_EVERY:-10}
WALK=
if strace -qq -o /dev/null -e inject=openat2:error=ENOSYS true 2>/dev/null; then
  WALK=yes
fi

bbs=$E2E_TMP/bbs
outside=$E2E_TMP/outside
mkdir -p "$bbs/PKT" "$outside"
printf 'C:\r\n\\PKT\r\nABC\r\n' >"$bbs/brixsel.cfg"
# The outside directory looks like a packet directory of its own, so that a run led there
# would find everything it looks for; its counter's number must never show in a run's output.
printf 'outside\r\n' >"$outside/uABC"
printf '777\r\n' >"$outside/ftp.ext"
printf '777\r\n' >"$outside/ftpext.old"
chmod 600 "$outside"/*
ln -s "$outside" "$bbs/LNK"

# Everything about the outside directory that a change would alter.
snapshot() {
  (cd "$outside" && find . -printf '%P %y %s %T@ %i %m\n' | sort && cat -- * 2>/dev/null | md5sum)
}
before=$(snapshot)

# The real packet directory, wherever the swaps have put it.
exec 9<"$bbs/PKT"
real=/proc/$$/fd/9
reset_packets() {
  rm -f "$real"/uABC* "$real"/ftp.ext "$real"/ftpext.old "$real"/r.bat "$real"/.ftp.ext.*
  printf 'packet\r\n' >"$real/uABC"
  printf '041\r\n' >"$real/ftp.ext"
}

(cd "$bbs" && exec "$SWAP" PKT LNK) >"$E2E_TMP/swaps" &
swapper=$!

changed=0
disclosed=0
declare -A codes=()
for ((i = 1; i <= RUNS; i++)); do
  reset_packets
  code=0
  run=("$BRIXSEL")
  if [ $((i % WALK_EVERY)) = 0 ] && [ -n "$WALK" ]; then
    run=(strace -f -qq -o /dev/null -e trace=openat2 -e inject=openat2:error=ENOSYS "$BRIXSEL")
  fi
  (cd "$bbs" && exec "${run[@]}") </dev/null >"$E2E_TMP/out" 2>&1 || code=$?
  codes[$code]=$((${codes[$code]:-0} + 1))
  # The number alone, not digits of another (a sanitizer's message names its process, whose
  # number may hold 777).
  if grep -qE '(^|[^0-9])777([^0-9]|$)' "$E2E_TMP/out"; then
    disclosed=$((disclosed + 1))
  fi
  now=$(snapshot)
  if [ "$now" != "$before" ]; then
    changed=$((changed + 1))
    if [ "$changed" -le 3 ]; then
      diff <(echo "$before") <(echo "$now") | sed 's/^/     /' || true
    fi
    # Put the outside back, so that each later run is judged on its own.
    rm -rf "${outside:?}"/* "$outside"/.[!.]* 2>/dev/null || true
    printf 'outside\r\n' >"$outside/uABC"
    printf '777\r\n' >"$outside/ftp.ext"
    printf '777\r\n' >"$outside/ftpext.old"
    chmod 600 "$outside"/*
    before=$(snapshot)
  fi
done

kill -TERM "$swapper"
wait "$swapper" || true
summary=""
for code in $(printf '%s\n' "${!codes[@]}" | sort -n); do summary+=" exit $code: ${codes[$code]};"; done
echo "$RUNS runs,$summary swaps: $(cat "$E2E_TMP/swaps")"
echo "outside changed after $changed runs; its counter shown by $disclosed runs"

e2e_check "runs that changed the outside directory" 0 "$changed"
e2e_check "runs that showed what the outside counter holds" 0 "$disclosed"
e2e_finish
