#!/usr/bin/env bash
# Instruction counts of truncation_bench's cases under callgrind: for each
# frame, the instructions of dissect_packet on the whole frame and on the
# frame cut at every shorter length, with the ratios cut/whole (mean, worst).
#   bench/truncation/callgrind.sh BUILD/bench/truncation/truncation_bench [-v]...
set -euo pipefail
bench=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$work/cg.out" "$bench" --once "$@" \
    >"$work/cases" 2>"$work/valgrind.log"
# One dump per case, numbered in the order the cases ran.
for dump in $(cd "$work" && ls cg.out.* | sort -t. -k3 -n); do
    awk '/^(summary|totals):/ { print $2; exit }' "$work/$dump"
done >"$work/counts"
paste -d' ' "$work/cases" "$work/counts" | awk '
    { n = NF; count = $n + 0; caplen = $(n - 1) + 0; size = $(n - 2) + 0; name = $1; for (i = 2; i < n - 2; ++i) name = name " " $i }
    caplen == size { whole[name] = count; order[++kinds] = name; bytes[name] = size; next }
    caplen == size - 1 { short1[name] = count }
    { sum[name] += count; cuts[name]++; if (count > worst[name]) worst[name] = count }
    END {
        printf "%-10s %5s %9s %9s %9s %9s %7s %7s %7s\n", "frame", "bytes", "whole Ir", "cut mean", "cut worst",
               "1 short", "mean x", "worst x", "short x"
        for (k = 1; k <= kinds; ++k) {
            name = order[k]; mean = sum[name] / cuts[name]; w = whole[name]
            printf "%-10s %5d %9d %9.0f %9d %9d %7.2f %7.2f %7.2f\n", name, bytes[name], w, mean, worst[name],
                   short1[name], mean / w, worst[name] / w, short1[name] / w
        }
    }'
