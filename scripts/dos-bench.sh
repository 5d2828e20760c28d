#!/usr/bin/env bash
# The DOS edition's benchmark: builds KAVRID.EXE (make dos) and the
# benchmark driver for this machine, then runs KAVRID.EXE headless under
# DOSBox on a SQUISH.CFG of 10,000 echo lines and prints the calls of
# interrupt 21h per line (made, and what the rules need) and the time.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${DOS_BUILD:-build-dos}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/setup.sh dos
make --no-print-directory dos DOS_BUILD="$build" JOBS="$jobs"
cmake -S . -B "$build/host" -DKAVRID_DOS_PROGRAM="$PWD/$build/KAVRID.EXE" >/dev/null
cmake --build "$build/host" -j "$jobs" --target kavrid_dos_bench

unset DISPLAY WAYLAND_DISPLAY
"$build/host/tests/dos/kavrid_dos_bench"
