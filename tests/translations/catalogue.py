"""The window's texts as the code spells them and as the Qt Linguist catalogues hold them.

Every string literal with anything but ASCII in it, in the folders whose texts the window
shows, is a source text of the catalogues, in the translation context its folder translates
with. Literals split over lines are joined as the compiler joins them; comments are skipped."""

import os
import re
import xml.etree.ElementTree as ElementTree

# Folder (relative to the repository) -> translation context of its texts.
CONTEXTS = {
    "res": "Oskaren",
    "ui": "Oskaren",
    "app": "Oskaren",
    "platform/dialog": "CDialog",
}

# Literals that are not texts shown to the user.
NOT_TEXTS = {
    # The dialog templates' font, by its face name.
    "宋体",
}
# Files whose literals are not shown: the version block of the original's Chinese resources.
NOT_SHOWN_FILES = {"res/version.cpp"}

_TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|\S',
                    re.DOTALL)
_ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "'": "'"}


def _unescape(body):
    return re.sub(r"\\(.)", lambda m: _ESCAPES.get(m.group(1), "\\" + m.group(1)), body)


def literals(code):
    """The string literals of C++ code, adjacent ones joined, in order."""
    joined, current = [], None
    for token in _TOKEN.findall(code):
        if token.startswith("//") or token.startswith("/*"):
            continue
        if token.startswith('"'):
            text = _unescape(token[1:-1])
            current = text if current is None else current + text
            continue
        if current is not None:
            joined.append(current)
            current = None
    if current is not None:
        joined.append(current)
    return joined


def source_texts(root):
    """{(context, text): [files]} for every non-ASCII literal the window may show."""
    found = {}
    for folder, context in CONTEXTS.items():
        path = os.path.join(root, folder)
        for name in sorted(os.listdir(path)):
            relative = f"{folder}/{name}"
            if not name.endswith((".h", ".cpp")) or relative in NOT_SHOWN_FILES:
                continue
            with open(os.path.join(path, name), encoding="utf-8") as file:
                for text in literals(file.read()):
                    if text.isascii() or text in NOT_TEXTS:
                        continue
                    found.setdefault((context, text), []).append(relative)
    return found


def catalogue(path):
    """{(context, source): (translation, finished)} of a .ts file."""
    entries = {}
    for context in ElementTree.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            finished = translation is not None and translation.get("type") is None and \
                bool(translation.text)
            entries[(name, message.findtext("source"))] = (
                translation.text if translation is not None else None, finished)
    return entries
