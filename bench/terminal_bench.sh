#!/usr/bin/env bash
# What a run costs on a real terminal (tmux, 80x25), with its commands carried out inside the
# program and with them run by a copy of the interpreter as processes: how often the program
# asks the terminal where its cursor is (counted on its writes with strace), and how long a run
# takes when every answer of the terminal arrives 50 ms late (a relay in between, as a slow
# remote link would be), against no delay.
#   bash bench/terminal_bench.sh BUILD_DIRECTORY
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/brixsel-terminal-bench-XXXXXX")
socket="brixsel-terminal-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$tmp"' EXIT
runs=5

cp "$build/brixcmd" "$tmp/brixcmd.com"
tree="$tmp/tree"
mkdir -p "$tree/PKT"
printf 'C:\r\n\\PKT\r\nABC\r\n' >"$tree/brixsel.cfg"
reset_tree() {
  rm -f "$tree/PKT/"*
  printf 'packet\r\n' >"$tree/PKT/uABC"
  printf '041\r\n' >"$tree/PKT/ftp.ext"
}

tmux -L "$socket" -f /dev/null new-session -d -s keep "sleep 3600"
# Runs a command line in a fresh 80x25 terminal and waits for it to end.
in_terminal() {
  rm -f "$tmp/done"
  tmux -L "$socket" kill-session -t run 2>/dev/null || true
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s run \
    "cd '$tree' && $1; touch '$tmp/done'; sleep 60"
  local waited=0
  until [ -e "$tmp/done" ]; do
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt 600 ] || { echo "a run did not end" >&2; exit 1; }
  done
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-34s %8s %14s %14s %10s\n' "commands" "queries" "run, ms" "answers +50 ms" "difference"
for way in inside processes; do
  settings="BRIXSEL_DRIVE_C='$tree'"
  [ "$way" = processes ] && settings="$settings BRIXSEL_DRIVE_D='$tmp' COMSPEC='D:\\BRIXCMD.COM'"
  reset_tree
  in_terminal "env $settings strace -f -qq -o '$tmp/trace' -e trace=write -xx -s 64 '$build/brixsel'"
  queries=$(grep -c 'write(.*\\x1b\\x5b\\x36\\x6e' "$tmp/trace" || true)
  for delay in 0 50; do
    : >"$tmp/times.$delay"
    for _ in $(seq "$runs"); do
      reset_tree
      in_terminal "env $settings python3 '$here/latency_relay.py' $delay '$build/brixsel' 2>>'$tmp/times.$delay'"
    done
  done
  fast=$(median <"$tmp/times.0")
  slow=$(median <"$tmp/times.50")
  label="inside the program"
  [ "$way" = processes ] && label="a copy of the interpreter"
  awk -v l="$label" -v q="$queries" -v f="$fast" -v s="$slow" \
    'BEGIN { printf "%-34s %8d %14.1f %14.1f %10.1f\n", l, q, f * 1000, s * 1000, (s - f) * 1000 }'
done
echo "target: no query, and no difference, with the commands inside the program"
