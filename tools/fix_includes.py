#!/usr/bin/env python3
"""Rewrites the framework includes of every source from the names it uses.

The framework is the headers of dissect/core listed in FRAMEWORK below. Each
is read for the names it declares at file level (functions, types, enums and
their values, constants, variables). A source that includes a framework header
(or the old whole-framework dissect/core/dissect.h) or uses a name of one,
in any folder but capture/, loses its framework includes and gets one for each header that
declares a name it uses, but none that another of them already includes; a
source of the framework keeps its own header whatever brings it, as every
source includes its own header first. The block that receives them is sorted
as clang-format sorts includes, so the result is clean for it, and a second
run changes nothing.

Usage: tools/fix_includes.py [--check] [SOURCE_ROOT]
  --check  change nothing; list the files that would change, status 1 if any.
"""

import argparse
import os
import re
import sys

FRAMEWORK = [
    "dissect/core/context.h",
    "dissect/core/appenders.h",
    "dissect/core/text_builder.h",
    "dissect/core/packet_types.h",
    "dissect/core/dispatch.h",
    "dissect/core/unwind.h",
    "dissect/core/fields.h",
    "dissect/core/check_hooks.h",
    "dissect/core/span.h",
    "dissect/core/pdu_ends.h",
    "dissect/core/value_names.h",
    "dissect/core/timestamps.h",
    "dissect/core/dumps.h",
    "dissect/core/checksum.h",
    "dissect/core/addresses.h",
    "dissect/core/tables.h",
    "dissect/core/field_cursor.h",
    "dissect/core/domain_name.h",
    "dissect/core/text_protocol.h",
]
# Gone: a source that still names it has its includes rewritten.
RETIRED = ["dissect/core/dissect.h"]
# capture/ stands below the framework and includes none of it.
SOURCE_DIRECTORIES = ["dissect", "driver", "tests", "fuzz", "bench"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
KEYWORDS = {
    "inline", "constexpr", "static", "extern", "const", "struct", "enum", "class", "template", "typename",
    "using", "return", "if", "while", "for", "sizeof", "decltype", "noexcept", "auto", "void", "unsigned",
    "int", "char", "bool", "float", "double", "long", "short", "signed", "operator", "nodiscard",
    "noreturn", "__attribute__", "format", "printf", "cold", "std",
}


def strip_comments_and_literals(text):
    """The text with comments, string and character literals blanked."""
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)

    def blank(match):
        piece = match.group(0)
        if piece.startswith('"') or piece.startswith("'"):
            return piece[0] + piece[0]
        return re.sub(r"[^\n]", " ", piece)

    return pattern.sub(blank, text)


def top_level_statements(text):
    """The file-level statements of a header: brace bodies of types and
    functions removed, one statement per string, preprocessor lines dropped."""
    text = text.replace("\\\n", " ")
    text = "\n".join(line for line in text.split("\n") if not line.lstrip().startswith("#"))
    # A macro that makes a declaration, one a line: MAKER(name, ...) with no ';'.
    statements = [m.group(0) for m in re.finditer(r"^[A-Z_][A-Z0-9_]*\(\s*\w+\s*,.*$", text, re.M)]
    text = re.sub(r"^[A-Z_][A-Z0-9_]*\(\s*\w+\s*,.*$", "", text, flags=re.M)
    current, depth, enum_body = [], 0, []
    in_enum = False
    for char in text:
        if depth == 0:
            current.append(char)
            if char == "{":
                head = "".join(current)
                in_enum = re.search(r"\benum\b", head) is not None
                depth = 1
            elif char == ";":
                statements.append("".join(current))
                current = []
        else:
            if in_enum and depth == 1 and char not in "{}":
                enum_body.append(char)
            if char == "{":
                depth += 1
            elif char == "}":
                depth -= 1
                if depth == 0:
                    head = "".join(current)
                    if in_enum:
                        head += " ENUM_VALUES[" + "".join(enum_body) + "]"
                        enum_body = []
                    # A function body ends its statement; a type's waits for ';'.
                    if re.search(r"\)\s*(const\s*)?(->[^{]*)?\{$", head.strip()) and not re.search(
                        r"\b(struct|enum|class)\b", head.split("(")[0]
                    ):
                        statements.append(head)
                        current = []
                    else:
                        current = [head + "}"]
    return statements


def declared_names(text):
    """The names a header declares at file level."""
    names = set()
    for statement in top_level_statements(strip_comments_and_literals(text)):
        s = " ".join(statement.split())
        s = re.sub(r"\[\[[^\]]*\]\]", " ", s)
        s = re.sub(r"__attribute__\s*\(\(.*?\)\)", " ", s)
        s = re.sub(r"^\s*template\s*<[^{;(]*?>\s*(?=[a-z\[])", "", s)
        enum = re.search(r"\benum\b(?:\s+class)?\s+(\w+)[^{]*\{.*ENUM_VALUES\[(.*)\]", s)
        if enum:
            names.add(enum.group(1))
            if re.search(r"\benum\s+class\b", s):
                continue  # its values are named through it
            for value in enum.group(2).split(","):
                match = IDENTIFIER.search(value)
                if match:
                    names.add(match.group(0))
            continue
        record = re.match(r"\s*(?:template\s*<.*?>\s*)?(?:struct|class|union)\s+(\w+)\s*(?::[^{]*)?\{", s)
        if record:
            names.add(record.group(1))
            continue
        if re.match(r"\s*(?:struct|class|union)\s+\w+\s*;", s):
            continue  # a forward declaration declares nothing here
        alias = re.match(r"\s*using\s+(\w+)\s*=", s)
        if alias:
            names.add(alias.group(1))
            continue
        macro_made = re.match(r"\s*[A-Z_][A-Z0-9_]*\s*\(\s*(\w+)\s*,", s)
        if macro_made:
            names.add(macro_made.group(1))
            continue
        # Up to the first '(' or '=' or '[' or ';': the last identifier is the name.
        head = re.split(r"[(=\[;{]", s, maxsplit=1)[0]
        head = re.sub(r"<[^<>]*(?:<[^<>]*>[^<>]*)*>", " ", head)
        identifiers = [i for i in IDENTIFIER.findall(head) if i not in KEYWORDS]
        if identifiers:
            names.add(identifiers[-1])
            continue
        # A reference to an array: extern const char* const (&name)[256];
        reference = re.search(r"\(\s*&\s*(\w+)\s*\)\s*\[", s)
        if reference:
            names.add(reference.group(1))
    return names


