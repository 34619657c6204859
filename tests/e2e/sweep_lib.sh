# The sweeps' shared parts: a run of the installed program hit at one point (a system call of
# the program or of one of the interpreter processes it starts), and one check of what every
# such point must leave. Source it after lib.sh and e2e_setup, then call sweep_init.
#
# A point is "K NAME N": the Nth call of the system call NAME by process K, where K 0 is the
# program and K 1, 2, ... are the interpreter processes it starts, in their order (with
# BRIXSEL_E2E_INTERPRETER=external; with the interpreter inside the program there are none).
# strace counts an injection's calls per process, so a child is hit by an strace of its own,
# started by a stand-in for the interpreter's file that runs the real copy under strace only
# when it is the Kth start of the run.
#
# The invariants, checked after the hit run and after a second, normal run in the same tree
# (sweep_verify):
#   - the packet's bytes exist exactly once, as uABC or uABC.041; so do the next packet's;
#   - the hit run exits 0 only with the packet renamed, the counter advanced and the backup
#     made, and 7 (backup not made) only with the first two;
#   - ftp.ext always holds a valid counter (041 or 042 after the hit run, one more after the
#     second), and a second run that ends 0 numbered its packet with it and advanced it;
#   - a hit run that left its files in step (the packet renamed exactly when the counter
#     advanced) is followed by a second run that ends 0;
#   - no temporary counter (.ftp.ext.*) is left after the second run;
#   - nothing outside the drive changed: a sentinel tree beside it, and the directory above.

sweep_packet=$'packet of the hit run\r\n'
sweep_earlier=$'an earlier packet\r\n'
sweep_newer=$'packet of the next run\r\n'

# Prepares the sweep's work directory and, for external runs, the stand-in interpreter.
sweep_init() {
  SWEEP_WORK="$E2E_TMP/sweep"
  mkdir -p "$SWEEP_WORK"
  SWEEP_JOBS=${SWEEP_JOBS:-$(nproc)}
  [ "$SWEEP_JOBS" -le 4 ] || SWEEP_JOBS=4
  if [ "${BRIXSEL_E2E_INTERPRETER:-}" = external ]; then
    local real="$E2E_TMP/real-interpreter/brixcopy.com"
    mkdir -p "${real%/*}"
    cp "$E2E_TMP/prefix/bin/brixcmd" "$real"
    # $BRIXSEL_SWEEP_CONTROL is the run's control directory: "trace" there records every
    # start's calls, "target" (K and strace's options) hits the Kth start.
    cat >"$E2E_INTERPRETER" <<EOF
#!/bin/sh
ctl=\$BRIXSEL_SWEEP_CONTROL
real='$real'
[ -n "\$ctl" ] || exec "\$real" "\$@"
n=\$(( \$(cat "\$ctl/starts" 2>/dev/null || echo 0) + 1 ))
echo "\$n" >"\$ctl/starts"
[ -f "\$ctl/trace" ] && exec strace -qq -o "\$ctl/calls.\$n" "\$real" "\$@"
[ -f "\$ctl/target" ] || exec "\$real" "\$@"
read -r k what call <"\$ctl/target"
[ "\$k" = "\$n" ] || exec "\$real" "\$@"
exec strace -qq -o "\$ctl/hit.trace" -e trace="\$call" -e inject="\$what" "\$real" "\$@"
EOF
    chmod +x "$E2E_INTERPRETER"
  fi
}

# A fresh tree at $1: the drive ($1/t, where the run starts) and a sentinel beside it; with
# SWEEP_EARLIER_BACKUP set, the backup an earlier run left (040).
sweep_tree() {
  local root=$1
  rm -rf "$root"
  mkdir -p "$root/t/PKT" "$root/outside/deeper"
  printf 'C:\r\n\\PKT\r\nABC\r\n' >"$root/t/brixsel.cfg"
  printf '%s' "$sweep_packet" >"$root/t/PKT/uABC"
  printf '%s' "$sweep_earlier" >"$root/t/PKT/uABC.040"
  printf '041\r\n' >"$root/t/PKT/ftp.ext"
  [ -z "${SWEEP_EARLIER_BACKUP:-}" ] || printf '040\r\n' >"$root/t/PKT/ftpext.old"
  printf '999\r\n' >"$root/outside/ftp.ext"
  printf 'not for the run\r\n' >"$root/outside/r.bat"
  printf 'sentinel\r\n' >"$root/outside/deeper/uABC"
  SWEEP_OUTSIDE=$(sweep_outside "$root")
}

