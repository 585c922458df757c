# Front door over CMake. `make run` builds optimised and starts the program here; `make test`
# builds and runs every test: GCC Debug, GCC with ASan+UBSan, Clang Release, the lint checks,
# the fuzzers and the package. Test builds treat warnings as errors.
# `make install PREFIX=/usr DESTDIR=/tmp/stage` installs the program, its manual page and its
# README; `make package` builds a .deb of the same in build/package.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja
TEST_FLAGS = $(CMAKE_FLAGS) -DAPPLICANTS_WERROR=ON
PREFIX ?= /usr/local

.PHONY: all run test test-normal test-sanitize test-clang lint fuzz bench install package package-check \
        deps test-deps clean

all: build/release/src/app/applicants

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh test

build/release/build.ninja: | deps
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release \
	  -DAPPLICANTS_TESTS=OFF -DAPPLICANTS_BENCH=OFF

build/release/src/app/applicants: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target applicants

run: build/release/src/app/applicants
	./build/release/src/app/applicants

test: test-normal test-sanitize test-clang lint fuzz package-check

test-normal: test-deps
	cmake -S . -B build/debug $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/debug -j $(JOBS)
	cd build/debug && ctest --output-on-failure -j $(JOBS)

test-sanitize: test-deps
	cmake -S . -B build/sanitize $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DAPPLICANTS_SANITIZE=ON \
	  -DAPPLICANTS_BENCH=OFF
	cmake --build build/sanitize -j $(JOBS)
	cd build/sanitize && ctest --output-on-failure -j $(JOBS)

# Clang, optimised: the tests of the build people run, and the second compiler's warnings.
test-clang: test-deps
	cmake -S . -B build/clang-release $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_COMPILER=clang++-14
	cmake --build build/clang-release -j $(JOBS)
	cd build/clang-release && ctest --output-on-failure -j $(JOBS)

# Formatting, the layer rule and clang-tidy over the Debug build's compile commands.
lint: test-normal
	bash scripts/lint.sh build/debug

package-check: test-deps
	bash scripts/check-package.sh

fuzz: test-deps
	@bash scripts/fuzz.sh

bench: test-deps
	cmake -S . -B build/bench $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DAPPLICANTS_TESTS=OFF
	cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/*_bench; do echo "== $$b"; $$b; done

install: build/release/src/app/applicants
	cmake --build build/release -j $(JOBS) --target man_page
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

# Configured with the tests and benchmarks, so the package check sees that none of them installs.
package: test-deps
	cmake -S . -B build/package $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/package -j $(JOBS) --target package

clean:
	rm -rf build build-fuzz
