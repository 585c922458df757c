#!/usr/bin/env bash
# The size of the tree, for a review of its shape: files and lines per folder, and the public
# names each header of src/ declares (namespace-scope names and public members, counted by
# Universal Ctags; anonymous, internal and detail namespaces left out).
#   scripts/tree-stats.sh [DIR]      DIR defaults to this checkout
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
command -v ctags >/dev/null || { echo "tree-stats: needs ctags (universal-ctags)"; exit 1; }

echo "| folder | files | lines |"
echo "|---|---:|---:|"
for d in src/*/ tests/ bench/; do
  d=${d%/}
  mapfile -d '' files < <(find "$d" -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0)
  lines=$( ((${#files[@]})) && cat "${files[@]}" | wc -l || echo 0)
  echo "| $d | ${#files[@]} | $lines |"
done
echo
echo "| header | public names |"
echo "|---|---:|"
while IFS= read -r h; do
  n=$(ctags --c++-kinds=+p-m-l-n -x --_xformat='%N|%K|%s|%a' --fields=+a --language-force=c++ "$h" |
      awk -F'|' '$3 !~ /__anon|internal|detail/ && ($4 == "-" || $4 == "public") && $2 != "namespace"' |
      sort -u | wc -l)
  echo "| $h | $n |"
done < <(find src -name '*.hpp' | sort)
