#!/usr/bin/env bash
# The program as cmake --install puts it into a prefix: every installed path in the manifest,
# the manual pages compressed, Z:\COMMAND.COM a relative link to the interpreter, and one
# complete run on a packet tree of its own, with no terminal, as from cron.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/install_lib.sh"

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/brixsel bin/brixcmd share/man/man1/brixsel.1.gz share/man/man1/brixcmd.1.gz \
  share/doc/brixsel/copyright share/doc/brixsel/changelog.gz share/brixsel/contrib/brixsel-ftp-hook; do
  [ -f "$prefix/$file" ] || fail "cmake --install left out $file"
done
[ "$(readlink "$prefix/share/brixsel/z/command.com")" = ../../../bin/brixcmd ] ||
  fail "Z:\\COMMAND.COM is no relative link to the installed interpreter"

# What was installed and what the manifest lists are the same paths, the link included.
installed=$(cd "$prefix" && find . ! -type d | sed "s|^\.|$prefix|" | sort)
listed=$(sort "$build/install_manifest.txt")
[ "$installed" = "$listed" ] ||
  fail "install_manifest.txt differs from what was installed:"$'\n'"$(diff <(echo "$listed") \
    <(echo "$installed"))"

top=$(cd "$(dirname "$0")/../.." && pwd)
for page in brixsel brixcmd; do
  cmp -s <(gzip -dc "$prefix/share/man/man1/$page.1.gz") "$top/man/$page.1" ||
    fail "the installed $page.1.gz is not the compressed man/$page.1"
done

make_tree "$tmp/tree"
run_in "$tmp/tree" "$prefix/bin/brixsel"
check_complete_run "$tmp/tree" "installed with cmake --install"

mkdir "$tmp/empty"
run_in "$tmp/empty" "$prefix/bin/brixsel"
[ "$status" -eq 1 ] || fail "without brixsel.cfg: exit code $status, expected 1"
grep -q 'Config file missing or in error\. Please correct\.' "$tmp/out" ||
  fail "without brixsel.cfg: the message is missing"

# A tree moved whole still finds its interpreter: the paths between its parts are relative.
mv "$prefix" "$tmp/moved"
make_tree "$tmp/tree2"
run_in "$tmp/tree2" "$tmp/moved/bin/brixsel"
check_complete_run "$tmp/tree2" "installed, then moved"
echo "install e2e: passed"
