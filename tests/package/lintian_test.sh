#!/usr/bin/env bash
# Runs lintian on the built Debian package and fails on any error or
# warning. Informational and pedantic tags are shown as well but do not fail
# the test: they are advice, and they come and go between lintian releases.
# An override belongs in the package only for a tag that is a false alarm
# for it, with the reason beside it.
#   lintian_test.sh <package build directory>
set -euo pipefail
deb=$(find "$1" -maxdepth 1 -name 'kavrid_*.deb' -print -quit)
[ -n "$deb" ] || { echo "no kavrid .deb in $1"; exit 1; }
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/setup.sh installs it)"; exit 1; }
lintian --fail-on error,warning --display-info --pedantic --show-overrides "$deb"
echo "$deb: no lintian errors or warnings"
