#!/usr/bin/env bash
# The version is written once, in the project() call of CMakeLists.txt; the
# code has it from the generated version.h. The texts that cannot be
# generated must name the same one: the manual page (its heading and the
# --version answer), the changelog's newest entry and the package file names
# of the README and docs/windows.md.
#   version_test.sh <version> <source directory>
set -uo pipefail
version=$1
source=$2
failed=0

# Every match of the pattern in the file must be the expected text, and there
# must be at least one.
expect_all() {
  local file=$1 pattern=$2 expected=$3 found
  found=$(grep -oE "$pattern" "$source/$file" | sort -u)
  if [ "$found" != "$expected" ]; then
    echo "$file: $(echo "$found" | tr '\n' ' ')where '$expected' is expected"
    failed=1
  fi
}
v=${version//./\\.}
expect_all man/kavrid.1 '^\.TH KAVRID 1 "[^"]*" "kavrid [^"]*"' \
  "$(grep -oE '^\.TH KAVRID 1 "[^"]*"' "$source/man/kavrid.1") \"kavrid $version\""
expect_all man/kavrid.1 'kavrid [0-9]+(\.[0-9]+)+' "kavrid $version"
[ "$(grep -c "^\.BR \"kavrid $v\"" "$source/man/kavrid.1")" -eq 1 ] || {
  echo "man/kavrid.1: the --version answer is not .BR \"kavrid $version\""
  failed=1
}
first=$(head -1 "$source/packaging/changelog")
case $first in
  "kavrid ($version) "*) ;;
  *) echo "packaging/changelog: the newest entry is '$first', not kavrid ($version)"; failed=1 ;;
esac
expect_all README.md 'kavrid_[0-9.]+_amd64\.deb' "kavrid_${version}_amd64.deb"
for doc in README.md docs/windows.md; do
  expect_all "$doc" 'kavrid-[0-9.]+-windows\.zip' "kavrid-${version}-windows.zip"
done

[ "$failed" -eq 0 ] && echo "version $version everywhere"
exit "$failed"
