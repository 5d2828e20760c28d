#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each one for a bounded time, starting
# from its seeds in fuzz/corpus/<target>/ (about a minute in all;
# FUZZ_SECONDS sets the seconds per target). Fails when a target finds a
# crash, a hang, a leak, undefined behaviour or a broken check; the input
# that did it is left in build-fuzz/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh clang

seconds=${FUZZ_SECONDS:-11}
build=${FUZZ_BUILD:-build-fuzz}
cxx=${FUZZ_CXX:-$(command -v clang++-16 || command -v clang++)}
targets=(line_reading number_reader settings_file area_line scan terminal_input)
# The whole-scan target works on real files: in memory, where there is room.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DKAVRID_FUZZ=ON -DKAVRID_WARNINGS_AS_ERRORS=ON -DKAVRID_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-8}" >/dev/null

failed=0
summary=""
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  work="$build/corpus/$t"  # grows here; the seeds in fuzz/corpus stay as they are
  mkdir -p "$work"
  log="$build/fuzz-$t.log"
  max_len=4096
  [ "$t" = scan ] && max_len=2048  # every line of a run opens MSGAREA.CTL
  rc=0
  "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" \
    "$work" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    result=ok
  else
    result="FAILED (status $rc, see $log)"
    failed=1
    grep -E 'ERROR|kavrid fuzz|SUMMARY|Test unit written' "$log" | head -5 >&2 || true
  fi
  summary+=$(printf '%-14s %12s %6ss  %s' "$t" "${runs:-?}" "${took:-?}" "$result")$'\n'
done
printf '%-14s %12s %7s  %s\n' target executions time result
printf '%s' "$summary"
exit "$failed"
