#!/usr/bin/env bash
# Runs the guide's check on small trees, each with a guide of a few lines,
# and checks that it passes, or fails with the reason expected: what a code
# formatter does to Markdown, and a citation the tree does not hold.
set -uo pipefail
check=$(dirname "$0")/check_architecture.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case NAME pass|REASON GUIDE: the guide's text after its title, with \n
case_of() {
    local name=$1 want=$2 guide=$3 tree=$work/$1
    mkdir -p "$tree"/{capture,dissect/core,driver,tests,fuzz,bench}
    touch "$tree/CMakeLists.txt"
    printf 'struct pdu_span;\nbool has_or_mark(pdu_span* rest);\n' >"$tree/dissect/core/span.h"
    case $guide in
    '#Guide'*) printf '%b\n' "$guide" >"$tree/ARCHITECTURE.md" ;;
    *) printf '# Guide\n\n%b\n' "$guide" >"$tree/ARCHITECTURE.md" ;;
    esac
    if bash "$check" "$tree" >"$tree.out" 2>&1; then
        got=pass
    else
        got=$(cat "$tree.out")
    fi
    if [ "$want" = pass ] && [ "$got" = pass ]; then
        return
    fi
    if [ "$want" != pass ] && [ "$got" != pass ] && grep -qF -- "$want" "$tree.out"; then
        return
    fi
    echo "$name: should give \"$want\", gave:"
    echo "$got"
    failures=$((failures + 1))
}

case_of whole pass '## Spans\n\nA walk reads `dissect/core/span.h` through `pdu_span`.'
case_of list_continued pass '- A walk asks\n  `has_or_mark` for each item.\n\n- Another.'
case_of code_real_calls pass '```cpp\nif (!has_or_mark(&rest))\n    return;\n```'
case_of code_unknown_call 'name not in the sources: take_quietly' '```cpp\ntake_quietly(&rest);\n```'
case_of comment_slashes pass 'Declared as `bool has_or_mark(pdu_span* rest); // the walk: dissect/core`.'
case_of missing_file 'no such file or folder: dissect/core/spans.h' 'See `dissect/core/spans.h`.'
case_of title_lost_space 'line 1: the title is no heading' '#Guide\n\nText.'
case_of heading_lost_space 'line 3: a heading without its space' '##Spans\n\nText.'
case_of heading_indented 'line 3: a heading indented' '    ## Spans\n\nText.'
case_of path_split 'line 3: a backticked path split by spaces: `dissect / core / span.h`' 'See `dissect / core / span.h`.'
case_of path_split_over_lines 'line 3: a backticked path split by spaces' 'See `dissect /\n        core/span.h`.'
case_of folder_split 'a backticked path split by spaces: `dissect /`' 'Every `dissect /` folder.'
case_of lone_brace 'line 4: a lone brace' 'The row `\n{\n    0, nullptr\n}\n` ends a table.'
case_of prose_as_code 'line 5: prose indented after a blank line, shown as code' 'Text.\n\n    Each numbered registry is one list.'

[ $failures -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
