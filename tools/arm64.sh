#!/usr/bin/env bash
# Builds the Linux programs for 64-bit ARM (aarch64) with Debian's cross toolchain and tests
# them under qemu-user on this machine: the unit tests and the end-to-end tests, then the
# Debian package (brixsel_<version>_arm64.deb), checked by lintian, unpacked, and its programs
# run on the README's example and on harder inputs, compared byte for byte (output, exit code,
# every file of the tree) with the same runs of this machine's own programs.
#   ARM64_BUILD_DIR  build directory (default build-arm64 in the source tree)
#   CHECK_JOBS       parallel jobs for the builds and the tests (default: the processors)
# Ends with the line "arm64: N passed, N failed, N skipped".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/lib/forget_harness_settings.sh"
forget_harness_settings
build=${ARM64_BUILD_DIR:-$top/build-arm64}
jobs=${CHECK_JOBS:-$(nproc)}
bash "$top/tools/deps.sh" build test package arm64

# What qemu-user cannot do as an arm64 machine would: these tests are left out here, each with
# its reason, and nothing else is. Each line: the test's name as ctest lists it, then the reason.
qemu_artefacts=(
  "RealInterpreterTest.InterpreterThatCannotStartRaises5 qemu-user runs posix_spawn's shared-memory child (CLONE_VM|CLONE_VFORK) as a plain fork, so the exec error the child reports never reaches the parent: a program that cannot start looks started, exiting 127"
  "Faults.InterpreterThatCannotLoadIsAFailedStart the same posix_spawn start error, lost by qemu-user"
  "ProgramExecTest.StartFailuresAreDosErrors the same posix_spawn start error, lost by qemu-user"
  "Faults.HandlesRunningOutInTheBackupCopyLeaveNoBackup qemu-user keeps descriptors of its own open inside the process it emulates, so at the test's exact limit of open files the run has fewer than natively and runs out at an earlier open than the one the test aims at"
  "e2e.fault_sweep_test too slow under qemu: it fails each of some 350 file calls with four errors, each point a traced run that starts qemu again (258 s for the in-process sweep alone, against about a minute natively); natively it runs whole, and under qemu the kill sweep and the power cuts stop the same calls"
  "e2e-external.fault_sweep_test too slow under qemu: the same sweep over every interpreter process as well, about three times as many qemu starts; natively it runs whole"
  "e2e-external.power_cut_test too slow under qemu: a cut at every one of some 940 calls, each a mounted image and two runs that start qemu for the program and every command; e2e.power_cut_test cuts the same program under qemu, and natively both run"
  "e2e-external.kill_sweep_test too slow under qemu: each of its stopped runs starts qemu for the program and again for every command's interpreter, and at 240 s it had swept a quarter of the first of its four signals; e2e.kill_sweep_test sweeps the same stops under qemu with the bundled interpreter, and natively both run"
)

