#!/usr/bin/env bash
# `make install` and `make uninstall`. The install keeps a list of what it put, the
# directories it made included, in share/doc/applicants/installed-files under the prefix, so
# that an uninstall from any checkout of the program takes away exactly that: the files, then
# those directories that are left empty (deepest first), and nothing else.
#   scripts/installed-files.sh install BUILD_DIR PREFIX     (DESTDIR honoured)
#   scripts/installed-files.sh uninstall PREFIX
set -euo pipefail

list_path() { echo "${DESTDIR:-}$1/share/doc/applicants/installed-files"; }

case ${1:-} in
  install)
    build=$2 prefix=$3
    list=$(list_path "$prefix")
    before=$(mktemp)
    trap 'rm -f "$before"' EXIT
    # The directories there are now, so that the install can tell the ones it makes.
    { find "${DESTDIR:-}$prefix" -type d 2>/dev/null || true; } | LC_ALL=C sort >"$before"
    made=()
    [[ -f $list ]] && mapfile -t made < <(grep '/$' "$list" || true)
    DESTDIR="${DESTDIR:-}" cmake --install "$build" --prefix "$prefix" --strip
    # Paths as the installed system sees them: without DESTDIR.
    installed=("$prefix/share/doc/applicants/installed-files")
    while IFS= read -r file || [[ -n $file ]]; do
      installed+=("${file#"${DESTDIR:-}"}")
    done <"$build/install_manifest.txt"
    {
      printf '%s\n' "${installed[@]}" "${made[@]}"
      for file in "${installed[@]}"; do
        dir=$(dirname "$file")
        while [[ $dir != / && $dir != . ]]; do
          grep -qxF "${DESTDIR:-}$dir" "$before" || echo "$dir/"
          dir=$(dirname "$dir")
        done
      done
    } | grep -v '^$' | LC_ALL=C sort -u >"$list.new"
    mv "$list.new" "$list"
    ;;
  uninstall)
    prefix=$2
    list=$(list_path "$prefix")
    [[ -f $list ]] || { echo "uninstall: no $list: nothing installed under $prefix"; exit 1; }
    mapfile -t entries <"$list"
    for entry in "${entries[@]}"; do
      [[ $entry == */ ]] || rm -fv -- "${DESTDIR:-}$entry"
    done
    # The directories longest first, so that a folder goes before the one that holds it.
    while read -r dir; do
      rmdir -- "${DESTDIR:-}${dir%/}" 2>/dev/null && echo "removed directory '${DESTDIR:-}${dir%/}'" || true
    done < <(printf '%s\n' "${entries[@]}" | grep '/$' | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2-)
    ;;
  *) echo "usage: $0 install BUILD_DIR PREFIX | uninstall PREFIX" >&2; exit 2 ;;
esac
