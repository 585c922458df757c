#!/usr/bin/env bash
# Fails when a file under src/ includes a header of a layer it may not use: links point down
# only, and the leaves (base, terminal) include nothing of another layer.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
  [base]=""
  [terminal]="terminal"
  [store]="store base terminal"
  [list]="list store base terminal"
  [console]="console terminal base"
  [files]="files list store console terminal base"
  [maintenance]="maintenance list store console terminal base"
  [reports]="reports console terminal base"
  [cli]="cli list store files base terminal"
  [web]="web list store base terminal"
  [app]="app web cli files maintenance reports console list store terminal base"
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
    if [[ $layer == base ]]; then
      echo "$file: base includes $target; the leaf includes nothing of another layer"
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
