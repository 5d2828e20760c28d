#!/usr/bin/env bash
# Builds the Debian package of kavrid in its own Release build directory and
# prints the path of the .deb on the last line.
#   scripts/build-package.sh [build directory]   (default: build-package)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-package"}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# Debian's build flags with all its hardening (stack protector, fortified
# functions, read-only relocations bound at start, a position-independent
# executable).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# From the source folder: its path is mapped to "." in the debug information.
cxxflags=$(cd "$here" && echo "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)")
ldflags=$(cd "$here" && dpkg-buildflags --get LDFLAGS)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVRID_TESTS=OFF -DKAVRID_GZIP_MAN=ON -DKAVRID_WARNINGS_AS_ERRORS=ON \
  -DKAVRID_DEBIAN_PACKAGE=ON -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags"
cmake --build "$build" -j "$jobs"
# A package left from an earlier build must not be taken for this one.
rm -f "$build"/kavrid_*.deb
(cd "$build" && cpack -G DEB)
deb=$(find "$build" -maxdepth 1 -name 'kavrid_*.deb' -print -quit)
if [ -z "$deb" ]; then
  echo "build-package: cpack made no .deb in $build" >&2
  exit 1
fi
realpath "$deb"
