"""Every line oskarenctl --trace writes, for sound and faulty gateways, against
docs/trace.schema.json. Usage: trace_schema_test.py SCHEMA OSKARENCTL GATEWAY"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import jsonschema

SCHEMA, OSKARENCTL, GATEWAY = sys.argv[1:4]

# Each run: the gateway's options and the oskarenctl command after its global options.
RUNS = [
    ("sound", [], ["write", "-i", "{settings}", "COM{n}"]),
    ("late probe reply", ["--delay", "350"], ["probe", "COM{n}"]),
    ("long read reply", ["--read-length", "45", "--faults-on", "read"], ["read", "COM{n}"]),
    ("wrong write ack", ["--wrong-ack", "--faults-on", "write"],
     ["write", "-i", "{settings}", "COM{n}"]),
    ("channel fault", ["--self-test", "AA,00"], ["self-test", "COM{n}"]),
    ("silent self-test", ["--silent", "--faults-on", "self-test"], ["self-test", "COM{n}"]),
]


class TraceSchemaTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="oskaren-trace-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.runtime = os.path.join(self.dir, "run")
        with open(SCHEMA) as schema:
            self.validator = jsonschema.Draft202012Validator(json.load(schema))
        self.settings = os.path.join(self.dir, "defaults.json")
        subprocess.run([OSKARENCTL, "defaults", "-o", self.settings], check=True, timeout=60)

    def gateway(self, number, options):
        process = subprocess.Popen(
            [GATEWAY, "--runtime-dir", self.runtime, "--port", str(number)] + options,
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.wait, 10)
        self.addCleanup(process.send_signal, signal.SIGTERM)
        first = process.stdout.readline()
        self.assertTrue(first.startswith(f"Serving COM{number} at "), first)
        return process

    def test_every_line_fits_the_schema(self):
        kinds = set()
        for number, (name, options, command) in enumerate(RUNS, start=41):
            with self.subTest(name):
                self.gateway(number, options)
                trace = os.path.join(self.dir, f"trace-{number}.jsonl")
                args = [word.format(n=number, settings=self.settings) for word in command]
                subprocess.run([OSKARENCTL, "--runtime-dir", self.runtime, "--trace", trace]
                               + args, stdout=subprocess.DEVNULL, timeout=60)
                with open(trace) as lines:
                    entries = [json.loads(line) for line in lines]
                self.assertGreater(len(entries), 1)
                # The run's own line opens the trace, before any exchange.
                self.assertEqual(entries[0].get("kind"), "run-start")
                for entry in entries:
                    self.validator.validate(entry)
                for entry in entries[1:]:
                    kinds.add((entry["exchange"], entry["verdict"], entry["reply"]))
        # The runs above reach every exchange, and failures of each kind of reply.
        self.assertEqual({kind for kind, _, _ in kinds}, {"probe", "self-test", "read", "write"})
        self.assertEqual({reply for _, _, reply in kinds},
                         {"whole", "none", "long", "wrong-value"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
