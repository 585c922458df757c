#!/usr/bin/env bash
# Installs the Debian packages a build needs, when any is missing.
#   scripts/install-deps.sh         what building and running the program need
#   scripts/install-deps.sh test    also the test, benchmark, lint and packaging tools
set -euo pipefail

packages=(cmake ninja-build g++)
# The shared store's client libraries: the program links them, and needs no server to run.
packages+=(libsqlite3-dev libpq-dev)
# The workbook export (--export xlsx), and the package's hardening flags and dependencies.
packages+=(pkg-config libxlsxwriter-dev dpkg-dev)
# The message catalogues are compiled by msgfmt.
packages+=(gettext)
# The web view: its HTTP server library and ICU's collation.
packages+=(libcpp-httplib-dev libicu-dev)
if [[ ${1:-} == test ]]; then
  packages+=(clang-14 libclang-rt-14-dev clang-format-14 clang-tidy-14 libgtest-dev libgmock-dev
             libbenchmark-dev tmux groff-base universal-ctags)
  # The store's tests and benchmarks start a PostgreSQL server of their own.
  packages+=(postgresql-15 postgresql-client-15)
  # The tools' checks: the package's lintian, the workbook read back by python's zipfile and
  # by LibreOffice (about 25 s to install, some 75 packages without a desktop).
  packages+=(lintian python3 libreoffice-calc-nogui)
  # The source package is built by dpkg-buildpackage with debhelper.
  packages+=(debhelper)
  # The documents' examples pipe through miller, and `man -L ru` shows the Russian page.
  packages+=(miller man-db)
  # The Russian messages are tested in the ru_RU.UTF-8 locale, made below.
  packages+=(locales)
  # The web view's tests drive a headless Chromium from Debian's python3 and read its printed
  # PDF back; the benchmarks load it with wrk; axe-core comes from the npm registry, through
  # Debian's npm where no other Node.js brought one.
  packages+=(chromium chromium-driver python3-selenium poppler-utils fonts-dejavu-core curl wrk)
  command -v npm >/dev/null || packages+=(npm)
fi

# Debian makes a locale once locale.gen names it.
russian_missing() {
  [[ ${1:-} == test ]] && ! locale -a 2>/dev/null | grep -qx 'ru_RU.utf8'
}
make_russian() {
  $sudo sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
}
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
if russian_missing "${1:-}"; then make_russian; fi
