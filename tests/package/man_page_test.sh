#!/usr/bin/env bash
# Renders the manual page with every groff warning on, as every edition's
# manual (the page itself, and the DOS zip's KAVRID.TXT, which is the page
# with -rdos=1); any warning, or a failed rendering, fails the test.
#   man_page_test.sh <manual page>
set -uo pipefail
page=$1
for edition in "" "-rdos=1"; do
  shown=${edition:-"(the page itself)"}
  warnings=$(groff -man -Tutf8 -ww -z $edition "$page" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
    echo "groff $shown ended with status $status on $page:"
    echo "$warnings"
    exit 1
  fi
  # The page must render to text at all (an empty page renders silently too).
  if ! groff -man -Tutf8 -P-cbou $edition "$page" 2>/dev/null | grep -qx 'EXIT STATUS'; then
    echo "$page $shown renders without its EXIT STATUS section"
    exit 1
  fi
done
echo "$page renders without warnings, as itself and with -rdos=1"
