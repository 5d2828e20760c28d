#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is
# missing; does nothing when all are there. With "clang", also the compiler,
# sanitizers and libFuzzer that scripts/fuzz.sh and scripts/sanitize.sh use;
# with "windows", what the Windows edition's cross build and its tests under
# Wine need; with "dos", what the DOS edition's build and its tests under
# DOSBox need.
set -euo pipefail

# ncurses-base: the terminfo descriptions (xterm, tmux, screen, linux, vt220,
# rxvt-unicode...) that the terminal tests use; groff-base and dpkg-dev: the
# manual page and package tests; libbenchmark-dev: `make bench`; lintian: the
# package test.
# e2fsprogs: mkfs.ext4 and chattr for the append-only MSGAREA.CTL test.
packages=(cmake make g++ pkg-config libncurses-dev ncurses-base libgtest-dev libgmock-dev
  libvterm-dev groff-base dpkg-dev libbenchmark-dev lintian e2fsprogs)
# clang 16: the first Debian 12 clang whose C++ library support takes
# std::source_location.
if [ "${1:-}" = clang ]; then packages+=(clang-16 libclang-rt-16-dev); fi
# The DOS edition: g++ (above) in 16-bit mode, and the binutils' ld and
# objcopy for its linker script and the bare executable.
# zip and unzip: the DOS and Windows editions' zips and their tests.
# mtools: the FAT floppy image of the full-disk test.
if [ "${1:-}" = dos ]; then packages+=(binutils dosbox zip unzip mtools); fi
if [ "${1:-}" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix googletest wine wine64 zip unzip)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
