#!/usr/bin/env bash
# Every way the new counter's write, flush or close can fail, injected with strace at that very
# call: the new file is abandoned, ftp.ext keeps exactly what it held, no temporary file is
# left, and the run reports the failure as the mapping gives it (61 for a full disk, 57 for an
# I/O error, 75 for a refusal), as the same faults give when a file is written in place. A run
# killed at the counter's write leaves its temporary file; the next run removes it.
#
# Needs strace; says so and is skipped without it.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

if ! command -v strace >/dev/null; then
  echo "SKIP: needs strace"
  e2e_finish
  exit 77
fi

tree="$E2E_TMP/t"
fresh_tree() {
  rm -rf "$tree"
  e2e_tree "$tree" "C:" "\\PKT" "ABC"
}

# The run under strace, with the options given; its exit code in $code, its output in out.
traced_run() {
  # The sanitizer's leak check cannot work under ptrace.
  (cd "$tree" && ASAN_OPTIONS=detect_leaks=0 strace -qq -o "$E2E_TMP/trace" "$@" \
    "$BRIXSEL" </dev/null >"$E2E_TMP/out" 2>&1) && code=0 || code=$?
}

# Which call of `call` (counted in the program's own process) is the first on a file whose
# path matches `file`, in a run without faults; empty when there is none.
ordinal_of() {
  local call=$1 file=$2
  fresh_tree
  traced_run -y -e trace="$call" -e signal=none
  awk -v call="$call(" -v file="$file" '
    index($0, call) == 1 { n++; if ($0 ~ file) { print n; exit } }' "$E2E_TMP/trace"
}

temporaries() { find "$tree/PKT" -maxdepth 1 -name '.ftp.ext.*' | wc -l; }
reported() { grep -o 'Unrecoverable error-- [0-9]*' "$E2E_TMP/out" | head -1 | grep -o '[0-9]*$'; }

faults=(
  "write ENOSPC 61" "write EDQUOT 61" "write EFBIG 61" "write EIO 57" "write EACCES 75"
  "fsync EIO 57" "close EIO 57"
)

echo "# a fault at the new counter's own call"
caught=0
for fault in "${faults[@]}"; do
  read -r call errno number <<<"$fault"
  # The count of calls varies a little from run to run (a directory read again when its time
  # stamp is too fresh to trust), so the fault is tried until it lands on the counter's call.
  hit=no
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    n=$(ordinal_of "$call" '/PKT/[.]ftp[.]ext[.]')
    [ -n "$n" ] || break
    fresh_tree
    traced_run -y -e trace="$call" -e signal=none -e inject="$call:error=$errno:when=$n"
    if grep 'INJECTED' "$E2E_TMP/trace" | grep -q '/PKT/[.]ftp[.]ext[.]'; then
      hit=yes
      break
    fi
  done
  if [ "$hit" = no ]; then
    e2e_check "$errno on the new counter's $call: the fault landed there" yes no
    continue
  fi
  result="$code $(reported) [$(od -An -c "$tree/PKT/ftp.ext" | tr -s ' ')] $(temporaries)"
  expected="2 $number [ 0 4 1 \r \n] 0"
  e2e_check "$errno on the new counter's $call: exit, report, ftp.ext, temporary files" \
    "$expected" "$result"
  [ "$result" = "$expected" ] && caught=$((caught + 1))
done
echo "# $caught of ${#faults[@]} faults left the counter as it was and were reported as mapped"

echo "# a run killed at the new counter's write leaves its temporary file; the next one removes it"
for _ in 1 2 3 4 5 6 7 8 9 10; do
  n=$(ordinal_of write '/PKT/[.]ftp[.]ext[.]')
  fresh_tree
  traced_run -y -e trace=write -e signal=none -e inject="write:signal=SIGKILL:when=$n"
  grep 'INJECTED' "$E2E_TMP/trace" | grep -q '/PKT/[.]ftp[.]ext[.]' && break
done 2>/dev/null
e2e_check "the killed run left a temporary counter" 1 "$(temporaries)"
e2e_check "the killed run left the counter as it was" "041" "$(tr -d '\r\n' <"$tree/PKT/ftp.ext")"
mkdir "$tree/PKT/.ftp.ext.brixa1"
ln -s "$tree/brixsel.cfg" "$tree/PKT/.ftp.ext.brixa2"
printf 'x' >"$tree/PKT/.ftp.ext.other"
printf 'next\r\n' >"$tree/PKT/uABC"
(cd "$tree" && "$BRIXSEL" </dev/null >"$E2E_TMP/out" 2>&1) && code=0 || code=$?
e2e_check "the next run found the number taken and advanced past it" "5 042" \
  "$code $(tr -d '\r\n' <"$tree/PKT/ftp.ext")"
left=$(cd "$tree/PKT" && ls -A | grep '^\.ftp\.ext\.' | tr '\n' ' ')
e2e_check "only the left-over counter file was removed: a directory, a link, other names stay" \
  ".ftp.ext.brixa1 .ftp.ext.brixa2 .ftp.ext.other " "$left"
e2e_finish
