#!/usr/bin/env python3
"""Checks that the engine in line/ neither prints nor reads a terminal.

Its front ends do both: the engine tells them what happened through events and results. A
standard stream, a terminal test or a printing call in any of its sources is a break; text
formatted into memory (snprintf) is not printing. Prints one line per break, naming file and
line, and exits 1.

Usage: check_prints_nothing.py LINE_DIR
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h")
FORBIDDEN = [
    (re.compile(r"#\s*include\s*<(iostream|ostream|istream|termios\.h)>"),
     "includes a stream or terminal header"),
    (re.compile(r"\bstd::(cout|cerr|clog|cin|wcout|wcerr)\b"), "uses a standard stream"),
    (re.compile(r"\b(stdin|stdout|stderr)\b"), "uses a standard stream"),
    (re.compile(r"\bSTD(IN|OUT|ERR)_FILENO\b"), "uses a standard stream"),
    (re.compile(r"(?<![\w:])(std::)?(printf|fprintf|vprintf|vfprintf|puts|fputs|putchar|perror|"
                r"scanf|fscanf|getchar)\s*\("), "prints or reads a stream"),
    (re.compile(r"\b(isatty|ttyname|tcgetattr)\s*\("), "looks at a terminal"),
]


def breaks(root):
    """(path, line number, why) for each break under root, in a stable order."""
    found = []
    for folder, _, files in sorted(os.walk(root)):
        for name in sorted(files):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as file:
                for number, line in enumerate(file, 1):
                    code = line.split("//", 1)[0]
                    for pattern, why in FORBIDDEN:
                        if pattern.search(code):
                            found.append((path, number, why))
    return found


def main(argv):
    root = argv[1] if len(argv) > 1 else "line"
    found = breaks(root)
    for path, number, why in found:
        print(f"{os.path.relpath(path, os.path.dirname(root))}:{number}: {why}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
