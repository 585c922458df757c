#!/usr/bin/env bash
# The command line's messages and their catalogues.
#   po/messages.sh template OUT.pot   the messages the sources hand to _(), N_() and P_(),
#                                     and the fields' names (the workbook's header words)
#   po/messages.sh update             merges them into every po/LANG.po, new ones untranslated
#   po/messages.sh check              fails when a message of the sources has no translation
#                                     in a po/LANG.po, a fuzzy one, or one whose {N} values
#                                     are not those of the English
set -euo pipefail
cd "$(dirname "$0")/.."

template() {
  find src -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort |
    xgettext --files-from=- --output="$1" --language=C++ --from-code=UTF-8 \
      --keyword --keyword=_ --keyword=N_ --keyword=P_:1,2 \
      --keyword=int_field:1 --keyword=text_field:1 --keyword=exam_mark_field:1 \
      --add-comments=TRANSLATORS: \
      --package-name=applicants --msgid-bugs-address=maintainers@applicants.invalid \
      --sort-by-file --no-wrap
}

placeholders() { grep -o '{[0-9]}' | LC_ALL=C sort -u | tr -d '\n'; }

case ${1:-} in
  template) template "$2" ;;
  update)
    pot=$(mktemp --suffix=.pot)
    trap 'rm -f "$pot"' EXIT
    template "$pot"
    for po in po/*.po; do msgmerge --quiet --update --backup=none --no-wrap "$po" "$pot"; done
    ;;
  check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    template "$work/applicants.pot"
    status=0
    for po in po/*.po; do
      msgmerge --quiet --no-fuzzy-matching --no-wrap "$po" "$work/applicants.pot" -o "$work/merged.po"
      msgattrib --no-obsolete --no-wrap "$work/merged.po" -o "$work/merged.po"
      for what in untranslated only-fuzzy; do
        if [[ -n $(msgattrib --"$what" --no-obsolete --no-wrap "$work/merged.po") ]]; then
          echo "$po: messages ${what#only-} there:"
          msgattrib --"$what" --no-obsolete --no-wrap --no-location "$work/merged.po"
          status=1
        fi
      done
      # Each form of a translation names the values its English names, no more, no fewer.
      export -f placeholders
      if ! msgexec -i "$work/merged.po" bash -c '
          [[ -z $MSGEXEC_MSGID ]] && exit 0
          want=$(placeholders <<<"$MSGEXEC_MSGID")
          got=$(placeholders)
          [[ $got == "$want" ]] && exit 0
          echo "'"$po"': \"$MSGEXEC_MSGID\": the translation has ${got:-no values}, not ${want:-none}" >&2
          exit 1' >/dev/null; then
        status=1
      fi
      msgfmt --check --output-file=/dev/null "$po" || status=1
    done
    exit $status
    ;;
  *) echo "usage: $0 template OUT.pot | update | check" >&2; exit 2 ;;
esac
