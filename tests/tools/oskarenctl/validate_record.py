#!/usr/bin/env python3
"""Checks every line of a JSON-lines file (a production record, the station's --json-lines
output) against its JSON Schema in docs/ with an independent validator; exit status 0 when
every line is valid, 1 otherwise."""

import json
import sys

import jsonschema


def main(schema_path, record_path):
    with open(schema_path, encoding="utf-8") as file:
        schema = json.load(file)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    bad = 0
    with open(record_path, encoding="utf-8") as record:
        for number, line in enumerate(record, 1):
            for error in validator.iter_errors(json.loads(line)):
                print(f"line {number}: {error.message}", file=sys.stderr)
                bad += 1
    return 0 if bad == 0 else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
