#!/usr/bin/env bash
# Installs the built Debian package with dpkg, runs the installed kavrid from
# start to end in a pseudo-terminal on a copy of the demo files (the runner,
# installed_run_test.cpp, types the answers and checks MSGAREA.CTL byte for
# byte), and removes the package again. Needs root; reports itself skipped
# (status 77) otherwise. The package is removed also when a step fails midway.
#   package_install_test.sh <package build directory> <source directory> <runner>
set -euo pipefail
skip() {
  echo "skipped: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing with dpkg needs root"
deb=$(find "$1" -maxdepth 1 -name 'kavrid_*.deb' -print -quit)
source=$(realpath "$2")
[ -n "$deb" ] || { echo "no kavrid .deb in $1"; exit 1; }
deb=$(realpath "$deb")
runner=$(realpath "$3")

binary=/usr/bin/kavrid
manPage=/usr/share/man/man1/kavrid.1.gz

work=$(mktemp -d "${TMPDIR:-/tmp}/kavrid-deb.XXXXXX")
installed=0
cleanup() {
  status=$?
  if [ "$installed" -eq 1 ]; then
    echo "removing the package after a failure"
    dpkg -r kavrid >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# The system's package database is one for the whole machine: test runs of
# other build trees wait here for each other.
lockDirectory=/run/lock
[ -d "$lockDirectory" ] || lockDirectory=/tmp
exec 9>"$lockDirectory/kavrid-package-install-test.lock"
flock -w 900 9 || { echo "the package test lock stayed taken"; exit 1; }

# An installation of kavrid that this test did not make is left alone.
if dpkg-query -W -f='${db:Status-Status}' kavrid 2>/dev/null | grep -qx installed; then
  skip "a kavrid package is installed already"
fi
for f in "$binary" /usr/share/man/man1/kavrid.1 "$manPage"; do
  [ ! -e "$f" ] || skip "$f exists already"
done

# dpkg refuses to run while another package tool holds its lock.
dpkgLocked() {
  local log=$1
  shift
  for _ in $(seq 60); do
    if dpkg "$@" >"$log" 2>&1; then return 0; fi
    grep -q 'lock' "$log" || return 1
    sleep 2
  done
  return 1
}

installed=1
if ! dpkgLocked "$work/install.log" -i "$deb"; then
  cat "$work/install.log"
  exit 1
fi
dpkg-query -W -f='${db:Status-Status}' kavrid | grep -qx installed
[ -x "$binary" ] || { echo "$binary is missing after the installation"; exit 1; }
[ -f "$manPage" ] || { echo "$manPage is missing after the installation"; exit 1; }

# ---- The run, typed as an operator would, in a pseudo-terminal ----------
run="$work/run"
cp -r "$source/examples/demo" "$run"
if ! KAVRID_INSTALLED_BINARY="$binary" KAVRID_RUN_DIRECTORY="$run" "$runner" --gtest_brief=1 \
  >"$work/run.log" 2>&1; then
  cat "$work/run.log"
  exit 1
fi
grep -q 'PASSED.*1 test' "$work/run.log" || { cat "$work/run.log"; exit 1; }
cmp "$source/examples/demo/SQUISH.CFG" "$run/SQUISH.CFG"
cmp "$source/examples/demo/kavrid.cfg" "$run/kavrid.cfg"

# ---- Removal --------------------------------------------------------------
if ! dpkgLocked "$work/remove.log" -r kavrid; then
  cat "$work/remove.log"
  exit 1
fi
installed=0
for f in "$binary" "$manPage"; do
  [ ! -e "$f" ] || { echo "$f is still there after the removal"; exit 1; }
done
if dpkg-query -W -f='${db:Status-Status}' kavrid 2>/dev/null | grep -qx installed; then
  echo "dpkg still lists kavrid as installed"
  exit 1
fi
echo "installed, ran and removed $(basename "$deb")"
