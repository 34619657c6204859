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
ctest --test-dir "$build" --output-on-failure -j"$jobs" >"$build/ctest.log" 2>&1 ||
  fail "unit tests: $(grep -c '\*\*\*Failed' "$build/ctest.log") failed (see ${build#"$top"/}/ctest.log)"
sed -n '/% tests passed/p' "$build/ctest.log"

step "the Linux programs to compare with"
linux="$build/linux"
cmake -S "$top" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DBRIXSEL_TESTS=OFF -DBRIXSEL_BENCH=OFF \
  >/dev/null
cmake --build "$linux" -j"$jobs" --target brixsel brixcmd >"$build/linux-build.log" 2>&1 ||
  { cat "$build/linux-build.log"; echo "FAIL: the Linux build"; exit 1; }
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
      tree=$(winepath -w "$scratch/$host")
      bin=$(winepath -w "$scratch/$host-bin")
    fi
    local setting
    for setting in "$@"; do
      setting=${setting//@TREE@/$tree}
      settings+=("${setting//@BIN@/$bin}")
    done
    local runner=()
    [ "$host" = windows ] && runner=(wine)
    (cd "$scratch/$host" && env "${settings[@]}" setsid -w "${runner[@]}" "$program" \
      </dev/null >"$scratch/$host.out" 2>"$scratch/$host.err"; echo $? >"$scratch/$host.code") || true
  done
  local ok=1
  cmp -s "$scratch/linux.code" "$scratch/windows.code" ||
    { fail "$name: exit code $(cat "$scratch/linux.code") on Linux, $(cat "$scratch/windows.code") on Windows"; ok=0; }
  cmp -s "$scratch/linux.out" "$scratch/windows.out" ||
    { fail "$name: the output differs"; diff <(od -c "$scratch/linux.out") <(od -c "$scratch/windows.out") | head -20; ok=0; }
  cmp -s "$scratch/linux.err" "$scratch/windows.err" ||
    { fail "$name: standard error differs"; diff "$scratch/linux.err" "$scratch/windows.err" | head; ok=0; }
  diff -r "$scratch/linux" "$scratch/windows" >"$scratch/tree.diff" ||
    { fail "$name: the trees differ"; head -20 "$scratch/tree.diff"; ok=0; }
  [ "$ok" -eq 1 ] && echo "ok   $name: exit code $(cat "$scratch/linux.code"), $(wc -c <"$scratch/linux.out") bytes of output, trees the same"
  return 0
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

step "the console under wine, in a terminal"
if command -v tmux >/dev/null; then
  tree="$build/compare/console"
  rm -rf "$tree" && cp -r "$top/example" "$tree"
  socket="brixsel-windows-$$"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s run \
    "cd '$tree' && wine '$build/brixsel.exe'; echo \$? > '$tree/.code'; sleep 600"
  for _ in $(seq 1 300); do [ -s "$tree/.code" ] && break; sleep 0.1; done
  screen=$(tmux -L "$socket" capture-pane -p -t run)
  tmux -L "$socket" kill-server 2>/dev/null || true
  row() { sed -n "${1}p" <<<"$screen"; }
  title="              Quorvane(tm) FTP Tarnwick Packet Extension Incrementer"
  [ "$(cat "$tree/.code" 2>/dev/null)" = 0 ] || fail "console: exit code $(cat "$tree/.code" 2>/dev/null)"
  [ "$(row 1 | sed 's/ *$//')" = "$title" ] || fail "console: row 1 is '$(row 1)'"
  row 8 | grep -q '^Your packet, UABC, is about to be renamed to UABC.041' ||
    fail "console: row 8 is '$(row 8)'"
  [ -f "$tree/PKT/uABC.041" ] || fail "console: the packet was not renamed"
  [ "$failures" -eq 0 ] && echo "ok   console: title on row 1 from column 15, announcement on row 8"
else
  echo "skip console: no tmux"
fi

step "the zip package"
(cd "$build" && cpack -G ZIP >/dev/null)
zip=$(ls "$build"/brixsel-*-win64.zip 2>/dev/null | head -1)
if [ -z "$zip" ]; then
  fail "zip: no package made"
else
  listing=$(cmake -E tar tf "$zip")
  for wanted in brixsel.exe brixcmd.exe z/command.com doc/README.md doc/brixsel.txt doc/brixcmd.txt; do
    grep -q "/$wanted\$" <<<"$listing" || fail "zip: no $wanted in ${zip##*/}"
  done
  echo "ok   ${zip#"$top"/}: $(wc -l <<<"$listing") files"
fi

step "done"
[ "$failures" -eq 0 ] || { echo "windows: $failures failed"; exit 1; }
echo "windows: all passed"
