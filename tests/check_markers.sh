#!/usr/bin/env bash
# Fails on a truncation marker a dissector prints by hand: every marker goes
# through the framework, which prints it only where the capture lacks bytes
# and counts it for the fuzz target's check; and on a dissector that reads
# those counters, which are the checks' (it asks marker_printed_by).
#   tests/check_markers.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 2
# Code only (what follows // is a comment); the framework's own two places
# print the marker.
found=$(grep -rn --include='*.cpp' --include='*.h' '\[|' dissect |
    grep -v -e '^dissect/core/print_helpers.cpp:' -e '^dissect/core/dispatch.cpp:' |
    awk '{ line = $0; sub(/^[^:]*:[0-9]*:/, "", line); sub(/\/\/.*/, "", line); if (line ~ /"[^"]*\[\|/) print }')
if [ -n "$found" ]; then
    echo "markers printed by hand; use print_truncation_marker_named or a span_stop:"
    echo "$found"
    exit 1
fi
counted=$(grep -rnE --include='*.cpp' --include='*.h' '(->|\.)(excused_)?marks\b' dissect |
    grep -v -e '^dissect/core/print_helpers.cpp:' -e '^dissect/core/dispatch.cpp:')
if [ -n "$counted" ]; then
    echo "the checks' marker counters read by a dissector; use marker_printed_by:"
    echo "$counted"
    exit 1
fi
