#!/usr/bin/env python3
"""Checks every C++ source against the layer table of CONTRIBUTING.md.

The table ("## Where things live") gives each folder a row; its "may use" cell lists, in
backticks, the folders whose headers the folder's files may include (`*`: any) and `Qt` where
Qt's headers are allowed. A file belongs to the row of the longest folder that holds it, and an
include "a/b/c.h" names the row of the longest folder that holds a/b/c.h. A file may always
include headers of its own row. Prints one line per break, naming file and line, and exits 1.

Usage: check_layers.py [SOURCE_DIR]
"""

import os
import re
import sys

SOURCE_SUFFIXES = (".cpp", ".h", ".h.in")
ANY = "*"
QT = "Qt"
TABLE_HEADING = "## Where things live"
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z0-9_]*(?:/[^>]*)?)>")


class TableError(Exception):
    pass


def read_table(contributing):
    """{folder: set of allowed names} from the layer table; folders end without a slash."""
    with open(contributing, encoding="utf-8") as file:
        text = file.read()
    if TABLE_HEADING not in text:
        raise TableError(f"{contributing}: no section '{TABLE_HEADING}'")
    section = text.split(TABLE_HEADING, 1)[1].split("\n## ", 1)[0]
    rows = {}
    header_seen = False
    for line in section.splitlines():
        if not line.startswith("|"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if not header_seen:
            if [c.lower() for c in cells] != ["folder", "what", "may use"]:
                raise TableError(f"the table's columns must be folder | what | may use, not {cells}")
            header_seen = True
            continue
        if set(cells[0]) <= set("-: "):
            continue  # the separator row
        folders = re.findall(r"`([^`]+)`", cells[0])
        if len(folders) != 1 or not folders[0].endswith("/"):
            raise TableError(f"a row must name one folder in backticks, ending in '/': {line}")
        folder = folders[0].rstrip("/")
        if folder in rows:
            raise TableError(f"two rows for {folder}/")
        rows[folder] = {name.rstrip("/") for name in re.findall(r"`([^`]+)`", cells[2])}
    if not rows:
        raise TableError("the layer table has no rows")
    for folder, allowed in rows.items():
        for name in allowed - {ANY, QT}:
            if name not in rows:
                raise TableError(f"{folder}/ may use {name}, which has no row of its own")
    return rows


def row_of(path, rows):
    """The longest folder of the table that holds path ("a/b/c.h"), or None."""
    parts = path.split("/")
    for length in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:length])
        if folder in rows:
            return folder
    return None


def sources(root):
    for top, dirs, files in os.walk(root):
        # Build trees and hidden folders (.git, editor caches) hold no sources of ours.
        dirs[:] = sorted(d for d in dirs if not d.startswith((".", "build")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")


def check(root):
    rows = read_table(os.path.join(root, "CONTRIBUTING.md"))
    breaks = []
    for path in sources(root):
        folder = row_of(path, rows)
        if folder is None:
            breaks.append(f"{path}: its folder has no row in CONTRIBUTING.md's layer table")
            continue
        allowed = rows[folder]
        uses = ", ".join(sorted(allowed)) or "nothing"
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as file:
            for number, line in enumerate(file, 1):
                quoted = QUOTED_INCLUDE.match(line)
                if quoted and "/" in quoted.group(1):
                    target = row_of(quoted.group(1), rows)
                    if target is None:
                        breaks.append(f"{path}:{number}: \"{quoted.group(1)}\" lies in no folder "
                                      "of the layer table")
                    elif target != folder and ANY not in allowed and target not in allowed:
                        breaks.append(f"{path}:{number}: {folder}/ may not include "
                                      f"\"{quoted.group(1)}\" of {target}/ (it may use: {uses})")
                qt = QT_INCLUDE.match(line)
                if qt and QT not in allowed:
                    breaks.append(f"{path}:{number}: {folder}/ may not include Qt's <{qt.group(1)}> "
                                  f"(it may use: {uses})")
    return breaks


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    try:
        breaks = check(os.path.abspath(root))
    except TableError as error:
        print(f"layer table: {error}")
        return 1
    for line in breaks:
        print(line)
    if breaks:
        print(f"{len(breaks)} include(s) break the layer table of CONTRIBUTING.md")
        return 1
    print("every include keeps to the layer table of CONTRIBUTING.md")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
