#!/usr/bin/env bash
# Fails, naming the header and the compiler's first complaint, when a header of
# the program does not compile as the first and only include of a file: each
# header brings what it uses, whatever includes it.
#
# Usage: check_headers.sh COMPILER [SOURCE_ROOT]
set -uo pipefail
compiler=$1
cd "${2:-$(dirname "$0")/..}"
[ -f dissect/core/context.h ] || { echo "check_headers: no source tree at $PWD" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export compiler work
find capture dissect driver -name '*.h' | sort | xargs -P "$(nproc)" -I{} bash -c '
    name=$(echo "{}" | tr / _)
    printf "#include \"%s\"\n" "{}" >"$work/$name.cpp"
    if ! "$compiler" -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. "$work/$name.cpp" >"$work/$name.log" 2>&1; then
        echo "{}: does not compile alone"
        grep -m1 -E "error" "$work/$name.log"
        exit 1
    fi
'
