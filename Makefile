# Front door over CMake. `make run` builds optimised and starts the program here;
# `make test` builds and runs every test, plainly and under ASan+UBSan, then the fuzzers.
# `make install PREFIX=/usr DESTDIR=/tmp/stage` installs the program, its manual page and its
# README; `make package` builds a .deb of the same in build/release.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja
PREFIX ?= /usr/local

.PHONY: all run test test-normal test-sanitize fuzz bench deps clean install package

all: build/release/src/app/applicants

deps:
	@bash scripts/install-deps.sh

build/release/build.ninja: | deps
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release

build/release/src/app/applicants: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target applicants

run: build/release/src/app/applicants
	./build/release/src/app/applicants

test: test-normal test-sanitize fuzz

test-normal: deps
	cmake -S . -B build/debug $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/debug -j $(JOBS)
	cd build/debug && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B build/sanitize $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DAPPLICANTS_SANITIZE=ON -DAPPLICANTS_BENCH=OFF
	cmake --build build/sanitize -j $(JOBS)
	cd build/sanitize && ctest --output-on-failure -j $(JOBS)

fuzz: deps
	@if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi

bench: deps
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release
	cmake --build build/release -j $(JOBS)
	@for b in build/release/bench/*_bench; do echo "== $$b"; $$b; done

install: build/release/src/app/applicants
	cmake --build build/release -j $(JOBS) --target man_page
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

package: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target package

clean:
	rm -rf build
