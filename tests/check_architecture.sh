#!/usr/bin/env bash
# Fails, naming each, on a file or a code name that ARCHITECTURE.md cites in
# backticks and the tree does not hold, so the guide cannot drift from the
# code it describes.
#   - A path (with a "/" or a source file's extension) must be a file or
#     folder of the tree; a bare file name or a partial path may stand for
#     any file it ends.
#   - A code name must be a word of the sources: every identifier with an
#     underscore, a call or template (`name(`, `name<`), a member (`.name`,
#     `->name`, `::name`), or a span that is one identifier alone.
# Quoted texts (`" (invalid)"`), options (`-v`), extensions (`.def`), files
# outside the tree (`/etc/services`), globs (`*_internal.h`, `read_*`),
# placeholders (`<protocol>.h`, `foo_print` in an example row) and a
# command's arguments are left out. The lines of a fenced code block are
# checked as code names too.
#
# Fails as well on what a code formatter does to Markdown: a heading that
# lost its space or its place at the start of the line (the title's
# included), a backticked path split by spaces around a "/", a line of a
# lone brace, and prose indented after a blank line, which Markdown shows as
# code.
#
# Usage: check_architecture.sh [SOURCE_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
doc=ARCHITECTURE.md
[ -f "$doc" ] || { echo "check_architecture: no $doc in $PWD" >&2; exit 2; }

source_dirs="capture dissect driver tests fuzz bench"
words=$(mktemp)
paths=$(mktemp)
cited=$(mktemp)
trap 'rm -f "$words" "$paths" "$cited"' EXIT

find $source_dirs -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.def' -o -name '*.sh' -o -name '*.cmake' \
    -o -name CMakeLists.txt \) -print0 | xargs -0 cat CMakeLists.txt |
    grep -oE '[A-Za-z_][A-Za-z0-9_]*' | sort -u >"$words"
find . -path ./.git -prune -o -path './build*' -prune -o -print | sed 's|^\./||' >"$paths"

damage=$(awk '
function report(line, what) { printf "line %d: %s\n", line, what }
/^ *```/ { fence = !fence; blank = 0; next }
fence { next }
NR == 1 && !/^# [^ #]/ { report(NR, "the title is no heading") }
/^ *#+[^ #]/ { report(NR, "a heading without its space") }
/^ +#+ / { report(NR, "a heading indented") }
/^ *[{}] *$/ { report(NR, "a lone brace") }
blank && /^    +[^ ]/ { report(NR, "prose indented after a blank line, shown as code") }
{ blank = $0 ~ /^ *$/ }
# Backticked spans, across line breaks: a path split by spaces around a "/"
# (a comment'"'"'s "//" is no path).
{
    line = $0
    while ((at = index(line, "`")) > 0) {
        if (open) {
            span = span substr(line, 1, at - 1)
            gsub(/\/\/.*/, "", span)
            gsub(/  +/, " ", span)
            if (span ~ /[A-Za-z0-9_.] +\/|\/ +[A-Za-z0-9_.]/)
                report(opened, "a backticked path split by spaces: `" span "`")
        } else {
            opened = NR
            span = ""
        }
        open = !open
        line = substr(line, at + 1)
    }
    if (open)
        span = span line " "
}' "$doc")
if [ -n "$damage" ]; then
    echo "$doc is laid out as no Markdown writer lays it out (a code formatter run on it?):"
    echo "$damage"
    exit 1
fi

# Every backticked span, across line breaks, as "path X" or "name X" lines;
# each line of a fenced block is a span of its own.
awk '/^ *```/ { fence = !fence; next } fence { gsub(/`/, ""); print "`" $0 "`"; next } { print }' "$doc" |
    tr '\n' ' ' | awk '
function is_word(s) { return s ~ /^[A-Za-z_][A-Za-z0-9_]*$/ }
function names(s,    rest, token, before, after, start) {
    if (is_word(s)) {
        print "name " s
        return
    }
    rest = s
    start = 1
    while (match(rest, /[A-Za-z_][A-Za-z0-9_]*/)) {
        token = substr(rest, RSTART, RLENGTH)
        before = substr(rest, 1, RSTART - 1)
        after = substr(rest, RSTART + RLENGTH, 1)
        if (token ~ /_/ || after == "(" || after == "<" || before ~ /(\.|->|::)$/)
            if (token !~ /^foo/ && token !~ /^_/ && token !~ /_$/)
                print "name " token
        rest = substr(rest, RSTART + RLENGTH)
    }
}
{
    line = $0
    while ((start = index(line, "`")) > 0) {
        line = substr(line, start + 1)
        end = index(line, "`")
        if (end == 0)
            break
        span = substr(line, 1, end - 1)
        line = substr(line, end + 1)
        if (span ~ /^["\047\/-]/ || span ~ /\$/ || span ~ /<[a-z]+>/)
            continue
        # A command line: its program only.
        if (span ~ /^[A-Za-z0-9_.\/-]+\/[A-Za-z0-9_.-]+ /)
            sub(/ .*/, "", span)
        if (span ~ /^\.(cpp|h|def|md|sh|cmake|txt)$/)
            continue
        if (span ~ /^[A-Za-z0-9_.\/*+-]+$/ && (span ~ /\// || span ~ /\.(cpp|h|def|md|sh|cmake|txt)$/ || span ~ /^\./)) {
            if (span !~ /\*/)
                print "path " span
            continue
        }
        names(span)
    }
}' | sort -u >"$cited"

missing=$(awk -v words="$words" -v paths="$paths" '
BEGIN {
    while ((getline w <words) > 0)
        word[w] = 1
    while ((getline p <paths) > 0) {
        path[p] = 1
        # Every tail of a path, for bare names and partial paths.
        while ((slash = index(p, "/")) > 0) {
            p = substr(p, slash + 1)
            tail[p] = 1
        }
    }
}
$1 == "name" && !($2 in word) { print "name not in the sources: " $2 }
$1 == "path" {
    p = $2
    sub(/\/$/, "", p)
    if (!(p in path) && !(p in tail))
        print "no such file or folder: " $2
}' "$cited")

if [ -n "$missing" ]; then
    echo "$doc cites what the tree does not hold:"
    echo "$missing"
    exit 1
fi
