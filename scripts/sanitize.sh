#!/usr/bin/env bash
# Builds the whole project with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of its own, and runs the
# whole test suite once. Fails when a test fails, when a sanitizer reports
# anything, or when no test ran.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/setup.sh clang

build=${SANITIZE_BUILD:-build-sanitize}
cxx=${SANITIZE_CXX:-$(command -v clang++-16 || command -v clang++)}
# Without the vptr check: it takes a pipe to probe memory, and the tests
# that leave the program no free descriptor would see it report a fault that
# is not there.
flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all -fno-omit-frame-pointer"

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRID_WARNINGS_AS_ERRORS=ON \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" -j "${JOBS:-8}" >/dev/null
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${JOBS:-8}"
