"""The catalogues against the code: every Chinese text the window may show has a finished
translation in each catalogue, in its folder's translation context, and no catalogue keeps a
translation whose source text the code no longer has. The manual's English glosses of the
window's texts are the English catalogue's translations."""

import glob
import os
import re
import unittest

import catalogue

ROOT = os.environ.get("OSKAREN_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
MANUAL = os.environ.get("OSKAREN_MANUAL", os.path.join(ROOT, "docs", "man", "oskaren.1"))


def catalogue_files():
    return sorted(glob.glob(os.path.join(ROOT, "translations", "oskaren_*.ts")))


class CatalogueTest(unittest.TestCase):

    def test_the_scan_reads_literals_as_the_compiler_joins_them(self):
        code = ('// "注释"\nconst char a[] = "甲" /* "乙" */\n    "丙\\n";\n'
                'f("x\\"y", \'"\');\n')
        self.assertEqual(catalogue.literals(code), ["甲丙\n", 'x"y'])

    def test_every_source_text_has_a_finished_translation_and_every_translation_a_source(self):
        sources = catalogue.source_texts(ROOT)
        self.assertIn(("Oskaren", "写入失败！"), sources)
        self.assertIn(("CDialog", "确定"), sources)
        files = catalogue_files()
        self.assertIn(os.path.join(ROOT, "translations", "oskaren_en.ts"), files)
        for path in files:
            with self.subTest(catalogue=os.path.basename(path)):
                entries = catalogue.catalogue(path)
                missing = [f"{context} {text!r} ({', '.join(sorted(set(where)))})"
                           for (context, text), where in sources.items()
                           if not entries.get((context, text), (None, False))[1]]
                self.assertEqual(missing, [], "texts without a finished translation")
                vanished = [f"{context} {text!r}" for context, text in entries
                            if (context, text) not in sources]
                self.assertEqual(vanished, [], "translations of texts the code no longer has")

    def test_the_manuals_glosses_are_the_english_translations(self):
        """oskaren(1) names each Chinese text bold and, where it glosses it, gives on the next
        line in brackets and quotes what the English window shows."""
        entries = catalogue.catalogue(os.path.join(ROOT, "translations", "oskaren_en.ts"))
        english = {source: translation for (context, source), (translation, _) in
                   entries.items() if context == "Oskaren"}
        with open(MANUAL, encoding="utf-8") as file:
            lines = file.read().split("\n")
        glossed = 0
        for line, after in zip(lines, lines[1:]):
            quoted = re.match(r'\.BR? "?([^"]+?)"?$', line)
            if not quoted or quoted.group(1).isascii() or not after.startswith("("):
                continue
            source = quoted.group(1)
            with self.subTest(source=source):
                gloss = re.match(r"\(\\\(lq(.*?)\\\(rq\)", after)
                self.assertIsNotNone(gloss, f"{after!r}: no quoted English in brackets")
                shown = translated(source, english)
                self.assertIsNotNone(shown, "the manual quotes a text the window lacks")
                self.assertEqual(gloss.group(1).replace("\\-", "-"), shown)
                glossed += 1
        self.assertGreater(glossed, 0, "no glossed text found in the manual")


def translated(text, english):
    """The English of text, which may be several source texts one after the other (such as a
    self-test line), or None when it is no such sequence."""
    if text in english:
        return english[text]
    for source, translation in english.items():
        if source and text.startswith(source):
            rest = translated(text[len(source):], english)
            if rest is not None:
                return translation + rest
    return None

if __name__ == "__main__":
    unittest.main(verbosity=2)
