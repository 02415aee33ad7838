#!/usr/bin/env bash
# Checks that two builds of trawl print and write the same bytes for each
# capture given: the output of -n, -n -v, -n -vv, -n -e, -n -e -vvv, -n -e -x,
# -n -vv -x (a packet abandoned as truncated is dumped from its link header
# on, one whose printers returned from its payload on), -n -v -XX, -n -A, a
# filtered -n -v, and
# the files written by -w, with and without a filter.
#   bench/compare_output.sh REFERENCE_TRAWL TRAWL CAPTURE...
# Prints one line per difference and exits 1 when there is any.
set -uo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 REFERENCE_TRAWL TRAWL CAPTURE..." >&2
    exit 2
fi
reference=$1
candidate=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

differences=0
# One line of arguments per case; FILE stands for the capture.
cases="-n -r FILE
-n -v -r FILE
-n -vv -r FILE
-n -e -r FILE
-n -e -vvv -r FILE
-n -e -x -r FILE
-n -vv -x -r FILE
-n -v -XX -r FILE
-n -A -r FILE
-n -v -r FILE udp or icmp or arp
-r FILE --count
-r FILE --count tcp port 443"

same() {
    local what=$1
    if ! cmp -s "$work/reference.out" "$work/candidate.out" ||
        ! cmp -s "$work/reference.err" "$work/candidate.err" ||
        [ "$(cat "$work/reference.status")" != "$(cat "$work/candidate.status")" ]; then
        echo "differs: $what"
        differences=$((differences + 1))
    fi
}

for capture in "$@"; do
    while read -r line; do
        args=()
        for word in $line; do
            [ "$word" = FILE ] && word=$capture
            args+=("$word")
        done
        for side in reference candidate; do
            binary=$reference
            [ $side = candidate ] && binary=$candidate
            # Only a digest of the output is kept: a dump of a large capture
            # runs to gigabytes.
            "$binary" "${args[@]}" 2>"$work/$side.err" | md5sum >"$work/$side.out"
            echo "${PIPESTATUS[0]}" >"$work/$side.status"
        done
        same "trawl $line ($capture)"
    done <<<"$cases"
    for filter in "" "tcp port 443"; do
        for side in reference candidate; do
            binary=$reference
            [ $side = candidate ] && binary=$candidate
            # shellcheck disable=SC2086
            "$binary" -r "$capture" -w "$work/$side.out" $filter >/dev/null 2>"$work/$side.err"
            echo $? >"$work/$side.status"
        done
        same "trawl -r FILE -w OUT $filter ($capture)"
    done
done
if [ $differences -gt 0 ]; then
    echo "$differences difference(s)"
    exit 1
fi
echo "same output for $# capture(s)"
