#!/usr/bin/env bash
# Builds the Windows programs (brixsel.exe and brixcmd.exe) with mingw-w64 and tests them under
# wine: the unit tests, complete packet runs compared byte for byte with the Linux programs'
# (the output, the exit code and every file of the tree), one of them through brixcmd.exe as a
# process of its own, the console under wine in a real terminal, and the zip package.
#   WINDOWS_BUILD_DIR  build directory (default build-windows in the source tree)
#   CHECK_JOBS         parallel jobs for the build and the tests (default: the processors)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${WINDOWS_BUILD_DIR:-$top/build-windows}
jobs=${CHECK_JOBS:-$(nproc)}
. "$top/tools/lib/forget_harness_settings.sh"
forget_harness_settings
bash "$top/tools/deps.sh" build test windows

# A wine of its own in the build directory, quiet, without the .NET and browser installers it
# would offer at its first start; one server kept up for all the starts that follow.
export WINEPREFIX="$build/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
started=$SECONDS
step() { printf '== %s (%d s)\n' "$*" $((SECONDS - started)); }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# A command that stops the script is named, never an exit without a word.
trap 'echo "FAIL: tools/windows.sh stopped at line $LINENO: $BASH_COMMAND (exit $?)"' ERR
# A Linux path as the Windows programs see it: wine's Z: is the root. Computed rather than asked
# of winepath, which a loaded machine now and then fails to start.
windows_path() {
  local path
  path=$(realpath -m "$1")
  printf 'Z:%s\n' "${path//\//\\}"
}
# Waits up to SECONDS for COMMAND to succeed: checks that depend on timing wait for the state
# they check, and a loaded machine only makes them slower.
wait_for() {
  local seconds=$1 until=$((SECONDS + $1))
  shift
  while ! "$@" 2>/dev/null; do
    [ "$SECONDS" -lt "$until" ] || return 1
    sleep 0.1
  done
}

step "build the Windows programs"
cmake --preset windows -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" 2>&1 | grep -vE '^\[ *[0-9]+%\] (Building|Linking|Built target)' || true
[ -f "$build/brixsel.exe" ] && [ -f "$build/brixcmd.exe" ] || { echo "FAIL: the build"; exit 1; }

step "start wine"
mkdir -p "$WINEPREFIX"
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit >/dev/null 2>&1 || true

step "unit tests under wine"
# Wine's own loader now and then trips at a program's exit on a loaded machine (an ld.so
# assertion in its Linux process), which fails a test or the listing of a program's tests: the
# failed tests then run once more, named in the output, and the first try's log is kept, so
# that a flake stays visible and a real failure still fails.
if ! ctest --test-dir "$build" --output-on-failure -j"$jobs" >"$build/ctest.log" 2>&1; then
  mv "$build/ctest.log" "$build/ctest-first-try.log"
  echo "unit tests: the failed ones tried again (the first try: ${build#"$top"/}/ctest-first-try.log):"
  grep -E '^ *[0-9]+ - .*\((Failed|Timeout|Subprocess aborted|SEGFAULT|Exception)' \
    "$build/ctest-first-try.log" | sed 's/^/  first try: /' || true
  ctest --test-dir "$build" --output-on-failure -j"$jobs" --rerun-failed >"$build/ctest.log" 2>&1 ||
    fail "unit tests: $(grep -c '\*\*\*Failed' "$build/ctest.log") failed (see ${build#"$top"/}/ctest.log)"
fi
sed -n '/% tests passed/p' "$build/ctest.log"

step "the Linux programs to compare with"
linux="$build/linux"
cmake -S "$top" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DBRIXSEL_TESTS=OFF -DBRIXSEL_BENCH=OFF \
  >/dev/null
cmake --build "$linux" -j"$jobs" --target brixsel brixcmd >"$build/linux-build.log" 2>&1 ||
  { cat "$build/linux-build.log"; echo "FAIL: the Linux build"; exit 1; }
# The holder of a directory's run lock, as a Linux run takes it, for the runs that meet it.
c++ -std=c++20 -O1 -I"$top" -o "$linux/hold_run_lock" "$top/tests/programs/hold_run_lock.cpp" \
  "$top/host/dos/posix/run_lock_file.cpp" || { echo "FAIL: the Linux lock holder"; exit 1; }
mkdir -p "$build/compare-sources"

