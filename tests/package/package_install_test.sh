#!/usr/bin/env bash
# Installs the built Debian package with dpkg, runs the installed kavrid from
# start to end in a pseudo-terminal on a copy of the demo files, checks what
# it appended to MSGAREA.CTL byte for byte, and removes the package again.
# Needs root; reports itself skipped (status 77) otherwise. The package is
# removed also when a step fails midway.
#   package_install_test.sh <package build directory> <source directory>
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
  if [ -n "${terminalPid:-}" ]; then kill "$terminalPid" 2>/dev/null || true; fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

# The system's package database is one for the whole machine: test runs of
# other build trees wait here for each other.
exec 9>/run/lock/kavrid-package-install-test.lock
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
typescript="$work/typescript"
mkfifo "$work/keys"
(cd "$run" && exec script -qfec "env LC_ALL=C.UTF-8 TERM=xterm $binary" "$typescript" \
  <"$work/keys" >/dev/null 2>&1) &
terminalPid=$!
exec 8>"$work/keys"

waitFor() {
  for _ in $(seq 200); do
    if [ -f "$typescript" ] && LC_ALL=C grep -qF -- "$1" "$typescript"; then return 0; fi
    kill -0 "$terminalPid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the screen never showed '$1'; it showed:"
  cat -v "$typescript" 2>/dev/null | tail -c 2000
  return 1
}
waitFor "доступа для чтения эх:"
printf 'Reader\r' >&8
waitFor "нумеровать эхи?:"
printf '100\r' >&8
waitFor "Press any key to continue"
printf 'x' >&8
status=0
wait "$terminalPid" || status=$?
terminalPid=
exec 8>&-
[ "$status" -eq 0 ] || { echo "kavrid ended with status $status"; cat -v "$typescript"; exit 1; }

# What the run must leave: the old file without its end-of-file mark, then
# one block for each of the four echo areas of the demo SQUISH.CFG.
crlf() { printf '%s\r\n' "$@"; }
{
  head -c -1 "$source/examples/demo/MSGAREA.CTL"
  crlf "MsgArea 100" "    Acs   Reader" "    Desc  Test area" '    Path  C:\MAIL\TEST' \
    "    Style   Pub Echo RealName Squish ReadOnly HiBit" "    Tag   TEST.AREA" \
    "    Origin  9:999/1 Example Station, Sample Town" "End MsgArea" " "
  crlf "MsgArea 101" "    Acs   Reader" "    Desc  Sysop chat" '    Path  C:\MAIL\SYSOPS' \
    "    Style   Pub Echo RealName Squish ReadOnly HiBit" "    Tag   SYSOPS" \
    "    Origin  9:999/1 9:999/2 Example Station, Sample Town" "End MsgArea" " "
  crlf "MsgArea 102" "    Acs   Reader" "    Desc  LOCAL" '    Path  C:\MAIL\LOCAL' \
    "    Style   Pub Echo RealName Squish ReadOnly HiBit" "    Tag   LOCAL" \
    "    Origin   Example Station, Sample Town" "End MsgArea" " "
  crlf "MsgArea 103" "    Acs   Reader" "    Desc  FILES.ANN" '    Path  C:\MAIL\FILEANN' \
    "    Style   Pub Echo RealName Squish ReadOnly HiBit" "    Tag   FILES.ANN" \
    "    Origin  9:999/1 Example Station, Sample Town" "End MsgArea" " "
} >"$work/expected.ctl"
tail -c 1 "$source/examples/demo/MSGAREA.CTL" | cmp -s - <(printf '\032') ||
  { echo "the demo MSGAREA.CTL no longer ends in its end-of-file mark"; exit 1; }
if ! cmp "$work/expected.ctl" "$run/MSGAREA.CTL"; then
  diff <(cat -A "$work/expected.ctl") <(cat -A "$run/MSGAREA.CTL") || true
  exit 1
fi
[ ! -e "$run/temp.kvd" ] || { echo "the scratch file was left behind"; exit 1; }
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
