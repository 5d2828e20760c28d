#!/usr/bin/env bash
# Renders the manual page with every groff warning on; any warning, or a
# failed rendering, fails the test.
#   man_page_test.sh <manual page>
set -uo pipefail
page=$1
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  echo "groff ended with status $status on $page:"
  echo "$warnings"
  exit 1
fi
# The page must render to text at all (an empty page renders silently too).
if ! groff -man -Tutf8 -P-cbou "$page" 2>/dev/null | grep -qx 'EXIT STATUS'; then
  echo "$page renders without its EXIT STATUS section"
  exit 1
fi
echo "$page renders without warnings"
