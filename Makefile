# The two commands of the README: `make run` and `make test`. Both set up
# what is missing first, then build with CMake. `make windows` cross-builds
# the Windows edition (kavrid.exe and its unit tests) with MinGW-w64;
# `make windows-test` also runs its tests under Wine.
BUILD ?= build
WINDOWS_BUILD ?= build-windows
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all setup build run test windows windows-test clean

all: build

setup:
	@scripts/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run-demo.sh $(BUILD)/kavrid

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

windows:
	@scripts/setup.sh windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

windows-test:
	@WINDOWS_BUILD=$(WINDOWS_BUILD) JOBS=$(JOBS) scripts/windows-tests.sh

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
