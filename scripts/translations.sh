#!/usr/bin/env bash
# The translators' files (src/ui/translations/dovecotebridge_LANG.ts), kept in
# step with the window texts of the sources by Qt's lupdate. Texts are marked
# with Face::tr("...") or FACE_NOOP("Face", "..."), all in the context "Face".
# Most source texts are Chinese, some English; in the Chinese file a Chinese
# source is its own translation (filled in here), so translators there see
# only the English ones.
# Usage: scripts/translations.sh            updates every file
#        scripts/translations.sh --add de   starts a file for another language
#        scripts/translations.sh --check    exits 1 when a file misses a text,
#                                           keeps one no longer used, or has
#                                           an unfinished translation
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
folder=src/ui/translations

update() {  # ts-file language
  "$lupdate" -silent -locations none -no-obsolete -extensions cpp,h \
    -tr-function-alias QT_TRANSLATE_NOOP+=FACE_NOOP,QT_TRANSLATE_N_NOOP+=FACE_N_NOOP \
    -I src -source-language zh_CN -target-language "$2" src app -ts "$1"
  if [ "$2" = zh ]; then
    perl -CSD -0pi -e '
      s{(<message>\s*<source>([^<]*\p{Han}[^<]*)</source>\s*)<translation type="unfinished"></translation>}{$1<translation>$2</translation>}g;
      s{(<message numerus="yes">\s*<source>([^<]*\p{Han}[^<]*)</source>\s*)<translation type="unfinished">\s*<numerusform></numerusform>\s*</translation>}{$1<translation>\n            <numerusform>$2</numerusform>\n        </translation>}g;
    ' "$1"
  fi
}

case "${1:-}" in
  --add)
    [ -n "${2:-}" ] || { echo "usage: scripts/translations.sh --add LANG" >&2; exit 2; }
    update "$folder/dovecotebridge_$2.ts" "$2"
    echo "made $folder/dovecotebridge_$2.ts: translate it with Qt Linguist"
    ;;
  --check)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    rc=0
    for ts in "$folder"/*.ts; do
      lang=$(basename "$ts" .ts)
      lang=${lang#dovecotebridge_}
      cp "$ts" "$work/now.ts"
      update "$work/now.ts" "$lang"
      if ! cmp -s "$ts" "$work/now.ts"; then
        echo "$ts is not in step with the sources: run scripts/translations.sh" >&2
        diff -u "$ts" "$work/now.ts" | grep '^[-+] *<source>' | head -20 >&2
        rc=1
      fi
      if grep -q 'type="unfinished"' "$ts"; then
        echo "$ts has unfinished translations:" >&2
        grep -B2 'type="unfinished"' "$ts" | grep '<source>' | head -20 >&2
        rc=1
      fi
      if grep -q '<name>' "$ts" && grep '<name>' "$ts" | grep -qv '<name>Face</name>'; then
        echo "$ts has texts outside the context \"Face\", which Face::tr never looks up:" >&2
        grep '<name>' "$ts" | grep -v '<name>Face</name>' >&2
        rc=1
      fi
    done
    exit $rc
    ;;
  "")
    for ts in "$folder"/*.ts; do
      lang=$(basename "$ts" .ts)
      update "$ts" "${lang#dovecotebridge_}"
    done
    ;;
  *)
    echo "usage: scripts/translations.sh [--add LANG|--check]" >&2
    exit 2
    ;;
esac
