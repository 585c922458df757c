#!/usr/bin/env bash
# Builds the .deb (make package) and checks it: it holds the program, its message catalogue,
# its manual pages, its README, copyright and changelog and nothing else of ours (and an
# install from a build with the tests and benchmarks installs the same, so none of them has
# an install rule); lintian finds no error and no warning in it; the program unpacked from it
# runs and tells its version; the source package (debian/) builds the same files with
# dpkg-buildpackage and lintian finds nothing in its .changes; make install strips, and
# make uninstall from another checkout removes what the install put and the directories it
# made, and nothing else.
#   scripts/check-package.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Building, installing and packaging use what is installed: only make run, make test and
# their deps steps may run the package manager.
for target in package install uninstall; do
  if make -n "$target" PREFIX=/usr DESTDIR=/nonexistent | grep -q 'install-deps\|apt-get'; then
    echo "check-package: make $target would run the package manager"
    exit 1
  fi
done

echo "check-package: building the package (make package)"
make package >/dev/null

version=$(sed -nE 's/^project\(applicants VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
debs=(build/package/applicants_"$version"_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || { echo "check-package: no package for version $version in build/package"; exit 1; }
echo "check-package: $deb"

listing=$(dpkg-deb -c "$deb")
echo "$listing"
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$listing" | sort)
expected=$(printf '%s\n' ./usr/bin/applicants ./usr/share/doc/applicants/README.md \
  ./usr/share/doc/applicants/changelog.gz ./usr/share/doc/applicants/copyright \
  ./usr/share/locale/ru/LC_MESSAGES/applicants.mo ./usr/share/man/man1/applicants.1.gz \
  ./usr/share/man/ru/man1/applicants.1.gz | sort)
if [[ $files != "$expected" ]]; then
  echo "check-package: the package holds other files than the program, manual page and docs:"
  diff <(echo "$expected") <(echo "$files") || true
  exit 1
fi

echo "check-package: lintian $deb"
lintian --fail-on error,warning --display-info "$deb"
echo "check-package: lintian: no error, no warning"

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage/deb"
shown=$("$stage/deb/usr/bin/applicants" --version </dev/null | head -n 1)
if [[ $shown != "applicants $version" ]]; then
  echo "check-package: the packaged program says '$shown', not 'applicants $version'"
  exit 1
fi
# The catalogue is found beside the program wherever it is unpacked.
usage=$(env -u APPLICANTS_LOCALEDIR -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG=ru_RU.UTF-8 \
  "$stage/deb/usr/bin/applicants" --help </dev/null | head -n 1)
if [[ $usage != "Использование: applicants" ]]; then
  echo "check-package: the packaged program's help in ru_RU.UTF-8 begins '$usage'"
  exit 1
fi
for page in man1 ru/man1; do
  zcat "$stage/deb/usr/share/man/$page/applicants.1.gz" | groff -k -man -Tutf8 -ww -z
done

# The package's changelog names every release of CHANGELOG.md, with its date.
releases() { sed -nE 's/^## ([0-9][0-9.]*) — ([0-9-]+)$/\1 \2/p' CHANGELOG.md; }
entries_of_debian() {
  dpkg-parsechangelog -l debian/changelog --format rfc822 --all |
    awk '/^Version:/ { v = $2 } /^Timestamp:/ { print v, $2 }' |
    while read -r v t; do echo "$v $(date -u -d "@$t" +%F)"; done
}
if ! diff <(releases) <(entries_of_debian); then
  echo "check-package: debian/changelog does not name the releases of CHANGELOG.md"
  exit 1
fi

# The source package, built as a packager builds it, from a copy of the sources alone.
echo "check-package: dpkg-buildpackage -us -uc -b"
source_dir="$stage/source/applicants-$version"
mkdir -p "$source_dir"
git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$source_dir"
(cd "$source_dir" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" dpkg-buildpackage -us -uc -b) \
  >"$stage/source/build.log" 2>&1 || { cat "$stage/source/build.log"; exit 1; }
source_deb=$(ls "$stage"/source/applicants_"$version"_*.deb)
# The same files, with the same modes and owners, as make package's.
entries() { dpkg-deb -c "$1" | awk '$6 != "./" { print $1, $2, $6 }' | sort; }
if ! diff <(entries "$deb") <(entries "$source_deb"); then
  echo "check-package: dpkg-buildpackage builds other files than make package"
  exit 1
fi
changes=$(ls "$stage"/source/applicants_"$version"_*.changes)
echo "check-package: lintian $(basename "$changes")"
lintian --fail-on error,warning --display-info "$changes"
echo "check-package: the source package builds the same files; lintian: no error, no warning"

# A build configured with the tests and benchmarks installs the same files.
if [[ -f build/debug/cmake_install.cmake ]]; then
  cmake --build build/debug --target applicants man_page package_docs >/dev/null
  DESTDIR="$stage/debug" cmake --install build/debug --prefix /usr >/dev/null
  installed=$(cd "$stage/debug" && find . -type f | sort)
  if [[ $installed != "$expected" ]]; then
    echo "check-package: the build with tests installs other files than the package holds:"
    diff <(echo "$expected") <(echo "$installed") || true
    exit 1
  fi
  echo "check-package: a build with the tests installs the same files"
fi

# make install strips; make uninstall takes away what it put and nothing else.
mkdir -p "$stage/install/usr/share/doc"
touch "$stage/install/usr/share/doc/other"
make install PREFIX=/usr DESTDIR="$stage/install" >/dev/null
if readelf -S "$stage/install/usr/bin/applicants" | grep -q '\.symtab'; then
  echo "check-package: make install left the program unstripped"
  exit 1
fi
# Another checkout of the same version: the list of what was installed went with it.
other="$stage/other-checkout"
mkdir -p "$other"
git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$other"
make -C "$other" uninstall PREFIX=/usr DESTDIR="$stage/install" >/dev/null
left=$(cd "$stage/install" && find . | sort)
if [[ $left != "$(printf '%s\n' . ./usr ./usr/share ./usr/share/doc ./usr/share/doc/other)" ]]; then
  echo "check-package: make uninstall left or took other files or directories:"
  echo "$left"
  exit 1
fi
echo "check-package: $shown; contents, lintian, manual page, install and uninstall as they should be"
