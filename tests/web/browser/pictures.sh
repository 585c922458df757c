#!/usr/bin/env bash
# Takes the README's pictures of the web view anew, into doc/pictures, by running the browser
# tests that take them against a built program:
#   tests/web/browser/pictures.sh [PROGRAM]     (default build/debug/src/app/applicants)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
program=${1:-$root/build/debug/src/app/applicants}
[ -x "$program" ] || { echo "pictures: no $program; build it first"; exit 1; }
export APPLICANTS_PICTURES=$root/doc/pictures PYTHONDONTWRITEBYTECODE=1
export APPLICANTS_NPM_CACHE=${APPLICANTS_NPM_CACHE:-$root/build/npm}
mkdir -p "$APPLICANTS_PICTURES"
cd "$(mktemp -d)"
/usr/bin/python3 "$root/tests/web/browser/browser_test.py" "$program" ListPages Ranking Printing \
  PublicMode
ls -l "$APPLICANTS_PICTURES"
