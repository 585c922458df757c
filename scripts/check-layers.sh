#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer it may not use: links point down
# only, the codec (text) includes nothing of another layer, and every layer may use it.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
  [text]="text"
  [base]="text"
  [terminal]="terminal text"
  [store]="store base terminal text"
  [list]="list store base terminal text"
  [console]="console store terminal base text"
  [files]="files list store console terminal base text"
  [maintenance]="maintenance list store console terminal base text"
  [reports]="reports console terminal base text"
  [cli]="cli list store base terminal text"
  [web]="web cli list store base terminal text"
  [app]="app web cli files maintenance reports console list store terminal base text"
)

status=0
for dir in */; do
  layer=${dir%/}
  if [[ ! -v allowed[$layer] ]]; then
    echo "src/$layer: a folder no layer rule names"
    status=1
    continue
  fi
  while IFS=: read -r file _ include; do
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$include")
    if [[ $target != */* ]]; then
      [[ -e "$(dirname "$file")/$target" ]] && continue
      echo "$file: includes $target, which is not beside it"
      status=1
      continue
    fi
    used=${target%%/*}
    if [[ " ${allowed[$layer]} " != *" $used "* ]]; then
      echo "$file: $layer may not include $target"
      status=1
    fi
  done < <(grep -Hn '^#include "' -r "$layer" || true)
done
exit $status
