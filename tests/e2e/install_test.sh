#!/usr/bin/env bash
# The program as users install it: with cmake --install into a prefix and, as root where apt
# works, from its Debian package run by a plain user. Each time one complete run on a packet
# tree of its own, with no terminal and the screen text redirected to a file, as from cron.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
package_installed=false
cleanup() {
  if $package_installed; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq brixsel >/dev/null 2>&1 ||
      dpkg --purge brixsel >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
passed=0
skipped=0

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$tmp/out" ]; then
    echo "--- what the program printed:" >&2
    cat -v "$tmp/out" >&2
  fi
  exit 1
}

# The bundled example's shape: brixsel.cfg "C:", "\PKT", "ABC"; the packet uABC; counter 041.
make_tree() {
  mkdir -p "$1/PKT"
  printf 'C:\r\n\\PKT\r\nABC\r\n' >"$1/brixsel.cfg"
  printf 'packet' >"$1/PKT/uABC"
  printf '041\r\n' >"$1/PKT/ftp.ext"
}

# Runs a command in a directory as cron would: no terminal, output to $tmp/out, and none of
# the caller's drive settings, printer or interpreter. Sets $status.
run_in() {
  local dir=$1
  shift
  local unset=(-u COMSPEC -u BRIXSEL_LPT1)
  local variable
  for variable in $(compgen -e); do
    case $variable in BRIXSEL_DRIVE_*) unset+=(-u "$variable") ;; esac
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

# --- cmake --install into a prefix
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/brixsel bin/brixcmd share/man/man1/brixsel.1 share/man/man1/brixcmd.1; do
  [ -f "$prefix/$file" ] || fail "cmake --install left out $file"
done
[ "$(readlink "$prefix/share/brixsel/z/command.com")" = ../../../bin/brixcmd ] ||
  fail "Z:\\COMMAND.COM is no relative link to the installed interpreter"

make_tree "$tmp/tree"
run_in "$tmp/tree" "$prefix/bin/brixsel"
check_complete_run "$tmp/tree" "installed with cmake --install"

mkdir "$tmp/empty"
run_in "$tmp/empty" "$prefix/bin/brixsel"
[ "$status" -eq 1 ] || fail "without brixsel.cfg: exit code $status, expected 1"
grep -q 'Config file missing or in error\. Please correct\.' "$tmp/out" ||
  fail "without brixsel.cfg: the message is missing"
passed=$((passed + 1))

# --- the Debian package, installed with apt and run by a plain user
skip() {
  echo "skip: the Debian package part: $*"
  skipped=$((skipped + 1))
}

package_part() {
  if [ "$(id -u)" -ne 0 ]; then
    skip "installing a package needs root"
    return
  fi
  local tool
  for tool in apt-get dpkg dpkg-deb dpkg-shlibdeps cpack setpriv flock; do
    if ! command -v "$tool" >/dev/null; then
      skip "$tool is not installed (tools/deps.sh installs what is needed)"
      return
    fi
  done
  # One package test at a time on a machine: another would remove the package under us.
  exec 9>/var/lock/brixsel-package-test.lock
  if ! flock -w 150 9; then
    skip "another package test has held the machine for too long"
    return
  fi
  if dpkg-query -W -f='${Status}' brixsel 2>/dev/null | grep -q 'install ok installed'; then
    skip "brixsel is installed on this machine already; not replacing it"
    return
  fi

  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/deb" >"$tmp/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$tmp/cpack.log")"
  local version arch deb
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
  arch=$(dpkg --print-architecture)
  deb="$tmp/deb/brixsel_${version}_${arch}.deb"
  [ -f "$deb" ] || fail "cpack made no $(basename "$deb"): $(ls "$tmp/deb")"
  dpkg-deb -c "$deb" | grep -qE ' \./usr/share/brixsel/z/command\.com -> \.\./\.\./\.\./bin/brixcmd$' ||
    fail "the package holds no link /usr/share/brixsel/z/command.com to the interpreter"
  dpkg-deb -c "$deb" | grep -q ' \./usr/share/man/man1/brixsel\.1' ||
    fail "the package holds no manual page"
  dpkg-deb -f "$deb" Depends | grep -q 'libc6' ||
    fail "the package declares no library dependencies: $(dpkg-deb -f "$deb" Depends)"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] && [ "$(dpkg-deb -f "$deb" Section)" = utils ] ||
    fail "the package lacks its maintainer or section"

  package_installed=true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=120 "$deb" \
    >"$tmp/apt.log" 2>&1 || fail "apt-get install failed: $(cat "$tmp/apt.log")"
  [ -x /usr/bin/brixsel ] || fail "the package installed no /usr/bin/brixsel"

  local user=nobody group
  id "$user" >/dev/null 2>&1 || fail "there is no user $user to run the program as"
  group=$(id -gn "$user")
  chmod 755 "$tmp"
  make_tree "$tmp/user"
  chown -R "$user:$group" "$tmp/user"
  run_in "$tmp/user" setpriv --reuid="$user" --regid="$group" --clear-groups /usr/bin/brixsel
  check_complete_run "$tmp/user" "installed from the package, run as $user"
  [ "$(stat -c %U "$tmp/user/PKT/ftpext.old")" = "$user" ] ||
    fail "the backup does not belong to the user who ran the program"

  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q -o DPkg::Lock::Timeout=120 brixsel \
    >"$tmp/apt.log" 2>&1 || fail "apt-get purge failed: $(cat "$tmp/apt.log")"
  package_installed=false
  [ ! -e /usr/bin/brixsel ] && [ ! -e /usr/share/brixsel ] ||
    fail "removing the package left files behind"
  passed=$((passed + 1))
}
package_part

echo "install e2e: $passed passed, 0 failed, $skipped skipped"