# What outside the drive a run could change: every name beside the drive, with its kind,
# mode, size, time and link target, and every file's hash.
sweep_outside() {
  (cd "$1" && find . -path ./t -prune -o \( -printf '%P %y %m %s %T@ %l\n' -type f \
    -exec sha256sum {} + \))
}

# Whether the file holds exactly these bytes (no process started).
sweep_holds() {
  [ -f "$1" ] || return 1
  local bytes=""
  IFS= read -r -d '' bytes <"$1" || true
  [ "$bytes" == "$2" ]
}

# The counter ftp.ext holds at $1: its three digits, or "invalid".
sweep_counter() {
  local bytes=""
  [ -f "$1/ftp.ext" ] && { IFS= read -r -d '' bytes <"$1/ftp.ext" || true; }
  if [[ "$bytes" =~ ^([0-9]{3})$'\r\n'$ ]]; then
    echo "${BASH_REMATCH[1]}"
  else
    echo invalid
  fi
}

# How many of the packet files uABC* at $1 hold these bytes.
sweep_copies() {
  local count=0 file
  for file in "$1"/uABC "$1"/uABC.*; do
    sweep_holds "$file" "$2" && count=$((count + 1))
  done
  echo "$count"
}

# Runs a command in the drive at $1 in a session of its own, for at most $SWEEP_LIMIT seconds,
# and waits for every process of the session (the program's watcher aside) to end, so that an
# interpreter the hit left running has finished before anything is looked at.
sweep_in_session() {
  local root=$1
  shift
  (cd "$root/t" && exec setsid timeout -k 2 "${SWEEP_LIMIT:-60}" "$@" </dev/null \
    >"$SWEEP_WORK/out${root//\//_}" 2>&1) &
  local leader=$! status=0 waited=0
  { wait "$leader"; } 2>/dev/null || status=$?
  while sweep_session_runs "$leader" && [ "$waited" -lt 100 ]; do
    sleep 0.05
    waited=$((waited + 1))
  done
  return "$status"
}

# Whether a process of the session $1 other than the program's watcher still runs; a zombie,
# which nothing here may reap, does not.
sweep_session_runs() {
  ps -o stat=,comm= -s "$1" 2>/dev/null | awk '$1 !~ /^Z/ && $2 != "brixsel-watch" { found = 1 }
    END { exit !found }'
}

# The control directory of the runs in the tree at $1; the stand-in interpreter finds it in
# the environment.
sweep_control() {
  local control="$SWEEP_WORK/control${1//\//_}"
  rm -rf "$control"
  mkdir -p "$control"
  echo "$control"
}

