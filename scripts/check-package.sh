#!/usr/bin/env bash
# Builds the .deb (make package) and checks it: it holds the program, its manual page, its
# README, copyright and changelog and nothing else of ours (and an install from a build with
# the tests and benchmarks installs the same, so none of them has an install rule); lintian
# finds no error and no warning in it; the program unpacked from it runs and tells its
# version; make install strips and make uninstall removes what install put.
#   scripts/check-package.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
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
  ./usr/share/man/man1/applicants.1.gz | sort)
if [[ $files != "$expected" ]]; then
  echo "check-package: the package holds other files than the program, manual page and docs:"
  diff <(echo "$expected") <(echo "$files") || true
  exit 1
fi

echo "check-package: lintian $deb"
lintian --fail-on error,warning --display-info "$deb"
echo "check-package: lintian: no error, no warning"

stage=$(mktemp -d)
# The list of what earlier installs put stays for their own uninstall.
[[ -f build/release/installed.txt ]] && mv build/release/installed.txt "$stage/installed.txt"
restore() {
  [[ -f $stage/installed.txt ]] && mv "$stage/installed.txt" build/release/installed.txt
  rm -rf "$stage"
}
trap restore EXIT
dpkg-deb -x "$deb" "$stage/deb"
shown=$("$stage/deb/usr/bin/applicants" --version </dev/null | head -n 1)
if [[ $shown != "applicants $version" ]]; then
  echo "check-package: the packaged program says '$shown', not 'applicants $version'"
  exit 1
fi
zcat "$stage/deb/usr/share/man/man1/applicants.1.gz" | groff -man -Tutf8 -ww -z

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
make uninstall >/dev/null
left=$(cd "$stage/install" && find . -type f | sort)
if [[ $left != "./usr/share/doc/other" ]]; then
  echo "check-package: make uninstall left or took other files:"
  echo "$left"
  exit 1
fi
echo "check-package: $shown; contents, lintian, manual page, install and uninstall as they should be"