passed=0
failed=0
skipped=0
started=$SECONDS
step() { printf '== %s (%d s)\n' "$*" $((SECONDS - started)); }
ok() {
  echo "ok   $*"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
finish() {
  step "done"
  echo "arm64: $passed passed, $failed failed, $skipped skipped"
  exit $((failed == 0 ? 0 : 1))
}

# The kernel hands aarch64 programs to qemu through binfmt_misc, so that a test, the program
# or its interpreter can start one as any other; registered here when it is not yet (as root).
binfmt=/proc/sys/fs/binfmt_misc
binfmt_ready() { grep -qx enabled "$binfmt/qemu-aarch64" 2>/dev/null; }
if ! binfmt_ready && [ "$(id -u)" -eq 0 ]; then
  [ -e "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null || true
  update-binfmts --enable qemu-aarch64 >/dev/null 2>&1 || true
fi

step "build the arm64 programs and their tests"
cmake --preset arm64 -B "$build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$jobs" >"$build/build.log" 2>&1 ||
  { grep -vE '^\[ *[0-9]+%\] (Building|Linking|Built target)' "$build/build.log"; fail "the build"; finish; }
file -b "$build/brixsel" | grep -q 'ARM aarch64' || { fail "brixsel is no aarch64 program"; finish; }
ok "build: $(file -b "$build/brixsel" | cut -d, -f1-2)"

# Without binfmt_misc the tests cannot run here: most of them start the programs themselves,
# which only the kernel can hand to qemu. The package's programs still run, through qemu named
# on the command line (the emulator CMAKE_CROSSCOMPILING_EMULATOR names), in the runs that start
# no other aarch64 program.
emulator=()
if ! binfmt_ready; then
  emulator=("$(sed -n 's/^BRIXSEL_QEMU:FILEPATH=//p' "$build/CMakeCache.txt")")
  [ -x "${emulator[0]}" ] || { fail "no qemu-aarch64 to run the programs with"; finish; }
  echo "skip the unit and end-to-end tests: binfmt_misc cannot hand aarch64 programs to qemu" \
    "here (it needs root and a kernel with binfmt_misc); the package's programs run through" \
    "${emulator[0]}"
  skipped=$((skipped + 2))
fi

# A ctest JUnit report's "run failed other" counts, and the names of its tests of one status.
junit_counts() {
  local total run failures
  total=$(grep -c '<testcase ' "$1" || true)
  run=$(grep -c 'status="run"' "$1" || true)
  failures=$(grep -c 'status="fail"' "$1" || true)
  echo "$run $failures $((total - run - failures))"
}
tests_with_status() {
  grep -o "<testcase name=\"[^\"]*\"[^>]* status=\"$2\"" "$1" 2>/dev/null |
    sed 's/^<testcase name="\([^"]*\)".*/\1/' | paste -sd' ' || true
}

# One ctest pass over the build (NAME, then ctest's selection), counted into the totals. The
# failed tests run once more on their own, as tools/check.sh does: one that passes then is
# counted as passed and named as flaky, its first failure kept in the log.
ctest_pass() {
  local name=$1
  shift
  local report="$build/$name.xml" again="$build/$name-again.xml" run failures others
  rm -f "$report" "$again"
  ctest --test-dir "$build" "$@" --output-on-failure --output-junit "$report" \
    >"$build/$name.log" 2>&1 || true
  [ -s "$report" ] || { fail "$name: ctest wrote no report (${build#"$top"/}/$name.log)"; return 0; }
  read -r run failures others <<<"$(junit_counts "$report")"
  sed -n '/% tests passed/p' "$build/$name.log"
  if [ "$failures" -gt 0 ]; then
    # By name: ctest numbers the tests of a selection anew, and --rerun-failed goes by number.
    local run_again failed_again others_again flaky test names
    names=$(tests_with_status "$report" fail | sed -e 's/[.+]/\\&/g' -e 's/ /|/g')
    ctest --test-dir "$build" -R "^($names)\$" --output-on-failure --output-junit "$again" \
      >"$build/$name-again.log" 2>&1 || true
    if [ ! -s "$again" ]; then
      fail "$name: the failed tests' second run wrote no report: $(tests_with_status "$report" fail)"
      return 0
    fi
    read -r run_again failed_again others_again <<<"$(junit_counts "$again")"
    flaky=$(tests_with_status "$again" run)
    [ -z "$flaky" ] || echo "flaky: failed, then passed when run again: $flaky" \
      "(the first failure: ${build#"$top"/}/$name.log)"
    for test in $(tests_with_status "$again" fail); do
      echo "FAIL: $test (${build#"$top"/}/$name-again.log)"
    done
    run=$((run + run_again))
    failures=$failed_again
    others=$((others + others_again))
  fi
  passed=$((passed + run))
  failed=$((failed + failures))
  skipped=$((skipped + others))
}

# The unit tests and the end-to-end tests, all but the artefacts, each with its reason.
qemu_tests() {
  local artefact left_out
  for artefact in "${qemu_artefacts[@]}"; do
    echo "skip ${artefact%% *}: ${artefact#* }"
    skipped=$((skipped + 1))
  done
  left_out=$(printf '%s\n' "${qemu_artefacts[@]}" | cut -d' ' -f1 | sed 's/\./\\./g' | paste -sd'|')

  step "unit tests under qemu"
  ctest_pass unit -LE e2e -E "^($left_out)\$" -j"$jobs"
  step "end-to-end tests under qemu"
  # One at a time, as everywhere (they share the terminal lock).
  ctest_pass e2e -L e2e -E "^($left_out)\$"
  grep -E '^(skip|SKIP)' "$build/e2e.log" | sort -u | sed 's/^/  /' || true
}
[ ${#emulator[@]} -gt 0 ] || qemu_tests

step "the arm64 Debian package"
package_build="$build/package"
cmake --preset arm64-package -B "$package_build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$package_build" -j"$jobs" >"$package_build/build.log" 2>&1 ||
  { cat "$package_build/build.log"; fail "the package build"; finish; }
rm -f "$package_build"/brixsel_*.deb
(cd "$package_build" && cpack -G DEB >cpack.log 2>&1) || { cat "$package_build/cpack.log"; fail "cpack"; finish; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$package_build/CPackConfig.cmake")
deb="$package_build/brixsel_${version}_arm64.deb"
[ -f "$deb" ] || { fail "no ${deb##*/}: $(cd "$package_build" && ls ./*.deb 2>/dev/null)"; finish; }
if [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ]; then
  ok "${deb#"$top"/}: Architecture arm64, Depends $(dpkg-deb -f "$deb" Depends)"
else
  fail "${deb##*/} says Architecture $(dpkg-deb -f "$deb" Architecture)"
fi
lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' >"$package_build/lintian.log" || true
if [ -s "$package_build/lintian.log" ]; then
  fail "lintian: $(cat "$package_build/lintian.log")"
else
  ok "lintian: no finding"
fi
arm64_root="$build/compare/arm64-package"
rm -rf "$arm64_root" && mkdir -p "$arm64_root"
dpkg-deb -x "$deb" "$arm64_root"

step "this machine's programs to compare with"
native="$build/native"
cmake --preset package -B "$native" >/dev/null
cmake --build "$native" -j"$jobs" >"$native/build.log" 2>&1 ||
  { cat "$native/build.log"; fail "the native build"; finish; }
native_root="$build/compare/native"
rm -rf "$native_root"
cmake --install "$native" --prefix "$native_root/usr" --strip >/dev/null

# One case: the same tree run by both hosts' installed programs, with no terminal (as under
# cron); exit code, output and tree must be the same byte for byte. A setup function given
# after the name changes the fresh copy of the example first; the rest are settings, in which
# @TREE@ stands for the tree and @BIN@ for a directory with a copy of the interpreter.
compare_case() {
  local name=$1 setup=$2
  shift 2
  local scratch="$build/compare/cases/$name" host
  rm -rf "$scratch" && mkdir -p "$scratch"
  for host in native arm64; do
    local root="$build/compare/$host" runner=()
    [ "$host" = arm64 ] && root=$arm64_root runner=("${emulator[@]}")
    cp -r "$top/example" "$scratch/$host"
    [ "$setup" = - ] || "$setup" "$scratch/$host"
    mkdir -p "$scratch/$host-bin" && cp "$root/usr/bin/brixcmd" "$scratch/$host-bin/brixcmd.exe"
    local settings=() setting
    for setting in "$@"; do
      setting=${setting//@TREE@/$scratch/$host}
      settings+=("${setting//@BIN@/$scratch/$host-bin}")
    done
    (cd "$scratch/$host" && env "${settings[@]}" setsid -w "${runner[@]}" "$root/usr/bin/brixsel" \
      </dev/null >"$scratch/$host.out" 2>"$scratch/$host.err"; echo $? >"$scratch/$host.code") || true
  done
  compare_results "$name" "$scratch"
}

compare_results() {
  local name=$1 scratch=$2 same=1
  cmp -s "$scratch/native.code" "$scratch/arm64.code" ||
    { fail "$name: exit code $(cat "$scratch/native.code") on amd64, $(cat "$scratch/arm64.code") on arm64"; same=0; }
  cmp -s "$scratch/native.out" "$scratch/arm64.out" ||
    { fail "$name: the output differs"; diff <(od -c "$scratch/native.out") <(od -c "$scratch/arm64.out") | head -20; same=0; }
  if [ -f "$scratch/native.err" ]; then
    cmp -s "$scratch/native.err" "$scratch/arm64.err" ||
      { fail "$name: standard error differs"; diff "$scratch/native.err" "$scratch/arm64.err" | head; same=0; }
  fi
  diff -r "$scratch/native" "$scratch/arm64" >"$scratch/tree.diff" ||
    { fail "$name: the trees differ"; head -20 "$scratch/tree.diff"; same=0; }
  [ "$same" -eq 0 ] ||
    ok "$name: exit code $(cat "$scratch/native.code"), $(wc -c <"$scratch/native.out") bytes of output, trees the same"
}

# The README's first run, in a real 80x25 terminal: the screen, exit code and files.
terminal_case() {
  local scratch="$build/compare/cases/readme-terminal" host socket="brixsel-arm64-$$"
  rm -rf "$scratch" && mkdir -p "$scratch"
  for host in native arm64; do
    local root="$build/compare/$host" runner=""
    [ "$host" = arm64 ] && root=$arm64_root runner=${emulator[*]:-}
    cp -r "$top/example" "$scratch/$host"
    tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -s "$host" \
      "cd '$scratch/$host' && $runner '$root/usr/bin/brixsel'; echo \$? > '$scratch/$host.code'; sleep 600"
    local _
    for _ in $(seq 1 300); do [ -s "$scratch/$host.code" ] && break; sleep 0.1; done
    tmux -L "$socket" capture-pane -p -t "$host" >"$scratch/$host.out"
  done
  tmux -L "$socket" kill-server 2>/dev/null || true
  grep -q 'Your packet, UABC, is about to be renamed to UABC.041' "$scratch/arm64.out" ||
    fail "README example: no announcement on the arm64 screen"
  compare_results "README example in a terminal" "$scratch"
}

counter() { printf '%s' "$2" >"$1/PKT/ftp.ext"; }
counter_999() { counter "$1" $'999\r\n'; }
counter_short() { counter "$1" $'7\r\n'; }
counter_high_bytes() { counter "$1" $'\xe9\xff\x80\r\n'; }
counter_control() { counter "$1" $'0\x014\x1b1\r\n'; }
counter_no_line_end() { counter "$1" '041'; }
counter_empty() { counter "$1" ''; }
identifier() { printf 'C:\r\n\\PKT\r\n%s\r\n' "$2" >"$1/brixsel.cfg"; }
identifier_high_bytes() { identifier "$1" $'\xe9\x81'; mv "$1/PKT/uABC" "$1/PKT/u"$'\xe9\x81'; }
identifier_control() { identifier "$1" $'A\tB'; }
config_high_bytes() { printf 'C:\r\n\\PK\xc4\r\nABC\r\n' >"$1/brixsel.cfg"; }
no_configuration() { rm "$1/brixsel.cfg"; }
no_packet() { rm "$1/PKT/uABC"; }

step "the package's programs against this machine's"
compare_case "README example" -
terminal_case
if [ ${#emulator[@]} -eq 0 ]; then
  compare_case "interpreter as a process" - "BRIXSEL_DRIVE_C=@TREE@" "BRIXSEL_DRIVE_D=@BIN@" \
    "COMSPEC=D:\\BRIXCMD.EXE"
else
  echo "skip interpreter as a process: the program starting an aarch64 interpreter needs binfmt_misc"
  skipped=$((skipped + 1))
fi
for setup in counter_999 counter_short counter_high_bytes counter_control counter_no_line_end \
  counter_empty identifier_high_bytes identifier_control config_high_bytes no_configuration \
  no_packet; do
  compare_case "${setup//_/ }" "$setup"
done

step "run time under qemu against native"
# Whole runs of the README example, one after another: qemu's start included, as a user meets it.
time_runs() {
  local runs=20 scratch="$build/compare/timing" i took=0 began ended
  for ((i = 0; i < runs; i++)); do
    rm -rf "$scratch" && cp -r "$top/example" "$scratch"
    began=$EPOCHREALTIME
    (cd "$scratch" && "$@" </dev/null >/dev/null 2>&1) || true
    ended=$EPOCHREALTIME
    took=$((took + ${ended/./} - ${began/./}))
  done
  echo $((took / runs))
}
native_us=$(time_runs "$native_root/usr/bin/brixsel")
arm64_us=$(time_runs "${emulator[@]}" "$arm64_root/usr/bin/brixsel")
ms() { printf '%d.%d' $(($1 / 1000)) $(($1 % 1000 / 100)); }
echo "note: a run takes $(ms "$arm64_us") ms under qemu, $(ms "$native_us") ms natively" \
  "(about $(((arm64_us + native_us / 2) / (native_us > 0 ? native_us : 1)))x)"

finish
