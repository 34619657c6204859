#!/usr/bin/env bash
# The installed program stopped at its system calls, by SIGTERM, SIGINT, SIGHUP and SIGKILL
# (tools/kill_sweep.sh says what must hold after each stop). Every fourth call here, to keep
# the test short; BRIXSEL_SWEEP_STEP=1 tries them all.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# Under the sanitizers every stopped run is ten times slower and the sweep outlasts its
# timeout; what it checks is the files on disk, which the plain builds' sweeps check whole.
if grep -q '^BRIXSEL_SANITIZE:BOOL=ON' "$1/CMakeCache.txt" 2>/dev/null; then
  echo "skip: the kill sweep runs in the builds without sanitizers"
  exit 77
fi
if ! strace -qq -o /dev/null true 2>/dev/null; then
  echo "skip: strace is missing or may not trace here"
  exit 0
fi
SWEEP_STEP=${BRIXSEL_SWEEP_STEP:-4} bash "$(dirname "$0")/../../tools/kill_sweep.sh" \
  "$E2E_TMP/prefix/bin" TERM INT HUP KILL
