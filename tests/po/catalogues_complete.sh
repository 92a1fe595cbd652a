#!/bin/sh
# Every message that randveeg-check's sources hand to gettext (tr, trPlural)
# has its translation in each catalogue of po/, and each catalogue compiles
# with its format strings checked: a message added in the code and not in
# po/nl.po would reach Dutch users in English.
#
#   sh tests/po/catalogues_complete.sh SOURCE_ROOT
set -eu
root=$1
template=$(mktemp)
trap 'rm -f "$template"' EXIT
xgettext --from-code=UTF-8 --language=C++ --keyword=tr --keyword=trPlural:1,2 \
    -o "$template" $(find "$root/linter" -name "*.cpp" | sort)
# The template's header leaves its character set open; the sources are UTF-8.
sed -i 's/charset=CHARSET/charset=UTF-8/' "$template"
status=0
for language in $(grep -v '^#' "$root/po/LINGUAS"); do
    catalogue=$root/po/$language.po
    msgcmp "$catalogue" "$template" || status=1
    msgfmt --check -o /dev/null "$catalogue" || status=1
done
exit $status
