"""The settings schema in a validator whose `$` also matches before a final line break (Python's
re, as python3-jsonschema uses it): its hex texts and versions take exactly what oskarenctl
takes, a trailing line break included."""

import json
import pathlib
import sys
import unittest

import jsonschema

SCHEMA = json.loads(pathlib.Path(sys.argv.pop(1)).read_text(encoding="utf-8"))

# (definition, text, whether oskarenctl takes it)
ROWS = [
    ("hexByte", "1C", True),
    ("hexByte", " 1c ", True),
    ("hexByte", "1C\n", False),
    ("hexByte", "1C\r\n", False),
    ("hexByte", "\n1C", False),
    ("hexTwoBytes", "00 01", True),
    ("hexTwoBytes", "00 01\n", False),
    ("hexFourBytes", "00 00 00 01", True),
    ("hexFourBytes", "00 00 00 01\n", False),
    ("hexFourBytes", "00 00 00\t01", False),
    ("version", "0102", True),
    ("version", "0102\n", False),
]


class SchemaPatterns(unittest.TestCase):
    def test_hex_texts_are_exact(self):
        for definition, text, taken in ROWS:
            with self.subTest(definition=definition, text=text):
                schema = {"$ref": "#/$defs/" + definition, "$defs": SCHEMA["$defs"]}
                validator = jsonschema.Draft202012Validator(schema)
                self.assertEqual(validator.is_valid(text), taken)


if __name__ == "__main__":
    unittest.main(verbosity=2)
