#!/usr/bin/env bash
# The Debian package as cpack makes it from the build, checked without installing it: the files
# of cmake --install laid out under /usr, the copyright file and changelog Debian asks for, the
# declared dependencies, and lintian's verdict (no error; its warnings are shown).
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/install_lib.sh"
need_tools cpack dpkg dpkg-deb dpkg-shlibdeps

deb=$(make_package "$build")
contents=$(dpkg-deb -c "$deb")
has() { grep -qE "$1" <<<"$contents" || fail "the package holds no $2"; }
has ' \./usr/bin/brixsel$' "/usr/bin/brixsel"
has ' \./usr/bin/brixcmd$' "/usr/bin/brixcmd"
has ' \./usr/share/brixsel/z/command\.com -> \.\./\.\./\.\./bin/brixcmd$' \
  "link /usr/share/brixsel/z/command.com to the interpreter"
has ' \./usr/share/man/man1/brixsel\.1\.gz$' "compressed manual page brixsel.1.gz"
has ' \./usr/share/man/man1/brixcmd\.1\.gz$' "compressed manual page brixcmd.1.gz"
has '^-rw-r--r-- .* \./usr/share/doc/brixsel/copyright$' "copyright file"
has ' \./usr/share/doc/brixsel/changelog\.gz$' "changelog"
! grep -qE '\.1$' <<<"$contents" || fail "the package holds an uncompressed manual page"

dpkg-deb -f "$deb" Depends | grep -q 'libc6' ||
  fail "the package declares no library dependencies: $(dpkg-deb -f "$deb" Depends)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] && [ "$(dpkg-deb -f "$deb" Section)" = utils ] ||
  fail "the package lacks its maintainer or section"

# The changelog's newest entry is the version being packaged: a release that forgot its entry
# shows here.
mkdir "$tmp/unpacked"
dpkg-deb -x "$deb" "$tmp/unpacked"
version=$(dpkg-deb -f "$deb" Version)
newest=$(gzip -dc "$tmp/unpacked/usr/share/doc/brixsel/changelog.gz" | head -n 1)
[[ $newest == "brixsel ($version) "* ]] ||
  fail "the changelog's newest entry is '$newest', not version $version"
top=$(cd "$(dirname "$0")/../.." && pwd)
grep -qF "$(sed -n 5p "$top/LICENSE")" "$tmp/unpacked/usr/share/doc/brixsel/copyright" ||
  fail "the copyright file does not carry the licence of LICENSE"

# A build linked statically (BRIXSEL_STATIC, the default for builds from source) carries its
# own terminfo, which Debian does not allow in a package: the package preset links the system's
# libraries. Of such a build, lintian's two findings about that are expected; nothing else is.
static_only='^$'
if ! readelf -d "$tmp/unpacked/usr/bin/brixsel" 2>/dev/null | grep -q '(NEEDED)'; then
  echo "note: brixsel is linked statically in this build; a Debian package is made with the" \
    "package preset, which links the system's libraries"
  # brixcmd takes terminfo's clear string for CLS, so it carries the same static terminfo.
  static_only='^[EW]: brixsel: (embedded-library ncurses \[usr/bin/(brixsel|brixcmd)\]|shared-library-lacks-prerequisites \[usr/bin/brixsel\])$'
fi
if ! command -v lintian >/dev/null; then
  echo "note: lintian is not installed; the package was not checked by it"
else
  # As root lintian says it would rather not be; that line is no finding.
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian.log" 2>&1 || true
  findings=$(grep -v 'running with root privileges is not recommended' "$tmp/lintian.log" |
    grep -Ev "$static_only" || true)
  if grep -q '^E: ' <<<"$findings"; then
    fail "lintian finds errors in the package:"$'\n'"$findings"
  fi
  [ -z "$findings" ] || echo "lintian's warnings:"$'\n'"$findings"
fi
echo "package e2e: passed"