# One case: the same tree run by both programs, with no terminal at all (as under cron), the
# output redirected; exit codes, output and trees must be the same byte for byte. The rest of
# the arguments are settings, in which @TREE@ and @BIN@ stand for the tree and for a directory
# holding a copy of the interpreter, each in the host's own form.
compare_case() {
  local name=$1 source=$2
  shift 2
  local scratch="$build/compare/$name"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  local host
  for host in linux windows; do
    cp -r "$source" "$scratch/$host"
    if [ -n "${CASE_SETUP:-}" ]; then
      "$CASE_SETUP" "$scratch/$host" "$scratch/$host-outside"
      [ -d "$scratch/outside-before" ] || [ ! -d "$scratch/$host-outside" ] ||
        cp -r "$scratch/$host-outside" "$scratch/outside-before"
    fi
    mkdir -p "$scratch/$host-bin"
    local program tree bin settings=()
    if [ "$host" = linux ]; then
      program="$linux/brixsel"
      # A Linux program may have any name: the same DOS name serves both.
      cp "$linux/brixcmd" "$scratch/$host-bin/brixcmd.exe"
      tree="$scratch/$host"
      bin="$scratch/$host-bin"
    else
      program="$build/brixsel.exe"
      cp "$build/brixcmd.exe" "$scratch/$host-bin/brixcmd.exe"
      tree=$(windows_path "$scratch/$host")
      bin=$(windows_path "$scratch/$host-bin")
    fi
    local setting
    for setting in "$@"; do
      setting=${setting//@TREE@/$tree}
      settings+=("${setting//@BIN@/$bin}")
    done
    local runner=() holder=""
    [ "$host" = windows ] && runner=(wine)
    # Wine sets COMSPEC to its own cmd.exe in every program it starts from Linux: a COMSPEC of
    # the case's is set by cmd itself, which passes it on.
    local comspec=""
    if [ "$host" = windows ]; then
      local kept=() one
      for one in "${settings[@]}"; do
        if [[ $one == COMSPEC=* ]]; then comspec=${one#COMSPEC=}; else kept+=("$one"); fi
      done
      settings=("${kept[@]}")
      [ -z "$comspec" ] || runner=(wine cmd /c "set COMSPEC=$comspec& $(windows_path "$program")")
    fi
    if [ -n "${HOLD_LOCK_MS:-}" ]; then
      hold_lock "$host" "$scratch/$host/PKT" "$HOLD_LOCK_MS" "$scratch/$host.held"
      holder=$!
    fi
    local started=("${runner[@]}" "$program")
    [ -z "$comspec" ] || started=("${runner[@]}")
    (cd "$scratch/$host" && env "${settings[@]}" setsid -w "${started[@]}" \
      </dev/null >"$scratch/$host.out" 2>"$scratch/$host.err"; echo $? >"$scratch/$host.code") || true
    [ -z "$holder" ] || wait "$holder" || fail "$name: the $host lock holder failed"
  done
  local ok=1
  cmp -s "$scratch/linux.code" "$scratch/windows.code" ||
    { fail "$name: exit code $(cat "$scratch/linux.code") on Linux, $(cat "$scratch/windows.code") on Windows"; ok=0; }
  cmp -s "$scratch/linux.out" "$scratch/windows.out" ||
    { fail "$name: the output differs"; diff <(od -c "$scratch/linux.out") <(od -c "$scratch/windows.out") | head -20; ok=0; }
  # The host's own messages end their lines as each system does.
  cmp -s "$scratch/linux.err" <(tr -d '\r' <"$scratch/windows.err") ||
    { fail "$name: standard error differs"; diff <(od -c "$scratch/linux.err") <(od -c "$scratch/windows.err") | head; ok=0; }
  diff -r "$scratch/linux" "$scratch/windows" >"$scratch/tree.diff" ||
    { fail "$name: the trees differ"; head -20 "$scratch/tree.diff"; ok=0; }
  [ "$(cd "$scratch/linux" && find . -type l | sort)" = "$(cd "$scratch/windows" && find . -type l | sort)" ] ||
    { fail "$name: the links in the trees differ"; ok=0; }
  for host in linux windows; do
    [ ! -d "$scratch/outside-before" ] || diff -r "$scratch/outside-before" "$scratch/$host-outside" >/dev/null ||
      { fail "$name: the $host run changed files outside the drives"; ok=0; }
  done
  [ "$ok" -eq 1 ] && echo "ok   $name: exit code $(cat "$scratch/linux.code"), $(wc -c <"$scratch/linux.out") bytes of output, trees the same"
  return 0
}

# Another run's lock on DIRECTORY for MS milliseconds, as each host takes it (the same byte of
# the same file, an open-file-description lock on Linux, LockFileEx on Windows); returns once it
# is held, the holder in the background ($!).
hold_lock() {
  local host=$1 directory=$2 ms=$3 held=$4
  rm -f "$held"
  if [ "$host" = linux ]; then
    "$linux/hold_run_lock" "$directory" "$ms" >"$held" &
  else
    wine "$build/tests/hold_run_lock.exe" "$(windows_path "$directory")" "$ms" >"$held" &
  fi
  wait_for 60 grep -q held "$held" || fail "the $host lock holder did not take the lock"
}

step "complete runs, Linux against Windows"
compare_case "example" "$top/example"
wrapped="$build/compare-sources/wrap"
rm -rf "$wrapped" && cp -r "$top/example" "$wrapped" && printf '999\r\n' >"$wrapped/PKT/ftp.ext"
compare_case "counter at 999" "$wrapped"
compare_case "interpreter as a process" "$top/example" \
  "BRIXSEL_DRIVE_C=@TREE@" "BRIXSEL_DRIVE_D=@BIN@" "COMSPEC=D:\\BRIXCMD.EXE"
empty="$build/compare-sources/empty"
rm -rf "$empty" && mkdir -p "$empty"
compare_case "no configuration" "$empty"
nopacket="$build/compare-sources/nopacket"
rm -rf "$nopacket" && cp -r "$top/example" "$nopacket" && rm "$nopacket/PKT/uABC"
compare_case "no packet" "$nopacket"

HOLD_LOCK_MS=4000 compare_case "another run holds the lock: gives up" "$top/example" \
  "BRIXSEL_LOCK_WAIT=1"
HOLD_LOCK_MS=2000 compare_case "another run holds the lock: waits" "$top/example"

step "Linux and Windows runs over one directory take turns"
# One tree, C: to both hosts: a configuration per start directory, all naming C:\PKT. Runs
# there at once, half of them brixsel.exe under wine, each with the packet id of its start
# directory's configuration; prints each run's exit code.
turns_tree() {
  local tree=$1
  shift
  rm -rf "$tree" && mkdir -p "$tree/PKT" && printf '041\r\n' >"$tree/PKT/ftp.ext"
  local start id
  for start in "$@"; do
    id=${start#*:}
    mkdir -p "$tree/S${start%%:*}"
    printf 'C:\r\n\\PKT\r\n%s\r\n' "$id" >"$tree/S${start%%:*}/brixsel.cfg"
    printf 'packet %s\r\n' "$id" >"$tree/PKT/u$id"
  done
}
turns_run() {
  local tree=$1 host=$2 start=$3 code=0
  shift 3
  if [ "$host" = linux ]; then
    (cd "$tree/S$start" && exec env BRIXSEL_DRIVE_C="$tree" "$@" "$linux/brixsel" \
      </dev/null >"$tree/S$start.out" 2>&1) || code=$?
  else
    (cd "$tree/S$start" && exec env BRIXSEL_DRIVE_C="$turns_windows_path" "$@" \
      wine "$build/brixsel.exe" </dev/null >"$tree/S$start.out" 2>&1) || code=$?
  fi
  echo "$code" >"$tree/S$start.code"
}
turns="$build/compare/turns"
turns_windows_path=$(windows_path "$turns")
# The other system's holder keeps each host's run out for the whole wait, and lets it in after.
for pair in "linux windows" "windows linux"; do
  read -r holder_host run_host <<<"$pair"
  turns_tree "$turns" 1:ABC
  hold_lock "$holder_host" "$turns/PKT" 3000 "$turns.held"
  holder=$!
  turns_run "$turns" "$run_host" 1 BRIXSEL_LOCK_WAIT=1
  busy=$(cat "$turns/S1.code")
  wait "$holder" || fail "turns: the $holder_host lock holder failed"
  turns_run "$turns" "$run_host" 1 BRIXSEL_LOCK_WAIT=1
  if [ "$busy" = 6 ] && [ "$(cat "$turns/S1.code")" = 0 ] && [ -f "$turns/PKT/uABC.041" ]; then
    echo "ok   turns: a $run_host run waits for a $holder_host run's lock, gives up (6), then goes on"
  else
    fail "turns: a $run_host run under a $holder_host lock gave $busy, then $(cat "$turns/S1.code")"
  fi
done
# Eight runs of each system at once, round after round, each with a packet of its own, then all
# with one packet: every number given once, no packet lost, the counter moved on by exactly the
# packets renamed. A wine start that never reached the program (it printed nothing, not even
# the banner: wine's loader trips now and then on a loaded machine) is counted and its packet
# must stay. WINDOWS_TURNS_ROUNDS rounds (20 by default, a second or two each).
rounds=${WINDOWS_TURNS_ROUNDS:-20}
ids=(ABC DEF GHI JKL MNO PQR STU VWX BCD EFG HIJ KLM NOP QRS TUV WXY)
turns_round() {
  local tree=$1 i
  for i in $(seq 0 15); do
    if [ "$i" -lt 8 ]; then turns_run "$tree" linux "$i" & else turns_run "$tree" windows "$i" & fi
  done
  wait
}
# What is wrong with a round, on standard output (nothing when all is well). MODE own: start i
# had packet ids[i]; MODE one: all had ABC.
turns_wrong() {
  local tree=$1 mode=$2 i id code renamed=0 winners=0 started=0
  for i in $(seq 0 15); do
    id=${ids[$i]}
    [ "$mode" = one ] && id=ABC
    code=$(cat "$tree/S$i.code")
    if [ ! -s "$tree/S$i.out" ]; then
      [ "$i" -ge 8 ] || echo "Linux run $i printed nothing (exit $code)"
      [ "$mode" = one ] || [ -f "$tree/PKT/u$id" ] || echo "run $i did not start, but its packet is gone"
      continue
    fi
    started=$((started + 1))
    if [ "$mode" = own ]; then
      [ "$code" = 0 ] || echo "run $i exited $code: $(grep -a 'brixsel:\|Another\|missing' "$tree/S$i.out" | head -1)"
    elif [ "$code" = 0 ]; then
      winners=$((winners + 1))
    else
      [ "$code" = 1 ] || echo "run $i exited $code: $(grep -a 'brixsel:\|Another\|missing' "$tree/S$i.out" | head -1)"
    fi
  done
  local numbers wanted left
  numbers=$(cd "$tree/PKT" && ls | sed -n 's/^u[A-Z]\{3\}\.\([0-9]\{3\}\)$/\1/p' | sort | paste -sd' ')
  renamed=$(wc -w <<<"$numbers")
  wanted=$( ((renamed == 0)) || seq 41 $((40 + renamed)) | xargs printf '%03d\n' | paste -sd' ')
  [ "$numbers" = "$wanted" ] || echo "numbers given: $numbers"
  [ "$(cat "$tree/PKT/ftp.ext")" = "$(printf '%03d\r' $((41 + renamed)))" ] ||
    echo "counter $(cat "$tree/PKT/ftp.ext") after $renamed packets"
  if [ "$mode" = one ] && [ "$started" -gt 0 ]; then
    [ "$winners" = 1 ] || echo "$winners runs numbered the one packet"
    [ "$renamed" = 1 ] || echo "$renamed numbered packets"
  fi
  left=$(cd "$tree/PKT" && ls | { grep -vE '^(u[A-Z]{3}(\.[0-9]{3})?|ftp\.ext|ftpext\.old)$' || true; } | paste -sd' ')
  [ -z "$left" ] || echo "left in the directory: $left"
}
turns_ok=1
unstarted=0
for round in $(seq 1 "$rounds"); do
  for mode in own one; do
    starts=()
    for i in $(seq 0 15); do
      if [ "$mode" = own ]; then starts+=("$i:${ids[$i]}"); else starts+=("$i:ABC"); fi
    done
    turns_tree "$turns" "${starts[@]}"
    turns_round "$turns"
    wrong=$(turns_wrong "$turns" "$mode")
    unstarted=$((unstarted + $(find "$turns" -maxdepth 1 -name 'S*.out' -empty | wc -l)))
    if [ -n "$wrong" ]; then
      fail "turns: round $round, $mode packets:"$'\n'"$wrong"
      turns_ok=0
      break 2
    fi
  done
done
[ "$turns_ok" -eq 1 ] &&
  echo "ok   turns: 8 Linux and 8 Windows runs at once, $rounds rounds: each number once, each packet" \
    "once ($unstarted wine starts never reached the program)"

# Links out of the drives and within them, as Unix links, which wine shows Windows programs as
# the files and directories they name: writes through the ones that lead out are refused
# (access denied, 75), and those files stay as they were; a link within a drive works.
counter_out() {
  mkdir -p "$2" && printf '041\r\n' >"$2/ftp.ext"
  ln -sf "../../${2##*/}/ftp.ext" "$1/PKT/ftp.ext"
}
script_out() {
  mkdir -p "$2" && printf 'precious\r\n' >"$2/victim.txt"
  ln -s "../../${2##*/}/victim.txt" "$1/PKT/r.bat"
}
backup_out() {
  mkdir -p "$2" && printf 'precious\r\n' >"$2/victim.txt"
  ln -s "../../${2##*/}/victim.txt" "$1/PKT/ftpext.old"
}
packets_out() {
  mkdir -p "$2" && mv "$1/PKT" "$2/PKT"
  ln -s "../${2##*/}/PKT" "$1/PKT"
}
counter_within() {
  mkdir -p "$1/CNT" && mv "$1/PKT/ftp.ext" "$1/CNT/ftp.ext"
  ln -s ../CNT/ftp.ext "$1/PKT/ftp.ext"
}
CASE_SETUP=counter_out compare_case "the counter a link out of the drives" "$top/example"
CASE_SETUP=script_out compare_case "the run's script a link out of the drives" "$top/example"
CASE_SETUP=backup_out compare_case "the counter's copy a link out of the drives" "$top/example"
CASE_SETUP=packets_out compare_case "the packet directory a link out of the drives" "$top/example"
CASE_SETUP=counter_within compare_case "the counter a link within the drive" "$top/example"

step "brixsel --check, Linux against Windows"
# The check of the same kind of tree by both programs: the same exit code, last line and
# standard error, and neither tree changed (its lines name each host's own paths).
check_case() {
  local name=$1 source=$2
  shift 2
  local scratch="$build/check/$name" host
  rm -rf "$scratch"
  mkdir -p "$scratch"
  for host in linux windows; do
    cp -r "$source" "$scratch/$host"
    local holder="" runner=() program="$linux/brixsel"
    [ "$host" = windows ] && runner=(wine) program="$build/brixsel.exe"
    if [ -n "${HOLD_LOCK_MS:-}" ]; then
      hold_lock "$host" "$scratch/$host/PKT" "$HOLD_LOCK_MS" "$scratch/$host.held"
      holder=$!
    fi
    # As the check finds it: another run's lock file is that run's.
    cp -r "$scratch/$host" "$scratch/$host-before"
    local tree="$scratch/$host" settings=() setting
    [ "$host" = windows ] && tree=$(windows_path "$tree")
    for setting in "$@"; do settings+=("${setting//@TREE@/$tree}"); done
    (cd "$scratch/$host" && env "${settings[@]}" setsid -w "${runner[@]}" "$program" --check \
      </dev/null >"$scratch/$host.out" 2>"$scratch/$host.err"; echo $? >"$scratch/$host.code") ||
      true
    [ -z "$holder" ] || wait "$holder" || fail "check $name: the $host lock holder failed"
    diff -r "$scratch/$host-before" "$scratch/$host" >/dev/null ||
      fail "check $name: the $host check changed the tree"
  done
  cmp -s "$scratch/linux.code" "$scratch/windows.code" ||
    fail "check $name: exit code $(cat "$scratch/linux.code") on Linux, $(cat "$scratch/windows.code") on Windows"
  [ "$(tail -1 "$scratch/linux.out")" = "$(tail -1 "$scratch/windows.out" | tr -d '\r')" ] ||
    fail "check $name: the last lines differ: $(tail -1 "$scratch/windows.out")"
  # A message naming the tree names each host's own path.
  [[ "$*" == *@TREE@* ]] || cmp -s "$scratch/linux.err" <(tr -d '\r' <"$scratch/windows.err") ||
    fail "check $name: standard error differs: $(cat "$scratch/windows.err")"
  echo "ok   check $name: exit code $(cat "$scratch/linux.code") on both, trees unchanged"
}
check_case "example" "$top/example"
check_case "no configuration" "$empty"
check_case "no packet" "$nopacket"
taken="$build/compare-sources/taken"
rm -rf "$taken" && cp -r "$top/example" "$taken" && : >"$taken/PKT/uABC.041"
check_case "a taken new name" "$taken"
check_case "a misspelt setting" "$top/example" "BRIXSEL_DRVE_C=x"
HOLD_LOCK_MS=3000 check_case "another run holds the lock" "$top/example" "BRIXSEL_LOCK_WAIT=1"
# A drive letter in either case is the same drive on both hosts, and one drive set twice apart
# stops both.
check_case "a drive set in lower case" "$top/example" "BRIXSEL_DRIVE_c=@TREE@"
check_case "a drive set twice apart" "$top/example" "BRIXSEL_DRIVE_c=@TREE@" "BRIXSEL_DRIVE_C=@TREE@/PKT"

step "the Task Scheduler's .cmd, from the folder as installed"
# The task's .cmd as the zip lays it out, its BBS set to a tree of ours: a packet waiting is
# numbered with exit code 0 and the run's text in brixsel.log; none waiting is nothing to do.
task="$build/task"
rm -rf "$task" && mkdir -p "$task"
cmake --install "$build" --prefix "$task/app" >/dev/null
cp -r "$top/example" "$task/bbs"
bbs=$(windows_path "$task/bbs")
old='C:\BBS'
content=$(<"$top/contrib/windows/brixsel-task.cmd")
printf '%s\n' "${content//"$old"/"$bbs"}" >"$task/app/contrib/brixsel-task.cmd"
task_run() {
  (cd "$task" && setsid -w wine cmd /c "$(windows_path "$task/app/contrib/brixsel-task.cmd")" \
    </dev/null >/dev/null 2>&1; echo $? >"$task/code") || true
}
task_run
if [ "$(cat "$task/code")" != 0 ] || [ ! -f "$task/bbs/PKT/uABC.041" ]; then
  fail "task .cmd: exit code $(cat "$task/code"), packets $(ls "$task/bbs/PKT" | tr '\n' ' ')"
elif ! grep -q 'Your packet, UABC, is about to be renamed to UABC\.041' "$task/bbs/brixsel.log"; then
  fail "task .cmd: the run's text is not in brixsel.log"
else
  before=$(ls -l --time-style=+%s.%N "$task/bbs" "$task/bbs/PKT")
  task_run
  if [ "$(cat "$task/code")" != 0 ] || [ "$before" != "$(ls -l --time-style=+%s.%N "$task/bbs" "$task/bbs/PKT")" ]; then
    fail "task .cmd: with no packet waiting, exit code $(cat "$task/code") or the tree changed"
  else
    # The task's result is the run's code: a packet that keeps its name is 5.
    printf 'packet' >"$task/bbs/PKT/uABC" && : >"$task/bbs/PKT/uABC.042"
    task_run
    [ "$(cat "$task/code")" = 5 ] &&
      echo "ok   task .cmd: the packet numbered, exit code 0; none waiting, nothing done; a kept name, 5" ||
      fail "task .cmd: a packet that kept its name gave exit code $(cat "$task/code")"
  fi
fi

step "what a run flushes to the disk"
# As on Linux: the script's and the copy's data, the copy's directory entry, the counter's new
# file, and its directory once it is moved over the old counter.
flushes="$build/compare/flushes"
rm -rf "$flushes" && cp -r "$top/example" "$flushes"
if command -v strace >/dev/null &&
  (cd "$flushes" && strace -f -qq -e trace=fsync,fdatasync -y -o "$flushes.strace" \
    wine "$build/brixsel.exe" </dev/null >/dev/null 2>&1); then
  seen=$(sed -n "s|.*sync([0-9]*<$flushes/\(.*\)>).*|\1|p" "$flushes.strace" |
    sed -e 's|^PKT$|directory|' -e 's|^PKT/\.brixsel-.*\.tmp$|new counter|' -e 's|^PKT/||' | paste -sd, -)
  wanted="r.bat,ftpext.old,directory,new counter,directory"
  if [ "$seen" = "$wanted" ]; then
    echo "ok   flushes: $seen"
  else
    fail "flushes: $seen, not $wanted"
  fi
else
  echo "skip flushes: strace cannot trace here"
fi

step "the console under wine, in a terminal"
if command -v tmux >/dev/null; then
  tree="$build/compare/console"
  rm -rf "$tree" && cp -r "$top/example" "$tree"
  socket="brixsel-windows-$$"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s run \
    "cd '$tree' && wine '$build/brixsel.exe'; echo \$? > '$tree/.code'; sleep 600"
  wait_for 120 test -s "$tree/.code" || true
  screen=$(tmux -L "$socket" capture-pane -p -t run)
  tmux -L "$socket" kill-server 2>/dev/null || true
  row() { sed -n "${1}p" <<<"$screen"; }
  title="              Quorvane(tm) FTP Tarnwick Packet Extension Incrementer"
  [ "$(cat "$tree/.code" 2>/dev/null)" = 0 ] || fail "console: exit code $(cat "$tree/.code" 2>/dev/null)"
  [ "$(row 1 | sed 's/ *$//')" = "$title" ] || fail "console: row 1 is '$(row 1)'"
  row 8 | grep -q '^Your packet, UABC, is about to be renamed to UABC.041' ||
    fail "console: row 8 is '$(row 8)'"
  [ -f "$tree/PKT/uABC.041" ] || fail "console: the packet was not renamed"
  if [ "$failures" -eq 0 ]; then
    echo "ok   console: title on row 1 from column 15, announcement on row 8"
  fi
else
  echo "skip console: no tmux"
fi

step "the prompt's line editing on the console under wine, in a terminal"
if command -v tmux >/dev/null; then
  prompt="$build/compare/prompt"
  rm -rf "$prompt" && mkdir -p "$prompt"
  socket="brixsel-windows-prompt-$$"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s run \
    "cd '$prompt' && BRIXSEL_DRIVE_C='$(windows_path "$prompt")' wine '$build/brixcmd.exe'; sleep 600"
  keys() { tmux -L "$socket" send-keys -t run "$@"; }
  typed() { tmux -L "$socket" send-keys -t run -l -- "$1"; }
  for _ in $(seq 1 300); do
    tmux -L "$socket" capture-pane -p -t run | grep -q '^C:\\>$' && break
    sleep 0.1
  done
  # Each line writes a file: Backspace; F2 >; Left and Ins; Up; Ctrl+Left; Esc.
  typed 'echo abx'; keys BSpace; typed 'c>w1.txt'; keys Enter; sleep 1
  keys F2; typed '>'; typed '>w2.txt'; keys Enter; sleep 1
  typed 'echo ac>w3.txt'; keys Left Left Left Left Left Left Left Left; keys IC; typed 'b'; keys Enter
  sleep 1
  rm -f "$prompt/w2.txt"
  keys Up Up Enter; sleep 1
  typed 'echo x y>w4.txt'; keys C-Left IC; typed 'w'; keys Enter; sleep 1
  typed 'echo bad>w5.txt'; keys Escape; sleep 0.5; typed 'echo good>w5.txt'; keys Enter; sleep 1
  tmux -L "$socket" kill-server 2>/dev/null || true
  edited=$(for file in w1 w2 w3 w4 w5; do tr -d '\r' <"$prompt/$file.txt" 2>/dev/null || echo "($file missing)"; done | paste -sd'|')
  [ "$edited" = "abc|abc|abc|x wy|good" ] && echo "ok   prompt: the lines edited as typed" ||
    fail "prompt: the files hold $edited"
else
  echo "skip prompt: no tmux"
fi

step "the console put back after the program is ended outright"
# brixsel.exe waiting for another run's lock, its screen up and the cursor hidden, is ended as
# Task Manager or taskkill /F ends it (TerminateProcess); its watcher puts the console back.
if command -v tmux >/dev/null; then
  killed="$build/compare/killed"
  rm -rf "$killed" && cp -r "$top/example" "$killed"
  hold_lock windows "$killed/PKT" 60000 "$killed.held"
  holder=$!
  socket="brixsel-windows-killed-$$"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s run \
    "cd '$killed' && BRIXSEL_LOCK_WAIT=60 wine '$build/brixsel.exe'; echo \$? > '$killed/.code'; sleep 600"
  cursor() { tmux -L "$socket" display -p -t run '#{cursor_flag}'; }
  waiting_hidden() {
    [ ! -s "$killed/.code" ] && [ "$(cursor)" = 0 ] &&
      tmux -L "$socket" capture-pane -p -t run | grep -q 'Packet Extension'
  }
  ended_shown() { [ -s "$killed/.code" ] && [ "$(cursor)" = 1 ]; }
  # The state as it was seen waiting: read again, the cursor has been caught shown for a moment
  # under wine while the run waits between tries of the lock.
  if wait_for 60 waiting_hidden; then before=0; else before=$(cursor); fi
  # A run that did not wait for the lock has ended by itself: nothing of the kill is seen then.
  ended_early=$(cat "$killed/.code" 2>/dev/null || true)
  wine taskkill /F /IM brixsel.exe >/dev/null 2>&1 || true
  wait_for 60 ended_shown || true
  after=$(cursor)
  tmux -L "$socket" kill-server 2>/dev/null || true
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  if [ -n "$ended_early" ]; then
    fail "killed: brixsel.exe did not wait for the lock held by another run (exit code $ended_early; the holder said '$(cat "$killed.held")')"
  elif [ ! -s "$killed/.code" ]; then
    fail "killed: brixsel.exe was not ended"
  elif [ "$before" != 0 ] || [ "$after" != 1 ]; then
    fail "killed: the cursor was $before (hidden: 0) while the run waited and $after after it was ended"
  else
    echo "ok   killed: the cursor hidden while the run waited, shown again once taskkill /F ended it"
  fi
else
  echo "skip killed: no tmux"
fi

step "the command a run waits for ended with it"
# brixsel.exe waiting for a command that never ends, ended outright: the command goes too.
orphan="$build/compare/orphan"
rm -rf "$orphan" "$orphan-bin" && cp -r "$top/example" "$orphan" && mkdir -p "$orphan-bin"
cp "$build/tests/hang_command.exe" "$orphan-bin/HANG.EXE"
beat="$orphan-bin/beat"
# Wine's cmd now and then fails to start a program on a loaded machine: a second try then.
for _ in 1 2; do
  rm -f "$orphan.code"
  (cd "$orphan" && BRIXSEL_DRIVE_C=$(windows_path "$orphan") BRIXSEL_DRIVE_D=$(windows_path "$orphan-bin") \
    HANG_COMMAND_BEAT=$(windows_path "$beat") setsid -w \
    wine cmd /c "set COMSPEC=D:\\HANG.EXE& $(windows_path "$build/brixsel.exe")" \
    </dev/null >"$orphan.out" 2>&1; echo $? >"$orphan.code") &
  beat_or_end() { [ -s "$beat" ] || [ -s "$orphan.code" ]; }
  wait_for 60 beat_or_end || true
  [ ! -s "$beat" ] || break
  wait
done
wine taskkill /F /IM brixsel.exe >/dev/null 2>&1 || true
wait_for 60 test -s "$orphan.code" || true
# The command beats every 100 ms while it lives: it has ended once a second passes without one.
beat_stopped() {
  local before
  before=$(stat -c %s "$beat" 2>/dev/null || echo 0)
  sleep 1
  [ "$before" = "$(stat -c %s "$beat" 2>/dev/null || echo 0)" ]
}
if [ ! -s "$beat" ]; then
  fail "orphan: the command never ran ($(cat "$orphan.out"))"
elif ! wait_for 30 beat_stopped; then
  fail "orphan: the command still runs after brixsel.exe was ended"
  wine taskkill /F /IM HANG.EXE >/dev/null 2>&1 || true
else
  echo "ok   orphan: the command brixsel.exe waited for ended with it"
fi
wait

step "Windows habits"
# What a Windows user meets and Linux has no form of: names of any case, short names, /?, a
# configuration as Windows tools save it, messages in Windows' style of path.
habits="$build/compare/habits"
rm -rf "$habits" && mkdir -p "$habits"
# Runs brixsel.exe in DIRECTORY through cmd with the SETTINGS given (cmd's own "set" lines, so
# that the names keep the case written); $habit_code, $habit_out and $habit_err.
habit_run() {
  local directory=$1 settings=$2
  shift 2
  (cd "$directory" && setsid -w wine cmd /c "${settings}$(windows_path "$build/brixsel.exe") $*" \
    </dev/null >"$habits/out" 2>"$habits/err"; echo $? >"$habits/code") || true
  habit_code=$(cat "$habits/code")
  habit_out=$(tr -d '\r' <"$habits/out")
  habit_err=$(tr -d '\r' <"$habits/err")
}
habit_run "$habits" "" "/?"
if [ "$habit_code" = 0 ] && [[ $habit_out == "Usage: brixsel"* ]]; then
  echo "ok   /?: the usage, exit code 0"
else
  fail "/?: exit code $habit_code, output '${habit_out%%$'\n'*}'"
fi
# Only a COMSPEC that names a missing program fails the run: spelt as Windows spells it, or in
# lower case, it is the same variable as in capitals.
for spelling in COMSPEC ComSpec comspec; do
  rm -rf "$habits/tree" && cp -r "$top/example" "$habits/tree"
  habit_run "$habits/tree" "set $spelling=C:\\MISSING.EXE& "
  printf '%s\n' "$habit_code" >"$habits/code-$spelling"
done
if [ "$(cat "$habits/code-ComSpec")" = "$(cat "$habits/code-COMSPEC")" ] &&
  [ "$(cat "$habits/code-comspec")" = "$(cat "$habits/code-COMSPEC")" ] &&
  [ "$(cat "$habits/code-COMSPEC")" != 0 ]; then
  echo "ok   COMSPEC, ComSpec and comspec are one variable (exit code $(cat "$habits/code-COMSPEC") for a missing one)"
else
  fail "COMSPEC's case: exit codes $(cat "$habits"/code-* | paste -sd' ') for COMSPEC, ComSpec, comspec"
fi
(cd "$habits" && wine cmd /c "set ComSpec=C:\\windows\\system32\\cmd.exe& $(windows_path "$build/brixcmd.exe") /C set" \
  </dev/null 2>/dev/null | tr -d '\r' | grep -i '^comspec=' >"$habits/comspec") || true
if [ "$(cat "$habits/comspec")" = 'COMSPEC=Z:\COMMAND.COM' ]; then
  echo "ok   brixcmd's SET: one COMSPEC, the system drive's"
else
  fail "brixcmd's SET shows: $(paste -sd' ' "$habits/comspec")"
fi
# A long folder name by the short name the volume gives it (wine makes them up as Windows does).
rm -rf "$habits/long" && mkdir -p "$habits/long" && cp -r "$top/example/PKT" "$habits/long/PacketFiles"
short=$( (cd "$habits/long" && wine "$build/brixcmd.exe" /C dir </dev/null 2>/dev/null) |
  tr -d '\r' | awk '/<DIR>/ && $1 ~ /~/ { print $1; exit }')
if [ -z "$short" ]; then
  fail "short names: the volume gave PacketFiles none"
else
  printf 'C:\r\n\\%s\r\nABC\r\n' "$short" >"$habits/long/brixsel.cfg"
  habit_run "$habits/long" ""
  if [ "$habit_code" = 0 ] && [ -f "$habits/long/PacketFiles/uABC.041" ]; then
    echo "ok   short names: \\$short in brixsel.cfg finds PacketFiles"
  else
    fail "short names: \\$short gave exit code $habit_code ($habit_out)"
  fi
fi
# A configuration saved as UTF-16 (Windows PowerShell 5.1) or with a byte-order mark.
rm -rf "$habits/bom" && cp -r "$top/example" "$habits/bom"
printf '\357\273\277' | cat - "$top/example/brixsel.cfg" >"$habits/bom/brixsel.cfg"
habit_run "$habits/bom" ""
if [ "$habit_code" = 4 ] && [[ $habit_err == *"byte-order mark: save it as plain text (ANSI/ASCII)"* ]] &&
  [ -f "$habits/bom/PKT/uABC" ]; then
  echo "ok   a byte-order mark: exit code 4, the file named, nothing done"
else
  fail "a byte-order mark: exit code $habit_code, '$habit_err'"
fi
# Messages name paths in Windows' style, each place once.
rm -rf "$habits/alone" && mkdir -p "$habits/alone" && cp "$build/brixsel.exe" "$habits/alone/"
(cd "$habits" && wine "$habits/alone/brixsel.exe" </dev/null >/dev/null 2>"$habits/err") || true
wanted="looked for $(windows_path "$habits/alone")\\z\\command.com)"
if grep -qF "$wanted" "$habits/err" && ! grep -q ' and ' "$habits/err"; then
  echo "ok   the missing interpreter: one place, in Windows' style"
else
  fail "the missing interpreter: $(tr -d '\r' <"$habits/err")"
fi

step "the zip package"
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/brixsel-*-win64.zip 2>/dev/null | head -1)
if [ -z "$zip" ]; then
  fail "zip: no package made"
else
  unpacked="$build/unpacked"
  rm -rf "$unpacked" && mkdir -p "$unpacked" && (cd "$unpacked" && cmake -E tar xf "$zip")
  folder=$(ls -d "$unpacked"/brixsel-*)
  for wanted in brixsel.exe brixcmd.exe brixsel-watch.exe brixsel.cmd z/command.com README.txt LICENSE.txt \
    doc/brixsel.txt doc/brixcmd.txt docs/running.md contrib/brixsel-task.xml contrib/brixsel-task.cmd; do
    [ -f "$folder/$wanted" ] || fail "zip: no $wanted in ${zip##*/}"
  done
  for text in README.txt LICENSE.txt brixsel.cmd doc/brixsel.txt doc/brixcmd.txt $(cd "$folder" && echo docs/*.md); do
    # Every line end a CR LF: no LF without its CR.
    [ ! -f "$folder/$text" ] || ! grep -q $'[^\r]$\|^$' "$folder/$text" ||
      fail "zip: $text has line ends without CR"
  done
  # Stripped as the programs are: no debugging sections, and brixcmd.exe's size (not its bytes:
  # each strip of a Windows program writes the time it ran into the file's header).
  if [ "$(stat -c %s "$folder/z/command.com")" != "$(stat -c %s "$folder/brixcmd.exe")" ] ||
    x86_64-w64-mingw32-objdump -h "$folder/z/command.com" | grep -q '\.debug'; then
    fail "zip: z/command.com ($(stat -c %s "$folder/z/command.com") bytes) is not brixcmd.exe as shipped ($(stat -c %s "$folder/brixcmd.exe")), stripped"
  fi
  # The launcher, started in a packet tree, runs the program from the zip there.
  rm -rf "$habits/launched" && cp -r "$top/example" "$habits/launched"
  (cd "$habits/launched" && setsid -w wine cmd /c "$(windows_path "$folder/brixsel.cmd")" \
    </dev/null >"$habits/out" 2>&1; echo $? >"$habits/code") || true
  if [ "$(cat "$habits/code")" = 0 ] && [ -f "$habits/launched/PKT/uABC.041" ]; then
    echo "ok   ${zip#"$top"/}: $(find "$folder" -type f | wc -l) files, text with CR LF, stripped, brixsel.cmd runs it"
  else
    fail "zip: brixsel.cmd in a packet tree gave exit code $(cat "$habits/code")"
  fi
fi

step "done"
[ "$failures" -eq 0 ] || { echo "windows: $failures failed"; exit 1; }
echo "windows: all passed"
