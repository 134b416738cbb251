#!/usr/bin/env python3
"""Lengths of the functions defined in C++ sources, counted from the line of
the opening brace to the closing one: median, 90th percentile, the longest.

    python3 tools/function_lengths.py src [--longest 15]

A reading aid, not a parser: a function is a brace block at namespace or
class level whose header ends in a parameter list (and qualifiers); comments,
strings and character literals are skipped when counting braces."""

import argparse
import pathlib
import re
import statistics

CONTAINER = re.compile(r"\b(namespace|class|struct|union|enum)\b[^;()]*$|extern\s+\"C\"\s*$")


def strip_code(text):
    """The text with comments, strings and characters blanked out."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            end = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(path):
    code = strip_code(path.read_text(errors="replace"))
    stack = []  # for each open brace: (kind, start line, name)
    header = ""
    line = 1
    for c in code:
        if c == "\n":
            line += 1
        if c == "{":
            h = " ".join(header.split())
            if stack and stack[-1][0] == "function":
                kind = "inner"
            elif CONTAINER.search(h) or h.endswith("=") or not h:
                kind = "container"
            elif re.search(r"\)\s*(const|noexcept|override|final|mutable|->\s*[\w:<>&*\s]+|:\s*.*)?\s*$", h) \
                    and not re.search(r"\b(if|for|while|switch|catch)\s*\(", h.split(";")[-1]):
                kind = "function"
            else:
                kind = "container"
            name = re.findall(r"([~\w:]+)\s*\(", h)
            stack.append((kind, line, name[0] if name else "?"))
            header = ""
        elif c == "}":
            if stack:
                kind, start, name = stack.pop()
                if kind == "function":
                    yield name, start, line - start + 1
            header = ""
        elif c == ";":
            header = ""
        else:
            header += c


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folders", nargs="+")
    parser.add_argument("--longest", type=int, default=10)
    args = parser.parse_args()
    found = []
    for folder in args.folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix in {".cpp", ".h", ".cc", ".hpp"}:
                found += [(length, f"{path}:{start}", name) for name, start, length in functions(path)]
    lengths = sorted(length for length, _, _ in found)
    if not lengths:
        print("no functions")
        return
    p90 = lengths[min(len(lengths) - 1, int(0.9 * len(lengths)))]
    print(f"{len(lengths)} functions: median {statistics.median(lengths):g} lines, p90 {p90}, longest {lengths[-1]}")
    for length, where, name in sorted(found, reverse=True)[:args.longest]:
        print(f"  {length:5d}  {name}  {where}")


if __name__ == "__main__":
    main()
