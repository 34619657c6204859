#!/usr/bin/env bash
# The manual pages render without a single warning, and their header names the version
# that the build gives the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
pages=("$top"/man/*.1)
[ -e "${pages[0]}" ] || { echo "FAIL: no manual pages in $top/man" >&2; exit 1; }
version=$(sed -n 's/^project(brixsel VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
failed=0
passed=0

fail() {
  echo "FAIL: $*" >&2
  failed=$((failed + 1))
}

for page in "${pages[@]}"; do
  name=$(basename "$page")
  if ! warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null) || [ -n "$warnings" ]; then
    fail "groff on $name:"$'\n'"$warnings"
    continue
  fi
  if command -v mandoc >/dev/null; then
    if ! warnings=$(mandoc -Tlint -Wall "$page" 2>&1) || [ -n "$warnings" ]; then
      fail "mandoc on $name:"$'\n'"$warnings"
      continue
    fi
  fi
  if ! grep -q "^\.TH [A-Z]* 1 [0-9-]* \"brixsel $version\"" "$page"; then
    fail "$name does not name version $version in its .TH line"
    continue
  fi
  passed=$((passed + 1))
done
command -v mandoc >/dev/null || echo "note: mandoc is not installed; checked with groff only"
echo "manpages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
