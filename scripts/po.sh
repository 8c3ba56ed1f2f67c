#!/usr/bin/env bash
# The translations' template and its catalogs. `po.sh template` makes po/trio.pot anew from the
# catalog of messages (runtime/messages.cpp, each sentence marked N_) and the errors' names
# (runtime/error_list.hpp); `po.sh check` fails unless
# the template is that of the sources, and every language in po/LINGUAS has every message of it
# translated, well-formed (msgfmt --check), with the same placeholders as the English, each as
# often, in every plural form, and in its language's typography where a script can tell (below).
set -euo pipefail
cd "$(dirname "$0")/.."
template() {
  xgettext --language=C++ --keyword=N_ --keyword=NP_:1,2 --from-code=UTF-8 --add-comments=TRANSLATORS --no-location \
    --omit-header -o "$1" runtime/error_list.hpp runtime/messages.cpp
}
case ${1:-check} in
  template) template po/trio.pot ;;
  check)
    made=$(mktemp)
    trap 'rm -f "$made"' EXIT
    template "$made"
    cmp -s "$made" po/trio.pot || { echo "po: po/trio.pot is not the template of runtime/messages.cpp (scripts/po.sh template)" >&2; exit 1; }
    status=0
    while read -r language; do
      [[ $language = \#* || -z $language ]] && continue
      po=po/$language.po
      stats=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1) || { echo "po: $po: $stats" >&2; status=1; continue; }
      msgcmp "$po" po/trio.pot 2>/dev/null || { echo "po: $po lacks messages of the template" >&2; status=1; }
      case $stats in *fuzzy*|*untranslated*) echo "po: $po: $stats" >&2; status=1 ;; esac
      # What can be checked without reading: every placeholder of the English, as many times, and no
      # other, in each translation and each of its plural forms; as many forms as the language has;
      # full-width colons and semicolons in Chinese and Japanese; no-break spaces before French high
      # punctuation and inside its quotation marks.
      python3 - "$po" "$language" <<'PY' || status=1
import re, sys
path, language = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
def entries():
    for block in text.split("\n\n"):
        parts, key = {}, None
        for line in block.splitlines():
            m = re.match(r'(msgid|msgid_plural|msgstr(?:\[\d\])?) "(.*)"$', line)
            if m:
                key = m.group(1); parts[key] = m.group(2)
            elif line.startswith('"') and key:
                parts[key] += line[1:-1]
        if parts.get("msgid"):
            yield parts["msgid"], [v for k, v in sorted(parts.items()) if k.startswith("msgstr")], "msgid_plural" in parts
forms = int(re.search(r"nplurals=(\d+);", text).group(1))
names = lambda text: sorted(re.findall(r"\{\w+\}", text))  # each, as many times
bad = []
for english, shown, plural in entries():
    if plural and len(shown) != forms:
        bad.append(f"{english!r} has {len(shown)} plural forms, not the language's {forms}")
    for s in shown:
        if names(english) != names(s):
            bad.append(f"the placeholders of {english!r} differ in {s!r}")
        if language in ("ja", "zh_CN") and re.search(r"[:;]", s) and english not in (":", ";"):
            bad.append(f"{s!r}: an ASCII colon or semicolon in a sentence of {language} (\uff1a, \uff1b)")
        if language == "fr" and re.search(r" [:;!?»]|« ", s):
            bad.append(f"{s!r}: an ordinary space where French puts a no-break one (before : ; ! ? », after «)")
for b in bad:
    print(f"po: {path}: {b}", file=sys.stderr)
sys.exit(1 if bad else 0)
PY
    done < po/LINGUAS
    exit $status ;;
  *) echo "usage: po.sh template|check" >&2; exit 2 ;;
esac
