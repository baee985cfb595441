# Thin front for the CMake build. `make run` starts kelvor in examples/,
# `make test` builds everything and runs the test suite. CONTRIBUTING.md
# tells every target and variable.
#
#   JOBS=4         parallel build and test jobs (default: the processors
#                  make may run on)
#   BUILD=dir      the build folder (default: build, or build-arm64)
#   BUILD_PREFIX=  the start of every build folder's name (default: build;
#                  build-sanitize, build-tsan, ... follow it)
#   ARCH=arm64     cross build for 64-bit Arm, its tests run under qemu-user
#   CMAKE_FLAGS=   more CMake options for BUILD, set on every make that
#                  names them and kept in the folder's cache
#   PREFIX=/usr/local, DESTDIR=   where `make install` puts the files
BUILD_PREFIX ?= build
ARCH ?=
ifeq ($(ARCH),arm64)
BUILD ?= $(BUILD_PREFIX)-arm64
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
BUILD ?= $(BUILD_PREFIX)
# nproc counts the processors this process may run on (its CPU affinity).
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

CLANG_FORMAT ?= clang-format

.PHONY: all configure build run test test-exhaustive test-sanitize test-tsan test-arm64 bench fuzz \
        package check-release check-examples install format format-check clean

all: build

# The first configuration of a folder is a Release build; CMAKE_FLAGS are
# set again whenever they are given, so that an option always applies.
configure: $(ARCH_DEPS)
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	  echo "cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(ARCH_FLAGS) $(CMAKE_FLAGS)"; \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(ARCH_FLAGS) $(CMAKE_FLAGS); \
	elif [ -n "$(strip $(CMAKE_FLAGS))" ]; then \
	  echo "cmake -S . -B $(BUILD) $(CMAKE_FLAGS)"; \
	  cmake -S . -B $(BUILD) $(CMAKE_FLAGS); \
	fi

$(GTEST)/lib/cmake/GTest/GTestConfig.cmake:
	cmake -S /usr/src/googletest -B $(BUILD)/googletest-build -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DCMAKE_INSTALL_PREFIX=$(GTEST)
	cmake --build $(BUILD)/googletest-build -j $(JOBS)
	cmake --install $(BUILD)/googletest-build

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The dialogue alone: the build's output is shown only when it fails.
run:
	@mkdir -p $(BUILD)
	@{ $(MAKE) --no-print-directory configure && \
	   cmake --build $(BUILD) -j $(JOBS) --target kelvor; } >$(BUILD)/make-run.log 2>&1 || \
	 { cat $(BUILD)/make-run.log; exit 1; }
	@cd examples && $(abspath $(BUILD))/kelvor

test: build
	ctest --test-dir $(BUILD) -LE exhaustive -j $(JOBS) --output-on-failure

# The long sweeps, one after another, each on JOBS threads (at most the
# processors it may run on).
test-exhaustive: build
	KELVOR_TEST_JOBS=$(JOBS) ctest --test-dir $(BUILD) -L exhaustive --output-on-failure

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer, with
# the asserts checked.
test-sanitize:
	$(MAKE) test BUILD=$(BUILD_PREFIX)-sanitize \
	  CMAKE_FLAGS="-DKELVOR_SANITIZE=ON -DKELVOR_ASSERTIONS=ON $(CMAKE_FLAGS)"

# The whole suite under ThreadSanitizer: the helper threads, the signals and
# every end-to-end run of the threaded table path.
test-tsan:
	TSAN_OPTIONS=halt_on_error=1 $(MAKE) test BUILD=$(BUILD_PREFIX)-tsan \
	  CMAKE_FLAGS="-DKELVOR_TSAN=ON $(CMAKE_FLAGS)"

# The suite for arm64 under qemu-user, and the tables of the arm64 build
# against those of this machine's.
test-arm64:
	$(MAKE) configure ARCH=arm64 BUILD=$(BUILD_PREFIX)-arm64
	NATIVE_BUILD=$(abspath $(BUILD)) tools/test-arm64.sh $(BUILD_PREFIX)-arm64 $(JOBS)

# Benchmarks, optimised: micro-benchmarks and the end-to-end table.
bench:
	cmake -S . -B $(BUILD_PREFIX)-bench -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCH=ON -DKELVOR_TESTS=OFF
	cmake --build $(BUILD_PREFIX)-bench -j $(JOBS)
	bench/run.sh $(BUILD_PREFIX)-bench

# libFuzzer harnesses (clang), each for FUZZ_SECONDS (default 180).
FUZZ_SECONDS ?= 180
fuzz:
	CXX=clang++ cmake -S . -B $(BUILD_PREFIX)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELVOR_FUZZ=ON -DKELVOR_TESTS=OFF
	cmake --build $(BUILD_PREFIX)-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh $(BUILD_PREFIX)-fuzz

# The Debian packages: kelvor, and gamtool where the build has it.
package: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	cd $(BUILD) && cpack -G DEB

# The packages and the manual pages through Debian's checkers: any error or
# warning fails.
check-release: package
	tools/check-release.sh $(BUILD)

# Every example of the README, CONTRIBUTING and the manual pages, run as
# written in an empty folder against the programs installed under a
# temporary prefix, its output compared with the document's.
check-examples: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	tools/check-examples.sh $(BUILD)

install: configure
	cmake --build $(BUILD) -j $(JOBS) --target programs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The code's layout, .clang-format's: `make format` applies it to every
# source, `make format-check` lists the files that differ from it.
FORMAT_SOURCES = $(shell find src tests bench fuzz -name '*.cpp' -o -name '*.h' | LC_ALL=C sort)
format:
	$(CLANG_FORMAT) -i --style=file $(FORMAT_SOURCES)

format-check:
	@differ=0; for f in $(FORMAT_SOURCES); do \
	  $(CLANG_FORMAT) --style=file "$$f" | cmp -s - "$$f" || { echo "$$f"; differ=$$((differ + 1)); }; \
	done; \
	if [ $$differ -ne 0 ]; then echo "format-check: $$differ files differ from .clang-format (make format)"; exit 1; fi

clean:
	rm -rf $(BUILD) $(BUILD_PREFIX)-sanitize $(BUILD_PREFIX)-tsan $(BUILD_PREFIX)-bench \
	  $(BUILD_PREFIX)-fuzz $(BUILD_PREFIX)-arm64