def used_names(text):
    """The identifiers a source uses, members after '.' or '->' left out."""
    clean = strip_comments_and_literals(text)
    clean = "\n".join(line for line in clean.split("\n") if not line.lstrip().startswith("#"))
    return {m.group(1) for m in re.finditer(r"(?<![\w.>])(?<!->)([A-Za-z_]\w*)", clean)}


def includes_of(text):
    return [m.group(2) for m in (INCLUDE.match(line) for line in text.split("\n")) if m and m.group(1) == '"']


def sort_key(line, main_stem):
    """clang-format's order for the LLVM style: the main header (in the first
    block only: main_stem is None elsewhere), then quoted includes, then
    angled ones, each by its text."""
    match = INCLUDE.match(line)
    name = match.group(2)
    if main_stem is not None and match.group(1) == '"' and os.path.splitext(os.path.basename(name))[0] == main_stem:
        priority = 0
    elif match.group(1) == "<" or re.match(r"(gtest|gmock|isl|json)/", name):
        priority = 3
    else:
        priority = 1
    return (priority, line.strip())


def rewrite(path, text, declared, closure):
    lines = text.split("\n")
    framework = set(FRAMEWORK) | set(RETIRED)
    own = os.path.relpath(path, ROOT)
    uses = used_names(text)
    needed = {header for header, names in declared.items() if header != own and uses & names}
    own_header = os.path.splitext(own)[0] + ".h" if own.endswith(".cpp") else None
    if own_header in declared:
        needed.add(own_header)
    needed = {
        h for h in needed if h == own_header or not any(h in closure[other] for other in needed if other != h)
    }

    removed_at = None
    kept = []
    for line in lines:
        match = INCLUDE.match(line)
        if match and match.group(1) == '"' and match.group(2) in framework:
            if removed_at is None:
                removed_at = len(kept)
            continue
        kept.append(line)
    if removed_at is None and not needed:
        return text

    new_lines = [f'#include "{h}"' for h in sorted(needed)]
    if removed_at is None:
        # After the last quoted include, or after the last include, or after #pragma once.
        quoted = [i for i, line in enumerate(kept) if INCLUDE.match(line) and '"' in line.split("include", 1)[1][:3]]
        anything = [i for i, line in enumerate(kept) if INCLUDE.match(line)]
        if quoted:
            removed_at = quoted[-1] + 1
        elif anything:
            removed_at = anything[-1] + 1
            new_lines = [""] + new_lines
        else:
            pragma = [i for i, line in enumerate(kept) if line.strip() == "#pragma once"]
            removed_at = pragma[0] + 1 if pragma else 0
            new_lines = [""] + new_lines
    kept[removed_at:removed_at] = new_lines

    # Sort the block of includes that received them; drop a block left empty.
    start = removed_at
    while start > 0 and INCLUDE.match(kept[start - 1]):
        start -= 1
    end = removed_at + len(new_lines)
    while end < len(kept) and INCLUDE.match(kept[end]):
        end += 1
    block = [line for line in kept[start:end] if line != ""]
    first_block = not any(INCLUDE.match(line) for line in kept[:start])
    main_stem = os.path.splitext(os.path.basename(path))[0] if first_block else None
    block = sorted(dict.fromkeys(block), key=lambda line: sort_key(line, main_stem))
    kept[start:end] = block
    if not block and start < len(kept) and start > 0 and kept[start] == "" and kept[start - 1] == "":
        del kept[start]
    return "\n".join(kept)


def main():
    global ROOT
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\nUsage:")[0], formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument(
        "--check", action="store_true", help="change nothing; list the files that would change, status 1 if any"
    )
    parser.add_argument(
        "root", nargs="?", metavar="SOURCE_ROOT", help="the source tree (default: the one this script is in)"
    )
    options = parser.parse_args()
    ROOT = os.path.abspath(options.root if options.root else os.path.join(os.path.dirname(__file__), ".."))
    if not os.path.isdir(ROOT):
        parser.error(f"{options.root}: not a directory")
    check = options.check
    os.chdir(ROOT)

    declared = {}
    direct = {}
    for header in FRAMEWORK:
        with open(header) as f:
            text = f.read()
        declared[header] = declared_names(text)
        direct[header] = [h for h in includes_of(text) if h in FRAMEWORK]
    closure = {}
    for header in FRAMEWORK:
        seen, stack = set(), list(direct[header])
        while stack:
            h = stack.pop()
            if h not in seen:
                seen.add(h)
                stack.extend(direct[h])
        closure[header] = seen

    changed = []
    for directory in SOURCE_DIRECTORIES:
        for folder, _, files in os.walk(directory):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                with open(path) as f:
                    text = f.read()
                if path in FRAMEWORK:
                    continue
                result = rewrite(os.path.join(ROOT, path), text, declared, closure)
                if result != text:
                    changed.append(path)
                    if not check:
                        with open(path, "w") as f:
                            f.write(result)
    for path in changed:
        print(path)
    return 1 if check and changed else 0


if __name__ == "__main__":
    sys.exit(main())
