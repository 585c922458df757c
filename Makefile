# Front door over CMake. `make run` builds optimised and starts the program here; `make test`
# builds and runs every test: GCC Debug, GCC with ASan+UBSan, GCC with ThreadSanitizer (the
# threaded code's tests), Clang Release, the lint checks,
# the fuzzers and the package. Test builds treat warnings as errors.
# `make install PREFIX=/usr DESTDIR=/tmp/stage` installs the program (stripped), its manual
# page, README, copyright and changelog; `make uninstall` removes what the installs put; `make package` builds a .deb of the same in build/package, of the program alone
# (no test or benchmark is built, no test tool installed) with Debian's hardening flags.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja
TEST_FLAGS = $(CMAKE_FLAGS) -DAPPLICANTS_WERROR=ON
PREFIX ?= /usr/local

.PHONY: all run test test-normal test-sanitize test-tsan test-clang lint fuzz bench install \
        uninstall package package-check deps test-deps clean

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

# Each install adds the paths it wrote (DESTDIR included) to build/release/installed.txt.
install: build/release/src/app/applicants
	cmake --build build/release -j $(JOBS) --target man_page package_docs
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)" --strip
	sed 's|^|$(DESTDIR)|' build/release/install_manifest.txt >>build/release/installed.txt
	@echo >>build/release/installed.txt

# Removes what the installs put, and the folders of ours they leave empty.
uninstall:
	@test -s build/release/installed.txt || { echo "uninstall: nothing installed from build/release"; exit 1; }
	grep -v '^$$' build/release/installed.txt | sort -u | xargs -d '\n' rm -fv
	@grep -v '^$$' build/release/installed.txt | sed -n 's|/applicants/[^/]*$$|/applicants|p' | \
	  sort -u | xargs -r -d '\n' rmdir 2>/dev/null || true
	@rm -f build/release/installed.txt

# Debian's hardening flags, as dpkg-buildflags gives them for a package with all of them on.
package: deps
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	cmake -S . -B build/package $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release \
	  -DAPPLICANTS_TESTS=OFF -DAPPLICANTS_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build build/package -j $(JOBS) --target package

clean:
	rm -rf build build-fuzz
