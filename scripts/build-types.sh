#!/usr/bin/env bash
# Builds the whole project (program, tests and their programs) once in every
# build type of CMake, Debug, Release, RelWithDebInfo and MinSizeRel, with
# warnings as errors, so that no build type of this machine's compiler meets
# a warning (the optimizers of the types see different code). Runs no test.
#   scripts/build-types.sh [build directory]   (default: build-types)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh

root=${1:-build-types}
case $root in /*) ;; *) root="$here/$root" ;; esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

for type in Debug Release RelWithDebInfo MinSizeRel; do
  echo "== $type"
  cmake -S . -B "$root/$type" -DCMAKE_BUILD_TYPE="$type" -DKAVRID_WARNINGS_AS_ERRORS=ON >/dev/null
  cmake --build "$root/$type" -j "$jobs" >/dev/null
done
echo "Every build type built without a warning."
