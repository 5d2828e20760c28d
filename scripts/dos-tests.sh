#!/usr/bin/env bash
# The DOS edition's tests: builds KAVRID.EXE, DOSUNIT.EXE and KAVRID.ZIP
# (make dos-package),
# then the launcher LAUNCH.COM, its stand-in program and the test driver for
# this machine, and runs both programs headless under DOSBox (no display, no
# sound). Installs what is missing first. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${DOS_BUILD:-build-dos}
# A relative build directory is taken from the top of the source tree.
case $build in /*) ;; *) build="$PWD/$build" ;; esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/setup.sh dos
make --no-print-directory dos-package DOS_BUILD="$build" JOBS="$jobs"

# The driver, built for this machine, runs the DOS program under DOSBox.
cmake -S . -B "$build/host" -DKAVRID_WARNINGS_AS_ERRORS=ON -DKAVRID_DOS_PROGRAM="$build/KAVRID.EXE" >/dev/null
cmake --build "$build/host" -j "$jobs" --target kavrid_dos_e2e_tests

# DOSBox needs no display: SDL's dummy drivers stand in.
unset DISPLAY WAYLAND_DISPLAY
echo "== KAVRID.EXE under DOSBox"
ctest --test-dir "$build/host" --output-on-failure -j "$jobs" -L dos
