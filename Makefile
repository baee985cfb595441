# Thin front for the CMake build. `make run` starts kelvor in examples/,
# `make test` builds everything and runs the test suite. CONTRIBUTING.md
# tells every target and variable.
#
#   JOBS=4         parallel build and test jobs (default: all processors)
#   BUILD=dir      the build folder (default: build, or build-arm64)
#   ARCH=arm64     cross build for 64-bit Arm, its tests run under qemu-user
#   CMAKE_FLAGS=   more options for the first configuration of BUILD
#   PREFIX=/usr/local, DESTDIR=   where `make install` puts the files
ARCH ?=
ifeq ($(ARCH),arm64)
BUILD ?= build-arm64
# GoogleTest from the sources that Debian's libgtest-dev ships, built with
# the cross compiler into the build folder.
GTEST := $(abspath $(BUILD))/googletest
TOOLCHAIN := $(CURDIR)/cmake/aarch64-linux-gnu.cmake
ARCH_FLAGS := -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DKELVOR_DEB_ARCH=arm64 \
              -DGTest_DIR=$(GTEST)/lib/cmake/GTest
ARCH_DEPS := $(GTEST)/lib/cmake/GTest/GTestConfig.cmake
else ifneq ($(ARCH),)
$(error ARCH=$(ARCH): the cross build knows arm64 only)
endif
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all configure build run test test-exhaustive test-sanitize test-tsan test-arm64 bench fuzz package check-release install clean

all: build

$(BUILD)/CMakeCache.txt: $(ARCH_DEPS)
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(ARCH_FLAGS) $(CMAKE_FLAGS)

$(GTEST)/lib/cmake/GTest/GTestConfig.cmake:
	cmake -S /usr/src/googletest -B $(BUILD)/googletest-build -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DCMAKE_INSTALL_PREFIX=$(GTEST)
	cmake --build $(BUILD)/googletest-build -j $(JOBS)
	cmake --install $(BUILD)/googletest-build

configure: $(BUILD)/CMakeCache.txt

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# The dialogue alone: the build's output is shown only when it fails.
run:
	@mkdir -p $(BUILD)
	@{ $(MAKE) --no-print-directory $(BUILD)/CMakeCache.txt && \
	   cmake --build $(BUILD) -j $(JOBS) --target kelvor; } >$(BUILD)/make-run.log 2>&1 || \
	 { cat $(BUILD)/make-run.log; exit 1; }
	@cd examples && $(abspath $(BUILD))/kelvor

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

# The suite for arm64 under qemu-user, and the tables of the arm64 build
# against those of this machine's.
test-arm64:
	$(MAKE) configure ARCH=arm64 BUILD=build-arm64
	NATIVE_BUILD=$(abspath $(BUILD)) tools/test-arm64.sh build-arm64 $(JOBS)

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

# The Debian packages: kelvor, and gamtool where the build has it.
package: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target programs
	cd $(BUILD) && cpack -G DEB

# The packages and the manual pages through Debian's checkers: any error or
# warning fails.
check-release: package
	tools/check-release.sh $(BUILD)

install: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target programs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-sanitize build-tsan build-bench build-fuzz build-arm64
