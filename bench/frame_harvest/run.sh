#!/usr/bin/env bash
# Compares two builds of trawl on captures made from the frames of the dissect
# tests that GTEST_FILTER selects: each frame whole, cut at every length and
# with its bytes varied (see harvest.cpp). Needs a build configured with
# -DTRAWL_BENCH=ON and its frame_harvest target built.
#   bench/frame_harvest/run.sh BUILD_DIR REFERENCE_TRAWL TRAWL GTEST_FILTER [KEEP_DIR]
# Runs bench/compare_output.sh on them and, where it finds a difference, shows
# the first lines that differ under -n -vvv -e. With KEEP_DIR the captures are
# written there and kept.
set -uo pipefail

if [ $# -lt 4 ]; then
    echo "usage: $0 BUILD_DIR REFERENCE_TRAWL TRAWL GTEST_FILTER [KEEP_DIR]" >&2
    exit 2
fi
build=$1
reference=$2
candidate=$3
filter=$4
here=$(dirname "$0")
if [ $# -ge 5 ]; then
    dir=$5
    mkdir -p "$dir"
else
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
fi
rm -f "$dir"/*.pcap
FRAME_HARVEST_DIR=$dir "$build/bench/frame_harvest/frame_harvest" --gtest_filter="$filter" >/dev/null ||
    echo "(some harvested tests failed; their frames are kept all the same)" >&2
status=0
for capture in "$dir"/*.pcap; do
    if ! "$here/../compare_output.sh" "$reference" "$candidate" "$capture"; then
        status=1
        for options in "-n -vvv -e" "-n" "-n -x"; do
            # shellcheck disable=SC2086
            diff <("$reference" $options -r "$capture" 2>&1) <("$candidate" $options -r "$capture" 2>&1) | head -20
        done
    fi
done
count=0
for capture in "$dir"/*.pcap; do
    count=$((count + $("$reference" -r "$capture" --count 2>/dev/null | grep -oE '^[0-9]+' | head -1)))
done
echo "$count packets in $(ls "$dir"/*.pcap | wc -l) captures"
exit $status
