#!/usr/bin/env python3
"""Fails unless the newest entry of each package's changelog, the newest release of each
metainfo file and the source line of each manual page name the project's version."""

import pathlib
import re
import shlex
import sys
import xml.etree.ElementTree as ElementTree


def changelog_version(path):
    first = path.read_text(encoding="utf-8").splitlines()[0]
    match = re.match(r"^\S+ \(([^)]+)\) ", first)
    return match.group(1) if match else None


def metainfo_version(path):
    releases = ElementTree.parse(path).getroot().findall("./releases/release")
    return releases[0].get("version") if releases else None


def manual_page_version(path):
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith(".TH "):
            words = shlex.split(line[len(".TH "):])
            # .TH title section date source manual; the source is "Oskaren <version>".
            match = re.fullmatch(r"Oskaren (\S+)", words[3]) if len(words) > 3 else None
            return match.group(1) if match else None
    return None


KINDS = [
    ("packaging/*/changelog", changelog_version),
    ("packaging/*/*.metainfo.xml", metainfo_version),
    ("docs/man/*.1", manual_page_version),
]


def main():
    source, version = pathlib.Path(sys.argv[1]), sys.argv[2]
    problems = []
    for pattern, read in KINDS:
        paths = sorted(source.glob(pattern))
        if not paths:
            problems.append(f"no file matches {pattern}")
        for path in paths:
            found = read(path)
            if found != version:
                problems.append(f"{path.relative_to(source)}: {found or 'no version'}, "
                                f"the project is {version}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
