#!/usr/bin/env bash
# The Debian package installed on this machine with apt, run by a plain user on a packet tree of
# its own, and purged again. It changes the machine, so it runs only when asked for:
# BRIXSEL_TEST_SYSTEM_PACKAGE=1, as root (CI sets it); otherwise it is skipped.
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
source "$(dirname "$0")/install_lib.sh"

[ "${BRIXSEL_TEST_SYSTEM_PACKAGE:-}" = 1 ] ||
  skip_test "installs a system package: set BRIXSEL_TEST_SYSTEM_PACKAGE=1 (as root) to run it"
# Asked for, it runs or fails: a skip here would hide that CI never tried.
[ "$(id -u)" -eq 0 ] || fail "BRIXSEL_TEST_SYSTEM_PACKAGE=1, but installing a package needs root"
for tool in apt-get dpkg dpkg-deb dpkg-shlibdeps cpack setpriv flock; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (bash tools/deps.sh test)"
done
# One package test at a time on a machine: another would remove the package under us.
exec 9>/var/lock/brixsel-package-test.lock
flock -w 150 9 || fail "another package test has held the machine for too long"
if dpkg-query -W -f='${Status}' brixsel 2>/dev/null | grep -q 'install ok installed'; then
  fail "brixsel is installed on this machine already; not replacing it"
fi

deb=$(make_package "$build")
package_installed=true
DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=120 "$deb" \
  >"$tmp/apt.log" 2>&1 || fail "apt-get install failed: $(cat "$tmp/apt.log")"
[ -x /usr/bin/brixsel ] || fail "the package installed no /usr/bin/brixsel"

user=nobody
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
[ ! -e /usr/bin/brixsel ] && [ ! -e /usr/share/brixsel ] && [ ! -e /usr/share/doc/brixsel ] ||
  fail "removing the package left files behind"
echo "system package e2e: passed"
