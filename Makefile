# Thin front for the CMake build. `make run` starts kelvor in examples/,
# `make test` builds everything and runs the test suite.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test test-exhaustive test-sanitize test-tsan bench fuzz package clean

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

# The whole suite under ThreadSanitizer: the helper threads, the signals and
# every end-to-end run of the threaded table path.
test-tsan:
	TSAN_OPTIONS=halt_on_error=1 $(MAKE) test BUILD=build-tsan CMAKE_FLAGS=-DKELVOR_TSAN=ON

# Benchmarks, optimised: micro-benchmarks and the end-to-end table.
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCH=ON -DKELVOR_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	bench/run.sh build-bench

# libFuzzer harnesses (clang), each for FUZZ_SECONDS (default 180).
FUZZ_SECONDS ?= 180
fuzz:
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVOR_FUZZ=ON -DKELVOR_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh build-fuzz

# A Debian package of the binary and its manual page.
package: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target kelvor
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-bench build-fuzz
