#!/usr/bin/env python3
"""Units per minute of one station fixture, and where each unit's time goes.

A virtual fixture plays N units; like a brisk operator, the bench takes each unit out ("next")
the moment the station has reported it, and the fixture stays empty for the minimum absence the
manual gives (300 ms). Prints the median cycle from one unit's line to the next, the units per
minute it gives, and for the units' writes the share of their time beyond the exchanges' fixed
waits (as the tool counts them). The cycle is bounded below by the waits: the write with verify
(650 ms), the absence, and the probes that see the unit go and the next one come.

Usage: bench/station_bench.py [units]   (default 20; OSKAREN_BUILD picks the build folder,
default build/release, which it builds)
"""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ABSENCE_MS = 300
PORT = 71


def main():
    units = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = os.environ.get("OSKAREN_BUILD", os.path.join(root, "build", "release"))
    if "OSKAREN_BUILD" not in os.environ:
        subprocess.run(["cmake", "--preset", "release"], cwd=root, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", "--preset", "release", "-j", "4", "--target",
                        "oskarenctl", "oskaren-virtual-gateway"], cwd=root, check=True,
                       stdout=subprocess.DEVNULL)
    ctl = os.path.join(build, "tools", "oskarenctl", "oskarenctl")
    gateway = os.path.join(build, "tools", "virtual_gateway", "oskaren-virtual-gateway")

    with tempfile.TemporaryDirectory() as work:
        runtime = os.path.join(work, "run")
        fixture = subprocess.Popen(
            [gateway, "--runtime-dir", runtime, "--port", str(PORT), "--units", str(units),
             "--absent", str(ABSENCE_MS)],
            stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        try:
            for _ in range(400):
                if os.path.exists(os.path.join(runtime, f"COM{PORT}")):
                    break
                time.sleep(0.01)
            settings = os.path.join(work, "settings.json")
            subprocess.run([ctl, "defaults", "-o", settings], check=True)
            station = subprocess.Popen(
                [ctl, "--runtime-dir", runtime, "station", "--json-lines", "-i", settings,
                 f"COM{PORT}", "--count", str(units)],
                stdout=subprocess.PIPE, text=True)
            seen = []
            reports = []
            for line in station.stdout:
                document = json.loads(line)
                if document["event"] != "unit":
                    continue
                seen.append(time.monotonic())
                reports.append(document)
                fixture.stdin.write("next\n")
                fixture.stdin.flush()
            station.wait()
        finally:
            fixture.terminate()
            fixture.wait()

    if len(reports) != units or any(not r["pass"] for r in reports):
        sys.exit(f"expected {units} passing units, got {len(reports)}")
    cycles = [(b - a) * 1000 for a, b in zip(seen, seen[1:])]
    cycle = statistics.median(cycles)
    elapsed = [r["elapsedMs"] for r in reports]
    waits = [r["waitsMs"] for r in reports]
    beyond = [e - w for e, w in zip(elapsed, waits)]
    share = [b / e for b, e in zip(beyond, elapsed)]
    floor = statistics.median(waits) + ABSENCE_MS
    print(f"units: {units}, absence {ABSENCE_MS} ms")
    print(f"cycle, one unit's line to the next: q1 / median / q3 {quartiles(cycles)} ms "
          f"(min {min(cycles):.0f}, max {max(cycles):.0f})")
    print(f"units per minute: {60000 / cycle:.1f} "
          f"(the write's waits and the absence alone: {60000 / floor:.1f})")
    print(f"a unit's write: q1 / median / q3 {quartiles(elapsed)} ms, of which waits "
          f"{statistics.median(waits):.0f} ms; beyond the waits {quartiles(beyond)} ms, "
          f"median {100 * statistics.median(share):.1f} %")
    print(f"the cycle beyond the write's waits and the absence: {cycle - floor:.0f} ms "
          f"= {100 * (cycle - floor) / cycle:.1f} % (seeing the unit go and the next come)")


def quartiles(values):
    q1, median, q3 = statistics.quantiles(values, n=4)
    return f"{q1:.1f} / {median:.1f} / {q3:.1f}"


if __name__ == "__main__":
    main()
