#!/usr/bin/env bash
# Runs kavrid in a fresh copy of examples/demo, so that the bundled files never
# change, and then shows what the run appended to MSGAREA.CTL.
set -euo pipefail
kavrid=$(realpath "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
work="$here/build/demo-run"
rm -rf "$work"
cp -r "$here/examples/demo" "$work"
cd "$work"
status=0
"$kavrid" || status=$?
echo
echo "kavrid ended with status $status in $work"
# The first byte where MSGAREA.CTL now differs from the bundled one (the old
# end-of-file mark is cut when the file is opened for appending).
report=$(cmp "$here/examples/demo/MSGAREA.CTL" MSGAREA.CTL 2>&1 || true)
if [ -z "$report" ]; then
  echo "MSGAREA.CTL is unchanged."
else
  n=$(echo "$report" | grep -oE 'byte [0-9]+' | head -1 | grep -oE '[0-9]+')
  case "$report" in *EOF*) n=$((n + 1)) ;; esac
  echo "What MSGAREA.CTL holds from byte $n on (line ends shown without their CR):"
  tail -c +"$n" MSGAREA.CTL | tr -d '\r'
fi
exit "$status"
