# Helpers for the tests that run the installed program in a real terminal (tmux, 80 by 25).
# Source it, then call e2e_setup with the build directory.
#
# Every test runs both ways the program can carry out its commands: with the bundled
# interpreter inside the program (the default), and with BRIXSEL_E2E_INTERPRETER=external
# through a copy of brixcmd at a path of its own, Z:\BRIXCOPY.COM, which COMSPEC names and which
# the program therefore starts as a process of its own. $E2E_INTERPRETER is that file.
set -euo pipefail
# shellcheck source=../../tools/lib/forget_harness_settings.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/lib/forget_harness_settings.sh"

e2e_setup() {
  local build=$1
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/brixsel-e2e-XXXXXX")
  E2E_SOCKET="brixsel-e2e-$$-$RANDOM"
  trap e2e_cleanup EXIT
  cmake --install "$build" --prefix "$E2E_TMP/prefix" >/dev/null
  BRIXSEL="$E2E_TMP/prefix/bin/brixsel"
  E2E_INTERPRETER="$E2E_TMP/prefix/share/brixsel/z/command.com"
  if [ "${BRIXSEL_E2E_INTERPRETER:-}" = external ]; then
    E2E_INTERPRETER="$E2E_TMP/prefix/share/brixsel/z/brixcopy.com"
    cp "$E2E_TMP/prefix/bin/brixcmd" "$E2E_INTERPRETER"
    export COMSPEC='Z:\BRIXCOPY.COM'
  else
    unset COMSPEC
  fi
  forget_harness_settings
  E2E_FAILURES=0
}

e2e_cleanup() {
  tmux -L "$E2E_SOCKET" kill-server 2>/dev/null || true
  chmod -R u+rwx "$E2E_TMP" 2>/dev/null || true
  rm -rf "$E2E_TMP"
}

# A packet tree: brixsel.cfg with the given lines (CR LF), PKT/uABC and PKT/ftp.ext holding 041.
e2e_tree() {
  local tree=$1
  shift
  mkdir -p "$tree/PKT"
  : >"$tree/brixsel.cfg"
  local line
  for line in "$@"; do printf '%s\r\n' "$line" >>"$tree/brixsel.cfg"; done
  printf 'packet\r\n' >"$tree/PKT/uABC"
  printf '041\r\n' >"$tree/PKT/ftp.ext"
}

# Starts a command in a fresh terminal, 80x25 unless a width and height are given; its exit
# code lands in $E2E_TMP/status.
e2e_start() {
  local dir=$1 command=$2 width=${3:-80} height=${4:-25}
  rm -f "$E2E_TMP/status"
  # A session that stays keeps the server up while the last run's session goes away, so the
  # next session never meets a server that is shutting down.
  tmux -L "$E2E_SOCKET" has-session -t keep 2>/dev/null ||
    tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$E2E_SOCKET" kill-session -t run 2>/dev/null || true
  tmux -L "$E2E_SOCKET" -f /dev/null new-session -d -x "$width" -y "$height" -s run \
    "cd '$dir' && $command; echo \$? > '$E2E_TMP/status'; sleep 600"
  tmux -L "$E2E_SOCKET" set-option -t run status off >/dev/null
}

e2e_keys() { tmux -L "$E2E_SOCKET" send-keys -t run "$@"; }

# Waits up to $2 seconds (default 10) for the program to end; prints its exit code.
e2e_wait_status() {
  local limit=${1:-10} waited=0
  while [ ! -s "$E2E_TMP/status" ]; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 10)) ] && { echo timeout; return 0; }
  done
  cat "$E2E_TMP/status"
}

# Waits until the screen shows the text.
e2e_wait_screen() {
  local text=$1 limit=${2:-10} waited=0
  # The screen is taken whole first: grep -q stopping early would fail the pipe.
  until grep -qF -- "$text" <<<"$(e2e_screen)"; do
    sleep 0.1
    waited=$((waited + 1))
    [ "$waited" -ge $((limit * 10)) ] && return 1
  done
}

e2e_screen() { tmux -L "$E2E_SOCKET" capture-pane -p -t run; }
# Row n (from 1) of the screen, trailing blanks kept off.
e2e_row() { e2e_screen | sed -n "${1}p" | sed 's/ *$//'; }
e2e_cursor_visible() { tmux -L "$E2E_SOCKET" display -p -t run '#{cursor_flag}'; }
# The program's process on the run's terminal, by its name, which its watcher (brixsel-watch)
# does not share; its command line depends on how it was started (an emulator started through
# binfmt_misc shows its own path before the program's).
e2e_program_pid() {
  local tty
  tty=$(tmux -L "$E2E_SOCKET" display -p -t run '#{pane_tty}')
  ps -t "${tty#/dev/}" -o pid=,comm= | awk '$2 == "brixsel" { print $1 }'
}

e2e_check() {
  local what=$1 expected=$2 actual=$3
  if [ "$expected" == "$actual" ]; then
    echo "ok   $what"
  else
    echo "FAIL $what"
    echo "     expected: $(printf '%q' "$expected")"
    echo "     actual:   $(printf '%q' "$actual")"
    E2E_FAILURES=$((E2E_FAILURES + 1))
  fi
}

e2e_finish() {
  if [ "$E2E_FAILURES" -ne 0 ]; then
    echo "--- screen:"
    e2e_screen || true
    exit 1
  fi
}
