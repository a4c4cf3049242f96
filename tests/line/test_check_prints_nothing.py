"""The check of line/ on small trees: what it must find and what it must let be."""

import os
import tempfile
import unittest

import check_prints_nothing


class BreaksTest(unittest.TestCase):
    def found(self, text):
        with tempfile.TemporaryDirectory() as root:
            with open(os.path.join(root, "a.cpp"), "w", encoding="utf-8") as file:
                file.write(text)
            return [why for _, _, why in check_prints_nothing.breaks(root)]

    def test_finds_each_way_of_printing_or_reading_a_terminal(self):
        for text in ["#include <iostream>\n", "std::cerr << x;\n",
                     "std::fprintf(stderr, \"x\");\n", "printf(\"x\");\n", "puts(x);\n",
                     "::read(STDIN_FILENO, &b, 1);\n", "if (::isatty(1)) {}\n"]:
            with self.subTest(text=text):
                self.assertTrue(self.found(text))

    def test_lets_formatting_into_memory_and_comments_be(self):
        for text in ["std::snprintf(text, sizeof text, \"%02x\", b);\n",
                     "// never prints to stderr\n", "int printfLike = 0;\n"]:
            with self.subTest(text=text):
                self.assertEqual(self.found(text), [])


if __name__ == "__main__":
    unittest.main()
