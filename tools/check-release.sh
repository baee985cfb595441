#!/usr/bin/env bash
# Checks the packages that `make package` left in BUILD and the manual pages
# of the source tree: lintian on every package, mandoc and groff on every
# page, and no line of a page wider than 80 columns at 80 columns.
#
#   tools/check-release.sh BUILD      (make check-release does this)
set -euo pipefail
build=${1:?usage: tools/check-release.sh BUILD}
here=$(cd "$(dirname "$0")/.." && pwd)
failed=0 passed=0

check() {  # what, then the command; its output is a finding
  local what=$1 out
  shift
  out=$("$@" 2>&1) || { out+=$'\n'"(exit $?)"; }
  if [[ -n $out ]]; then
    echo "FAIL $what:"; printf '%s\n' "$out" | sed 's/^/  /'
    failed=$((failed + 1))
  else
    echo "ok   $what"; passed=$((passed + 1))
  fi
}

wide() {  # the lines of a page wider than 80 columns, as man shows them
  local line n=0
  export LC_ALL=C.UTF-8
  MANWIDTH=80 man -l "$1" 2>/dev/null | col -bx | while IFS= read -r line; do
    n=$((n + 1))
    ((${#line} <= 80)) || echo "line $n, ${#line} columns: $line"
  done
}

lint() {  # lintian, less its warning about running as root
  lintian -E -I --pedantic "$1" 2>&1 | grep -v '^running with root privileges is not recommended!$' || true
}

shopt -s nullglob
debs=("$build"/*.deb)
((${#debs[@]})) || { echo "no package in $build"; exit 1; }
for deb in "${debs[@]}"; do
  check "lintian $(basename "$deb")" lint "$deb"
  # Every page in the package, as installed.
  pages=$(mktemp -d)
  dpkg-deb -x "$deb" "$pages"
  for page in "$pages"/usr/share/man/man*/*; do
    name=$(basename "$page" .gz)
    check "mandoc -Tlint $name" mandoc -Tlint "$page"
    check "groff -ww $name" sh -c 'zcat -f "$1" | groff -ww -man -z' sh "$page"
    check "$name within 80 columns" wide "$page"
  done
  rm -rf "$pages"
done
echo "release checks: $passed passed, $failed failed"
((failed == 0))
