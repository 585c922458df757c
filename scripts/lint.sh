#!/usr/bin/env bash
# The checks that are not tests: every source file formatted by clang-format, includes pointing
# down the layers, and clang-tidy clean over a configured build's compile commands.
#   scripts/lint.sh build/debug
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: scripts/lint.sh BUILD_DIR}
cd "$root"

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
clang-format-14 --dry-run -Werror "${sources[@]}"
echo "lint: ${#sources[@]} files formatted"

bash scripts/check-layers.sh
echo "lint: includes point down the layers"

# An errno becomes words in one place per audience (doc/design.md, the error rule).
worders='^src/(files/status_words|cli/status_words|terminal/posix_terminal)\.cpp:'
if git grep -n -E '(^|[^_[:alnum:]])strerror\(' -- 'src/*.cpp' 'src/*.hpp' | grep -v -E "$worders" | grep -v -E '^[^:]+:[0-9]+:\s*//'; then
  echo "lint: strerror called outside the wording places"; exit 1
fi
echo "lint: errno worded only where a person reads it"

echo "lint: clang-tidy over src, tests and bench (some minutes, silent until it ends)"
run-clang-tidy-14 -p "$build" -j "$(nproc)" -quiet "$root/(src|tests|bench)/" >"$build/clang-tidy.log" 2>&1 ||
  { grep -E 'warning:|error:' "$build/clang-tidy.log" | sort -u | head -40; echo "lint: clang-tidy FAILED"; exit 1; }
echo "lint: clang-tidy clean"
