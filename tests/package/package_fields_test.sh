#!/usr/bin/env bash
# Checks the built Debian package without installing it: its control fields
# and the files it carries.
#   package_fields_test.sh <package build directory> <source directory> <version>
set -euo pipefail
deb=$(find "$1" -maxdepth 1 -name 'kavrid_*.deb' -print -quit)
source=$2
version=$3
[ -n "$deb" ] || { echo "no kavrid .deb in $1"; exit 1; }
failed=0

field() { dpkg-deb -f "$deb" "$1"; }
expect_field() {
  local value
  value=$(field "$1")
  if [ "$value" != "$2" ]; then
    echo "$1: '$value', expected '$2'"
    failed=1
  fi
}
expect_field Package kavrid
expect_field Version "$version"
expect_field Architecture "$(dpkg --print-architecture)"
expect_field Maintainer "kavrid developers <kavrid@example.org>"
[ -n "$(field Description | head -1)" ] || { echo "Description has no summary line"; failed=1; }
# Taken from the shared libraries by dpkg-shlibdeps: without it the field
# would be missing.
depends=$(field Depends)
for library in libc6 libstdc++6; do
  case ", $depends," in
    *", $library "* | *", $library,"*) ;;
    *) echo "Depends lacks $library: '$depends'"; failed=1 ;;
  esac
done

files=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort)
expected=$(printf '%s\n' ./usr/bin/kavrid ./usr/share/doc/kavrid/changelog.gz \
  ./usr/share/doc/kavrid/copyright ./usr/share/doc/kavrid/examples/kavrid.cfg \
  ./usr/share/man/man1/kavrid.1.gz)
if [ "$files" != "$expected" ]; then
  echo "the package carries:"
  echo "$files"
  echo "expected:"
  echo "$expected"
  failed=1
fi
if ! dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/kavrid.1.gz | gzip -dc |
  cmp -s - "$source/man/kavrid.1"; then
  echo "the packaged manual page is not man/kavrid.1"
  failed=1
fi
# The documents, each as the repository holds it.
packaged() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/kavrid/$1"; }
packaged copyright | cmp -s - "$source/packaging/copyright" ||
  { echo "the packaged copyright file is not packaging/copyright"; failed=1; }
packaged changelog.gz | gzip -dc | cmp -s - "$source/packaging/changelog" ||
  { echo "the packaged changelog.gz is not packaging/changelog"; failed=1; }
packaged examples/kavrid.cfg | cmp -s - "$source/examples/kavrid.cfg" ||
  { echo "the packaged example is not examples/kavrid.cfg"; failed=1; }
[ "$failed" -eq 0 ] && echo "$deb: fields and files as expected"
exit "$failed"
