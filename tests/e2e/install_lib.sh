# Helpers for the tests of the program as users install it: a packet tree, a run as from cron,
# and what one complete run leaves. Source it after setting $tmp to a scratch directory.

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$tmp/out" ]; then
    echo "--- what the program printed:" >&2
    cat -v "$tmp/out" >&2
  fi
  exit 1
}

# The exit code CTest reads as "skipped" (SKIP_RETURN_CODE): the reason goes first, in words.
skip_test() {
  echo "skip: $*"
  exit 77
}

# The bundled example's shape: brixsel.cfg "C:", "\PKT", "ABC"; the packet uABC; counter 041.
make_tree() {
  mkdir -p "$1/PKT"
  printf 'C:\r\n\\PKT\r\nABC\r\n' >"$1/brixsel.cfg"
  printf 'packet' >"$1/PKT/uABC"
  printf '041\r\n' >"$1/PKT/ftp.ext"
}

# Runs a command in a directory as cron would: no terminal, output to $tmp/out, and none of
# the caller's settings (drives, printer, the tests' own BRIXSEL_ knobs) or interpreter. Sets
# $status.
run_in() {
  local dir=$1
  shift
  local unset=(-u COMSPEC -u BRIXSEL_LPT1)
  local variable
  for variable in $(compgen -e); do
    case $variable in BRIXSEL_*) unset+=(-u "$variable") ;; esac
  done
  status=0
  (cd "$dir" && env "${unset[@]}" setsid --wait "$@" </dev/null >"$tmp/out" 2>&1) || status=$?
}

# What one complete run leaves in the packet tree and prints.
check_complete_run() {
  local tree=$1 how=$2
  [ "$status" -eq 0 ] || fail "$how: exit code $status, expected 0"
  [ -f "$tree/PKT/uABC.041" ] || fail "$how: the packet was not renamed to uABC.041"
  [ ! -e "$tree/PKT/uABC" ] || fail "$how: the packet is still called uABC"
  [ ! -e "$tree/PKT/r.bat" ] || fail "$how: the rename script was left behind"
  [ "$(od -An -c "$tree/PKT/ftp.ext" | tr -s ' ')" = " 0 4 2 \r \n" ] ||
    fail "$how: ftp.ext holds '$(cat -v "$tree/PKT/ftp.ext")', expected 042 CR LF"
  [ "$(od -An -c "$tree/PKT/ftpext.old" | tr -s ' ')" = " 0 4 1 \r \n" ] ||
    fail "$how: ftpext.old is no copy of the old counter file"
  grep -q 'Your packet, UABC, is about to be renamed to UABC\.041' "$tmp/out" ||
    fail "$how: the announcement is missing"
}

# Makes the Debian package of a build directory in $tmp/deb; prints the .deb's path.
make_package() {
  local build=$1 version arch deb
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/deb" >"$tmp/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$tmp/cpack.log")"
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  # The programs' architecture, which a cross build sets; else the build machine's.
  arch=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  [ -n "$arch" ] || arch=$(dpkg --print-architecture)
  deb="$tmp/deb/brixsel_${version}_${arch}.deb"
  [ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$tmp/deb")"
  echo "$deb"
}

# Skips the test when one of the named programs is missing.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      skip_test "$tool is not installed (bash tools/deps.sh test installs what is needed)"
  done
}