# A normal run, traced: prints the points, "K NAME N" a line, of the calls whose names match
# the regular expression $2 (default: every call). BRIXSEL_SWEEP_POINTS=FIRST,LAST keeps only
# those (counted from 1), to look into a few.
sweep_points() {
  local root=$1 pattern=${2:-.} control
  sweep_tree "$root"
  control=$(sweep_control "$root")
  : >"$control/trace"
  BRIXSEL_SWEEP_CONTROL=$control sweep_in_session "$root" \
    env ASAN_OPTIONS=detect_leaks=0 strace -qq -o "$control/calls.0" "$BRIXSEL" || true
  local file k
  for file in "$control"/calls.*; do
    k=${file##*.}
    grep -v '^---\|^+++' "$file" | sed 's/(.*//' |
      awk -v k="$k" -v p="$pattern" '$0 ~ p { seen[$0]++; print k, $0, seen[$0] }'
  done | sort -s -n -k1,1 | sed -n "${BRIXSEL_SWEEP_POINTS:-1,\$}p"
}

# Sets SWEEP_HIT to the command that runs the program in the tree at $1 hit at the point
# "K NAME N" by strace's injection action $5 (signal=KILL, error=ENOSPC, ...), and
# SWEEP_HIT_TRACE to the file where the hitting strace writes the hit call.
sweep_hit_command() {
  local root=$1 k=$2 name=$3 n=$4 action=$5 control
  control=$(sweep_control "$root")
  local inject="$name:$action:when=$n"
  SWEEP_HIT_TRACE="$control/hit.trace"
  SWEEP_HIT=(env BRIXSEL_SWEEP_CONTROL="$control")
  if [ "$k" -eq 0 ]; then
    SWEEP_HIT+=(ASAN_OPTIONS=detect_leaks=0 strace -qq -o "$SWEEP_HIT_TRACE" -e trace="$name"
      -e inject="$inject" "$BRIXSEL")
  else
    echo "$k $inject $name" >"$control/target"
    SWEEP_HIT+=("$BRIXSEL")
  fi
}

# Runs the program in the tree at $1 hit at a point (sweep_hit_command's arguments); returns
# the run's exit status.
sweep_hit_run() {
  sweep_hit_command "$@"
  sweep_in_session "$1" "${SWEEP_HIT[@]}"
}

# Checks the invariants on the tree at $1 after a hit run that exited $2 (or a word, such as
# "frozen", for a run that did not end): runs the second run, and sets SWEEP_OUTCOME (what the
# point led to, for the summary) and SWEEP_BROKEN (the broken invariants, empty when all held).
sweep_verify() {
  local root=$1 status=$2 pkt="$1/t/PKT" bad="" state
  local renamed=0 counter backup=0
  local copies
  copies=$(sweep_copies "$pkt" "$sweep_packet")
  [ "$copies" -eq 1 ] || bad+=" packet-in-$copies-places"
  sweep_holds "$pkt/uABC.041" "$sweep_packet" && renamed=1
  sweep_holds "$pkt/uABC.040" "$sweep_earlier" || bad+=" earlier-packet-changed"
  counter=$(sweep_counter "$pkt")
  sweep_holds "$pkt/ftpext.old" $'041\r\n' && backup=1
  case "$counter" in 041 | 042) ;; *) bad+=" counter-$counter" ;; esac
  case "$status" in
    0) [ "$renamed$counter$backup" = 10421 ] || bad+=" exit-0-with-work-undone" ;;
    7) [ "$renamed$counter" = 1042 ] || bad+=" exit-7-with-work-undone" ;;
  esac
  state="renamed=$renamed counter=$counter backup=$backup"

  # The second run finds a new packet when the hit run renamed the old one.
  local expect=$sweep_packet
  if [ "$renamed" -eq 1 ]; then
    printf '%s' "$sweep_newer" >"$pkt/uABC"
    expect=$sweep_newer
  fi
  rm -f "$SWEEP_WORK/control${1//\//_}/target"
  local next=0
  sweep_in_session "$root" "$BRIXSEL" || next=$?
  copies=$(sweep_copies "$pkt" "$sweep_packet")
  [ "$copies" -eq 1 ] || bad+=" after-second-run-packet-in-$copies-places"
  copies=$(sweep_copies "$pkt" "$sweep_newer")
  if [ "$renamed" -eq 1 ] && [ "$copies" -ne 1 ]; then
    bad+=" next-packet-in-$copies-places"
  fi
  local after
  after=$(sweep_counter "$pkt")
  [ "$after" != invalid ] || bad+=" counter-invalid-after-second-run"
  if [ "$next" -eq 0 ] && [[ "$counter" =~ ^[0-9]{3}$ ]]; then
    local plus
    plus=$(printf '%03d' $(((10#$counter + 1) % 1000)))
    if ! sweep_holds "$pkt/uABC.$counter" "$expect" || [ "$after" != "$plus" ] ||
      ! sweep_holds "$pkt/ftpext.old" "$counter"$'\r\n'; then
      bad+=" second-run-exit-0-misnumbered"
    fi
  fi
  if [ "$next" -ne 0 ] && [[ "$renamed$counter" =~ ^(0041|1042)$ ]]; then
    bad+=" second-run-exit-$next-after-a-consistent-stop"
  fi
  local temporary
  for temporary in "$pkt"/.ftp.ext.*; do
    [ -e "$temporary" ] && { bad+=" temporary-counter-left"; break; }
  done
  [ "$(sweep_outside "$root")" == "$SWEEP_OUTSIDE" ] || bad+=" outside-changed"
  SWEEP_OUTCOME="exit $status, $state, second run exit $next"
  SWEEP_BROKEN=$bad
}

# Hits a run at every point of the file $1 with the action $2, in $SWEEP_JOBS workers, and
# prints "N of M points: outcome" for each outcome and every point where an invariant broke.
# $3 names the sweep in the lines. Returns 1 when an invariant broke.
sweep_all_points() {
  local points=$1 action=$2 label=$3 total worker
  total=$(wc -l <"$points")
  local workers=()
  for ((worker = 0; worker < SWEEP_JOBS; worker++)); do
    sweep_worker "$points" "$action" "$worker" >"$SWEEP_WORK/results.$worker" &
    workers+=($!)
  done
  sweep_wait "${workers[@]}"
  cat "$SWEEP_WORK"/results.* >"$SWEEP_WORK/results"
  rm -f "$SWEEP_WORK"/results.*
  sweep_summary "$SWEEP_WORK/results" "$total" "$label"
}

# Waits until every one of these processes has ended: a bare `wait` may return early, when
# the worker's own runs' ends reach it.
sweep_wait() {
  local pid
  for pid in "$@"; do
    while kill -0 "$pid" 2>/dev/null; do wait "$pid" 2>/dev/null || true; done
  done
}

sweep_worker() {
  local points=$1 action=$2 worker=$3 index=0 k name n status
  local root="$SWEEP_WORK/w$worker"
  while read -r k name n; do
    index=$((index + 1))
    [ $(((index - 1) % SWEEP_JOBS)) -eq "$worker" ] || continue
    sweep_tree "$root"
    status=0
    sweep_hit_run "$root" "$k" "$name" "$n" "$action" || status=$?
    sweep_verify "$root" "$status"
    printf '%s\t%s\t%s\n' "$index: process $k, $name #$n" "$SWEEP_OUTCOME" "$SWEEP_BROKEN"
  done <"$points"
}

# Prints a results file's summary ("point<TAB>outcome<TAB>broken" lines); returns 1 when an
# invariant broke at a point.
sweep_summary() {
  local results=$1 total=$2 label=$3 broken hit
  hit=$(wc -l <"$results")
  echo "# $label: $hit of $total points hit"
  cut -f2 "$results" | sort | uniq -c | sort -rn |
    while read -r count outcome; do echo "$label: $count of $total points: $outcome"; done
  broken=$(awk -F'\t' '$3 != ""' "$results" | sort -n)
  if [ "$hit" -ne "$total" ]; then
    echo "FAIL $label: $((total - hit)) of $total points not hit (a worker of the sweep failed):" \
      "$(cut -d: -f1 "$results" | sort -n | awk -v t="$total" '{ seen[$1] = 1 }
        END { for (i = 1; i <= t; i++) if (!(i in seen)) printf "%s ", i }')"
    return 1
  fi
  if [ -z "$broken" ]; then
    echo "$label: $total of $total points: every invariant held"
    return 0
  fi
  echo "$label: $(wc -l <<<"$broken") of $total points: an invariant broke"
  awk -F'\t' '{ print $3 }' <<<"$broken" | tr ' ' '\n' | sed '/^$/d' | sort | uniq -c |
    while read -r count what; do echo "$label:   $count points: $what"; done
  head -n 30 <<<"$broken" | sed "s/^/$label: FAIL point /"
  return 1
}

# Skips a sweep (exit 77, counted as skipped) with the reason printed.
sweep_skip() {
  echo "skip: $1"
  exit 77
}

# Why the build at $1 does not sweep every point, or nothing when it does. Under the
# sanitizers every hit run is many times slower and a sweep outlasts its timeout; the Release
# build (clang, the package's) runs the same sources as the dev build, which sweeps them whole,
# and two whole sweeps would cost CI's two processors some ten minutes more.
sweep_not_here() {
  if grep -q '^BRIXSEL_SANITIZE:BOOL=ON' "$1/CMakeCache.txt" 2>/dev/null; then
    echo "the sweep runs in the builds without sanitizers, where it fits its timeout"
  elif grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$1/CMakeCache.txt" 2>/dev/null &&
    [ -z "${BRIXSEL_SWEEP_EVERY_BUILD:-}" ]; then
    echo "the dev build sweeps every point; the Release build runs the same sources" \
      "(BRIXSEL_SWEEP_EVERY_BUILD=1 sweeps here too)"
  fi
}

sweep_skip_unless_swept_here() {
  local reason
  reason=$(sweep_not_here "$1")
  [ -z "$reason" ] || sweep_skip "$reason"
  strace -qq -o /dev/null true 2>/dev/null || sweep_skip "strace is missing or may not trace here"
}
