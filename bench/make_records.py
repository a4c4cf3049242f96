#!/usr/bin/env python3
"""Writes N station record lines as oskarenctl --log writes them, for the records bench.

Units come in runs of 500 on four ports over many days; about one in twenty fails, by one of a
few reasons, and a failed scanned unit is retested in the same run.

Usage: make_records.py N FILE [SEED]
"""

import json
import random
import sys
from datetime import datetime, timedelta, timezone

REASONS = ["verify-mismatch"] * 6 + ["no-answer"] * 3 + ["write-refused"] * 2 + ["read-failed"]


def main():
    count, path = int(sys.argv[1]), sys.argv[2]
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    start = datetime(2026, 12, 1, 6, 0, tzinfo=timezone.utc)
    block = "ea91a1a9e4786eebac96b49af690ce11098da03c4f148a8dce1ed1dd22f7faf8"
    written = 0
    run = 0
    with open(path, "w", encoding="utf-8") as out:
        while written < count:
            run += 1
            run_id = "%032x" % rng.getrandbits(128)
            station = "line-%d" % (run % 7 + 1)
            operator = ["anna", "ben", "chen", "dana"][run % 4]
            number = 0
            pending = []
            while number < 500 and written < count:
                number += 1
                unit_id = "U%08d" % rng.getrandbits(26) if pending else "U%d-%d" % (run, number)
                if pending:
                    unit_id = pending.pop()
                port = "COM%d" % (number % 4 + 3)
                began = start + timedelta(seconds=1.07 * (written // 4))
                duration = round(rng.gauss(1070, 40), 1)
                failed = rng.random() < 0.05
                reason = rng.choice(REASONS) if failed else None
                if failed and rng.random() < 0.8:
                    pending.append(unit_id)
                line = {
                    "recordVersion": 1, "tool": "oskarenctl", "toolVersion": "1.0.0.1",
                    "host": station, "runId": run_id, "command": "station",
                    "tags": {"operator": operator, "order": str(4700 + run % 30)},
                    "settingsFile": "line-config.json", "operation": "write",
                    "start": began.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (began.microsecond // 1000),
                    "end": (began + timedelta(milliseconds=duration)).strftime("%Y-%m-%dT%H:%M:%S.000Z"),
                    "durationMs": duration, "port": port, "device": "/dev/ttyUSB%d" % (number % 4),
                    "byId": None, "usbProduct": "FT232R USB UART", "usbSerial": "A1B2C%d" % (number % 4),
                    "unitNumber": number, "unitId": unit_id, "firmwareVersion": "0102",
                    "hardwareVersion": "0A0B", "blockSha256": block, "written": True,
                    "verified": not failed, "writeSkipped": False, "verifySkipped": False,
                    "cloneSource": None, "cloneSourceSha256": None,
                    "result": "gateway-failed" if failed else "ok", "reason": reason,
                    "received": None,
                    "message": "verify: the settings read back differ" if failed else "written and verified",
                }
                out.write(json.dumps(line, separators=(",", ":")) + "\n")
                written += 1


if __name__ == "__main__":
    main()
