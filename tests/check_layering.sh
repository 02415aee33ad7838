#!/usr/bin/env bash
# Fails, naming the file and line, when a source of the program includes a
# header across the lines ARCHITECTURE.md draws:
#   capture/ (and capture/filter/)  capture/ headers only;
#   dissect/ folders, in order      core, lower, routing, control, app, rows:
#                                   a folder includes its own headers,
#                                   capture/pcap.h, the numbered registries
#                                   of capture/registries/ (which the filter
#                                   compiler names too), and the headers of the
#                                   folders before it but those named
#                                   *_internal.h; so the core names no
#                                   protocol, and no two folders call each
#                                   other;
#   driver/                         its own headers and the public ones:
#                                   capture/pcap.h, capture/filter/filter.h
#                                   and the framework's in dissect/core.
# Includes are resolved as the compiler does for the source root on the
# include path: "name" beside the including file first, then from the root.
# Tests, fuzz targets and benchmarks may include anything.
#
# Usage: check_layering.sh [SOURCE_ROOT]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# The framework headers (those tools/fix_includes.py manages) are public.
framework=""
for name in context appenders text_builder packet_types dispatch unwind fields check_hooks span pdu_ends value_names timestamps dumps checksum addresses tables field_cursor domain_name text_protocol; do
    framework="$framework dissect/core/$name.h"
done
public_headers="capture/pcap.h capture/filter/filter.h$framework"
dissect_order="core lower routing control app rows"
# Includes across the line that are known and still to be mended, as
# SOURCE:HEADER separated by blanks; each is named in the output while it lasts.
known_exceptions=""

[ -f dissect/core/context.h ] || { echo "check_layering: no source tree at $PWD" >&2; exit 2; }

{
    # Every file of the tree that an include could name, then every include.
    find capture dissect driver tests fuzz bench -type f -printf 'file %p\n'
    grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' capture dissect driver || true
} | awk -v public="$public_headers" -v known="$known_exceptions" -v order="$dissect_order" '
function set_of(list, result,    n, parts, i) {
    n = split(list, parts, " ")
    for (i = 1; i <= n; ++i)
        result[parts[i]] = 1
}
# a/./b, a/x/../b and a//b as a/b; null when it climbs out of the root.
function normalize(path,    n, parts, out, depth, i) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; ++i) {
        if (parts[i] == "" || parts[i] == ".")
            continue
        if (parts[i] == "..") {
            if (depth == 0)
                return ""
            --depth
            continue
        }
        out[++depth] = parts[i]
    }
    path = ""
    for (i = 1; i <= depth; ++i)
        path = path (i > 1 ? "/" : "") out[i]
    return path
}
function allowed(source, header,    from, to) {
    if (source ~ /^capture\//)
        return header ~ /^capture\//
    if (source ~ /^dissect\//) {
        split(source, from, "/")
        split(header, to, "/")
        if (header == "capture/pcap.h" || header ~ /^capture\/registries\// || (to[1] == "dissect" && to[2] == from[2]))
            return 1
        # An unknown folder ranks nowhere: it may include and be included by none.
        if (to[1] != "dissect" || !(from[2] in rank) || !(to[2] in rank))
            return 0
        return rank[to[2]] < rank[from[2]] && header !~ /_internal\.h$/
    }
    if (source ~ /^driver\//)
        return header ~ /^driver\// || (header in public_set)
    return 1
}
BEGIN {
    set_of(public, public_set)
    folders = split(order, folder_list, " ")
    for (i = 1; i <= folders; ++i)
        rank[folder_list[i]] = i
    set_of(known, known_set)
}
$1 == "file" {
    sub(/^file \.?\/?/, "")
    tree[$0] = 1
    next
}
{
    # source:line:text
    source = $0
    sub(/:.*/, "", source)
    rest = substr($0, length(source) + 2)
    line = rest
    sub(/:.*/, "", line)
    text = substr(rest, length(line) + 2)
    if (!match(text, /[<"][^>"]*[>"]/))
        next
    name = substr(text, RSTART + 1, RLENGTH - 2)
    quoted = substr(text, RSTART, 1) == "\""
    directory = source
    sub(/\/[^\/]*$/, "", directory)
    header = ""
    if (quoted && (normalize(directory "/" name) in tree))
        header = normalize(directory "/" name)
    else if (normalize(name) in tree)
        header = normalize(name)
    if (header == "" || allowed(source, header))
        next
    if ((source ":" header) in known_set) {
        printf "%s:%s: known exception: includes %s\n", source, line, header
        next
    }
    printf "%s:%s: includes %s across the layering\n", source, line, header
    ++violations
}
END {
    if (violations) {
        printf "%d include(s) across the layering; see ARCHITECTURE.md\n", violations
        exit 1
    }
}'
