# Thin front for the CMake build. `make run` starts kelvor in examples/,
# `make test` builds everything and runs the test suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test test-exhaustive test-sanitize bench fuzz package install clean

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kelvor
	cd examples && ../$(BUILD)/kelvor

test: build
	ctest --test-dir $(BUILD) -LE exhaustive -j $(JOBS) --output-on-failure

test-exhaustive: build
	ctest --test-dir $(BUILD) -L exhaustive --output-on-failure

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS=-DKELVOR_SANITIZE=ON

clean:
	rm -rf $(BUILD) build-sanitize
