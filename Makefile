# Front door over CMake. `make run` builds optimised and starts the program here; `make test`
# builds and runs every test: GCC Debug, GCC with ASan+UBSan, GCC with ThreadSanitizer (the
# threaded code's tests), Clang Release, the lint checks,
# the fuzzers and the package. Test builds treat warnings as errors.
# `make install PREFIX=/usr DESTDIR=/tmp/stage` installs the program (stripped), its message
# catalogues, its manual pages, README, copyright and changelog; `make uninstall` (the same
# PREFIX and DESTDIR, from any checkout) removes what the install put and the directories it
# made; `make package` builds a .deb of the same in build/package, of the program alone (no
# test or benchmark is built, no test tool installed) with Debian's hardening flags.
# Only `make run`, `make test` and their pieces install Debian packages (`make deps`,
# `make test-deps`); building, installing and packaging never run the package manager.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja
TEST_FLAGS = $(CMAKE_FLAGS) -DAPPLICANTS_WERROR=ON
PREFIX ?= /usr/local

.PHONY: all release run test test-normal test-sanitize test-tsan test-clang lint fuzz bench install \
        uninstall package package-check deps test-deps clean

all: release

deps:
	@bash scripts/install-deps.sh

test-deps:
	@bash scripts/install-deps.sh test

build/release/build.ninja:
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release \
	  -DAPPLICANTS_TESTS=OFF -DAPPLICANTS_BENCH=OFF

release: build/release/build.ninja
	cmake --build build/release -j $(JOBS) --target applicants

run: deps
	@$(MAKE) --no-print-directory release
	./build/release/src/app/applicants

test: test-normal test-sanitize test-tsan test-clang lint fuzz package-check

test-normal: test-deps
	cmake -S . -B build/debug $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/debug -j $(JOBS)
	cd build/debug && ctest --output-on-failure -j $(JOBS)

test-sanitize: test-deps
	cmake -S . -B build/sanitize $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DAPPLICANTS_SANITIZE=ON \
	  -DAPPLICANTS_BENCH=OFF
	cmake --build build/sanitize -j $(JOBS)
	cd build/sanitize && ctest --output-on-failure -j $(JOBS)

# ThreadSanitizer over the tests of the threaded code (the build's tests are only those).
test-tsan: test-deps
	cmake -S . -B build/tsan $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DAPPLICANTS_TSAN=ON \
	  -DAPPLICANTS_BENCH=OFF
	cmake --build build/tsan -j $(JOBS)
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS)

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

# The install's list of what it put goes with it, in share/doc/applicants/installed-files.
install: release
	cmake --build build/release -j $(JOBS) --target catalogues man_page package_docs
	DESTDIR="$(DESTDIR)" bash scripts/installed-files.sh install build/release "$(PREFIX)"

uninstall:
	DESTDIR="$(DESTDIR)" bash scripts/installed-files.sh uninstall "$(PREFIX)"

# Debian's hardening flags, as dpkg-buildflags gives them for a package with all of them on.
package:
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B build/package $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release \
	  -DAPPLICANTS_TESTS=OFF -DAPPLICANTS_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build build/package -j $(JOBS) --target package

clean:
	rm -rf build build-fuzz
