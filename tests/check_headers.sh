#!/usr/bin/env bash
# Fails, naming the header and the compiler's first complaint, when a header of
# the program does not compile as the first and only include of a file: each
# header brings what it uses, whatever includes it. Fails too on a source
# with a header of its own name beside it that does not include it first, so
# that its own compilation shows a header that lacks something.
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
status=$?

while IFS= read -r source; do
    header=${source%.cpp}.h
    [ -f "$header" ] || continue
    first=$(grep -m1 -E '^[[:space:]]*#[[:space:]]*include' "$source")
    if [ "$first" != "#include \"$header\"" ]; then
        echo "$source: does not include $header first"
        status=1
    fi
done < <(find capture dissect driver tests fuzz bench -name '*.cpp' | sort)
exit $status
