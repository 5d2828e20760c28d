# The commands of the README: `make run`, `make test`, `make package`,
# `make bench`, and `make windows` (the Windows edition, cross-built with
# MinGW-w64) with `make windows-test` (its tests under Wine), and `make dos`
# (the DOS edition, with g++ in 16-bit mode). Each sets up
# what is missing first, then builds with CMake.
BUILD ?= build
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
DOS_BUILD ?= build-dos
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The builds that cmake starts would otherwise announce every directory.
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test package bench fuzz sanitize build-types windows windows-test windows-package dos dos-test dos-bench dos-package clean

all: build

setup:
	@scripts/setup.sh

WERROR := -DKAVRID_WARNINGS_AS_ERRORS=ON

build: setup
	cmake -S . -B $(BUILD) $(WERROR) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo.sh $(BUILD)/kavrid

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The Debian package, from a Release build of its own in build-package/.
package: setup
	@JOBS=$(JOBS) scripts/build-package.sh build-package

# The benchmarks, in a Release build of their own; BENCH_ARGS go to the
# benchmark program (e.g. BENCH_ARGS=--benchmark_filter=Scan). Three
# repetitions in random order, so that the ratios compare runs that met the
# same state of the machine.
BENCH_ARGS ?= --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
bench: setup
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DKAVRID_BENCH=ON -DKAVRID_TESTS=OFF $(WERROR)
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kavrid_bench
	$(BENCH_BUILD)/bench/kavrid_bench $(BENCH_ARGS)

# The libFuzzer targets, about a minute in all (scripts/fuzz.sh), and the
# whole suite once under the address and undefined-behaviour sanitizers
# (scripts/sanitize.sh), each with clang in a build of its own.
fuzz:
	@JOBS=$(JOBS) scripts/fuzz.sh

sanitize:
	@JOBS=$(JOBS) scripts/sanitize.sh

# The whole project in every CMake build type, warnings as errors, in
# build-types/<type>/ (no test is run).
build-types:
	@JOBS=$(JOBS) scripts/build-types.sh build-types

windows:
	@scripts/setup.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(WERROR)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-test:
	@WINDOWS_BUILD=$(WINDOWS_BUILD) JOBS=$(JOBS) scripts/windows-tests.sh

# The Windows edition's zip, build-windows/kavrid-<version>-windows.zip:
# kavrid.exe, kavrid.txt (the manual), a sample kavrid.cfg, LICENSE.txt.
windows-package: windows
	@scripts/zip-package.sh windows $(WINDOWS_BUILD)

# The DOS edition, build-dos/KAVRID.EXE, with Debian's own g++ in 16-bit mode.
dos:
	@scripts/setup.sh dos
	cmake -S . -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/dos.cmake $(WERROR)
	cmake --build $(DOS_BUILD) -j $(JOBS)

# The DOS edition's tests under DOSBox (builds it with `make dos` first).
dos-test:
	@DOS_BUILD=$(DOS_BUILD) JOBS=$(JOBS) scripts/dos-tests.sh

# The DOS benchmark under DOSBox: int 21h calls per line and the time of a
# 10,000-line scan (docs/dos.md).
dos-bench:
	@DOS_BUILD=$(DOS_BUILD) JOBS=$(JOBS) scripts/dos-bench.sh

# The DOS edition's zip, build-dos/KAVRID.ZIP, laid out as DOS package
# managers install it: APPINFO/KAVRID.LSM (the description they read),
# BIN/KAVRID.EXE, and DOC/KAVRID/ with KAVRID.TXT (the DOS edition's manual,
# code page 866), a sample KAVRID.CFG and LICENSE.TXT.
dos-package: dos
	@scripts/zip-package.sh dos $(DOS_BUILD)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) $(DOS_BUILD) build-package build-types build-fuzz build-sanitize
