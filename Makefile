# The commands of the README: `make run`, `make test` and `make package`.
# Each sets up what is missing first, then builds with CMake.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The builds that cmake starts would otherwise announce every directory.
MAKEFLAGS += --no-print-directory

.PHONY: all setup build run test package clean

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

# The Debian package, from a Release build of its own in build-package/.
package: setup
	@JOBS=$(JOBS) scripts/build-package.sh build-package

clean:
	rm -rf $(BUILD) build-package
