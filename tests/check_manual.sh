#!/usr/bin/env bash
# Fails when the manual page renders with a warning or with words that a
# macro ran together, when an option of the program's option table
# (driver/options.cpp) has no entry in its OPTIONS or an entry names an
# option the table lacks, or when its list of decoded link types differs from
# the link-type table (dissect/rows/link_types.cpp) less the printers that
# print nothing.
#   check_manual.sh SOURCE_DIR
set -euo pipefail
root=$1
page=$root/doc/trawl.1
failed=0
fail() {
    echo "$page: $*" >&2
    failed=1
}

if ! command -v groff >/dev/null; then
    echo "groff is needed to render the manual page (on Debian: apt install groff-base)" >&2
    exit 1
fi
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "renders with warnings:"$'\n'"$warnings"

# An alternating font macro (.BR, .IR, ...) joins its arguments without a
# blank, so ".BR \-\-print , the number of" renders "--print,thenumberof".
# Rendered on one long line without hyphenation, every run of four or more
# lower-case letters is a word the source spells; one it never spells was
# run together. (Shorter runs are left alone: ".IR n th" renders "nth".)
source_words=$(sed -e 's/\\f[BIRP]/ /g' -e 's/\\(../ /g' -e 's/\\[-e&c%]/ /g' "$page" |
    grep -oE '[A-Za-z]+' | sort -u)
run_together=$(groff -man -Tutf8 -P-cbou -rLL=5000n -rHY=0 "$page" 2>/dev/null |
    grep -oE '[A-Za-z]+' | grep -xE '[a-z]{4,}' | sort -u | comm -23 - <(echo "$source_words"))
[ -z "$run_together" ] || fail "renders words run together (a blank missing between macro arguments):"$'\n'"$run_together"

# --- Options ------------------------------------------------------------------

options=$root/driver/options.cpp
short=$(sed -n 's/.*short_options\[\] = "\([^"]*\)".*/\1/p' "$options" | tr -d ':')
long=$(awk '/long_options\[\] = \{/ { inside = 1; next } inside && /^\};/ { exit }
    inside && match($0, /\{"[^"]+"/) { print substr($0, RSTART + 2, RLENGTH - 3) }' "$options")
[ -n "$short" ] && [ -n "$long" ] || {
    echo "$options: the option table was not found" >&2
    exit 1
}
accepted=$(grep -o . <<<"$short" | sed 's/^/-/'; sed 's/^/--/' <<<"$long")

# The words of the tag lines (the line after each .TP) of OPTIONS that begin
# with a dash, with the escapes and fonts taken out: "-i", "--interface".
documented=$(awk '/^\.SH / { in_options = ($2 == "OPTIONS") }
    in_options && previous == ".TP" { print } { previous = $0 }' "$page" |
    sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/"//g' | tr ' ,=' '\n\n\n' | grep -- '^-' | sort -u)

# The lines of the first list that the second lacks, or that it has too.
missing() { awk 'NR == FNR { seen[$0] = 1; next } $0 != "" && !($0 in seen)' <(echo "$2") <(echo "$1"); }
common() { awk 'NR == FNR { seen[$0] = 1; next } $0 != "" && ($0 in seen)' <(echo "$2") <(echo "$1"); }

while IFS= read -r option; do
    fail "no entry in OPTIONS for $option"
done < <(missing "$accepted" "$documented")
while IFS= read -r option; do
    fail "OPTIONS describes $option, which the program does not accept"
done < <(missing "$documented" "$accepted")

# --- Link types ---------------------------------------------------------------

# Link printers whose body only discards their arguments: such a link type
# is read but prints the time stamp alone, so it is not listed as decoded.
silent=$(find "$root/dissect" -name '*.cpp' -exec awk '
    /^uint32_t [a-z0-9_]+_link_print\(/ { pending = $2; sub(/\(.*/, "", pending); next }
    pending != "" && /^\{/ { name = pending; pending = ""; printed = 0; next }
    name != "" && /^\}/ { if (!printed) print name; name = ""; next }
    name != "" && !/^ *\(void\)[a-z_]+;$/ && !/^ *return 0;$/ { printed = 1 }' {} +)

# Each link type with a printer that prints, by its name where the name table
# has one.
names=$(sed -n 's/^ *{"\([A-Z0-9_]*\)", "[^"]*", \([0-9]*\)},.*/\2 \1/p' "$root/capture/linktypes.cpp")
# The table's rows name link types by their DLT_ constants, or by number.
constants=$(sed -n 's/^ *\(DLT_[A-Z0-9_]*\) = \([0-9]*\),.*/\1 \2/p' "$root/capture/pcap.h")
decoded=$(awk -v silent="$silent" 'BEGIN { split(silent, list, "\n"); for (i in list) quiet[list[i]] = 1 }
    FILENAME == ARGV[1] { name[$1] = $2; next }
    FILENAME == ARGV[2] { value[$1] = $2; next }
    match($0, /^ *\{[a-z0-9_]+_link_print, (DLT_[A-Z0-9_]+|[0-9]+)\},/) {
        split($0, field, /[ ,{}]+/)
        if (field[2] in quiet)
            next
        number = (field[3] in value) ? value[field[3]] : field[3]
        print (number in name) ? name[number] : "link type " number
    }' <(echo "$names") <(echo "$constants") "$root/dissect/rows/link_types.cpp")
[ -n "$decoded" ] || {
    echo "the link-type table was not found" >&2
    exit 1
}
section=$(awk '/^\.S[HS] / { inside = ($0 ~ /^\.SS Link types decoded/); next } inside' "$page")
# Names are whole words: PPP is not found in PPP_PPPD.
listed=$(grep -oE 'link type [0-9]+|[A-Z0-9_]+' <<<"$section" | sort -u)
while IFS= read -r name; do
    fail "the link types decoded do not name $name"
done < <(missing "$decoded" "$listed")
# A link-type name listed there must be one that has a printer that prints.
not_decoded=$(missing "$(awk '{ print $2 }' <<<"$names")" "$decoded")
while IFS= read -r name; do
    fail "the link types decoded name $name, which has no printer or one that prints nothing"
done < <(common "$listed" "$not_decoded")

[ "$failed" -eq 0 ] || exit 1
echo "manual: renders cleanly, $(wc -l <<<"$accepted") options and $(wc -l <<<"$decoded") link types described"
