#!/usr/bin/env bash
# Installs a build tree under a scratch prefix and checks that exactly the
# executable and the manual page arrive there.
#   install_test.sh <build directory> <built kavrid> <man/kavrid.1>
#                   <installed page name: kavrid.1 or kavrid.1.gz>
set -euo pipefail
build=$1
kavrid=$2
page=$3
pageName=$4
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kavrid-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

files=$(cd "$prefix" && find . -type f | sort)
expected=$(printf '%s\n' ./bin/kavrid "./share/man/man1/$pageName")
if [ "$files" != "$expected" ]; then
  echo "installed files differ; expected:"
  echo "$expected"
  echo "installed:"
  echo "$files"
  exit 1
fi
[ -x "$prefix/bin/kavrid" ] || { echo "bin/kavrid is not executable"; exit 1; }
cmp "$kavrid" "$prefix/bin/kavrid"
case "$pageName" in
  *.gz) gzip -dc "$prefix/share/man/man1/$pageName" | cmp - "$page" ;;
  *) cmp "$page" "$prefix/share/man/man1/$pageName" ;;
esac
echo "installed: bin/kavrid and share/man/man1/$pageName"
