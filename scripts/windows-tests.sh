#!/usr/bin/env bash
# The Windows edition's tests: cross-builds kavrid.exe and the unit tests
# with MinGW-w64 and makes the zip (make windows-package), runs the unit
# tests under Wine, then runs kavrid.exe (and the zip's) under Wine on a
# pseudo-terminal for the end-to-end tests, whose driver is built for this
# machine. Installs what is missing first. Exits
# non-zero when anything fails.
#
# Wine runs headless in a prefix of its own inside the build directory: with
# no display its console is the terminal the program runs on.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${WINDOWS_BUILD:-build-windows}
# A relative build directory is taken from the top of the source tree.
case $build in /*) ;; *) build="$PWD/$build" ;; esac
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

scripts/setup.sh windows
make --no-print-directory windows-package WINDOWS_BUILD="$build" JOBS="$jobs"

# The end-to-end driver, built for this machine, runs the cross-built program.
cmake -S . -B "$build/host" -DKAVRID_WARNINGS_AS_ERRORS=ON -DKAVRID_WINDOWS_BINARY="$build/kavrid.exe" >/dev/null
cmake --build "$build/host" -j "$jobs" --target kavrid_windows_e2e_tests

# Wine wants a home directory; a run without one gets the build directory.
export HOME="${HOME:-$build}"
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# No display: Wine keeps its console on the terminal.
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
# One Wine server for the prefix and all the tests, ended with the script
# (one that an earlier run left is taken as it is), with the usual soft limit
# of 1024 descriptors, which a server keeping descriptors for a locked file
# would run out of.
(ulimit -Sn 1024 2>/dev/null; wineserver -p </dev/null >/dev/null 2>&1) || true
trap 'wineserver -k 2>/dev/null || true' EXIT
# Makes the prefix when there is none, and starts Wine's own background
# processes with no standard streams: started by the first test instead,
# they would hold that test's output open and CTest would wait for them.
# With the address space laid out the same way on every run, as the tests run
# Wine (cmake/mingw-w64.cmake): a heap placed at random can take the page
# that Wine needs free.
echo "Starting Wine in $WINEPREFIX"
# A system that refuses that layout (a container's filter) starts it as it is.
if setarch -R true 2>/dev/null; then
  setarch -R wineboot </dev/null >/dev/null 2>&1
else
  wineboot </dev/null >/dev/null 2>&1
fi

# The end-to-end tests first: in a prefix just made, the console on a
# terminal has been seen to lose typed keys after a few hundred programs
# without a console have run in the same Wine server.
echo "== kavrid.exe under Wine on a pseudo-terminal"
ctest --test-dir "$build/host" --output-on-failure -j "$jobs" -R '^WindowsEdition\.|/Windows[A-Za-z]+\.|/BreakWhileAReadWaits\.|/LongScanUnderADescriptorLimit\.|/SquishCfgFromTheConsole\.|/AStandardStreamAsAFile\.|/AConsoleHalfAsAFile\.|/BlocksToTheScreen\.|^ForeignLock\.|/ForeignLockBreak\.'
echo "== Unit tests under Wine"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
