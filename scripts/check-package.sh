#!/usr/bin/env bash
# Builds the .deb (make package) and checks it: it holds the program, its manual page and
# its README and nothing else of ours (no test, benchmark or test-support file), and the
# program unpacked from it runs and tells its version.
#   scripts/check-package.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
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
  ./usr/share/man/man1/applicants.1.gz | sort)
if [[ $files != "$expected" ]]; then
  echo "check-package: the package holds other files than the program, manual page and README:"
  diff <(echo "$expected") <(echo "$files") || true
  exit 1
fi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dpkg-deb -x "$deb" "$stage"
shown=$("$stage/usr/bin/applicants" --version </dev/null)
if [[ $shown != "applicants $version" ]]; then
  echo "check-package: the packaged program says '$shown', not 'applicants $version'"
  exit 1
fi
zcat "$stage/usr/share/man/man1/applicants.1.gz" | groff -man -Tutf8 -ww -z
echo "check-package: $shown; contents, manual page and program as they should be"
