#!/usr/bin/env bash
# Prints the wall time and peak memory of `oskarenctl diff` refusing settings files that grow
# outside the tool's control: nesting 1 KiB to 1 MiB deep, a 1 MiB file of blanks, /dev/zero,
# files 5000 to 80000 unknown fields wide (80000 nearly fill the 1 MiB cap), and 1 MiB of objects
# each as wide as the reader takes. Each is refused
# before a port is opened, so no gateway is needed. Target: flat memory and time for every row,
# whatever the depth, and time growing no faster than the width (both once grew with the square
# of it).
# Usage: bench/settings_input_bench.sh [oskarenctl]   (default: the release build's)
set -euo pipefail
cd "$(dirname "$0")/.."
ctl=${1:-}
if [ -z "$ctl" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release -j 4 --target oskarenctl >/dev/null
    ctl=build/release/tools/oskarenctl/oskarenctl
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # name path
    /usr/bin/time -o "$work/time" -f "%e %M" "$ctl" diff "$2" COM1 >/dev/null 2>&1 || true
    read -r seconds kib < <(tail -n 1 "$work/time")
    printf '%-24s %6s s %8s KiB\n' "$1" "$seconds" "$kib"
}

for kib in 1 16 256 1024; do
    head -c $((kib * 1024)) /dev/zero | tr '\0' '[' >"$work/deep-$kib.json"
    measure "nested ${kib} KiB deep" "$work/deep-$kib.json"
done
head -c $((1024 * 1024)) /dev/zero | tr '\0' ' ' >"$work/blanks.json"
measure "1 MiB of blanks" "$work/blanks.json"
measure "/dev/zero" /dev/zero
for keys in 5000 20000 80000; do
    { printf '{'; seq 1 "$keys" | sed 's/.*/"x&": 0, /' | tr -d '\n'; printf '"format": 1}\n'; } \
        >"$work/wide-$keys.json"
    measure "${keys} unknown fields" "$work/wide-$keys.json"
done
widest=$({ printf '{'; seq 1 99 | sed 's/.*/"x&": 0, /' | tr -d '\n'; printf '"x0": 0}'; })
# The format repeats for each number, and %.0s prints none of it.
copies=$((1024 * 1024 / ${#widest} - 1))
{ printf '{"x": ['; printf "$widest,%.0s" $(seq 1 "$copies"); printf '{}]}\n'; } >"$work/widest.json"
measure "1 MiB of widest objects" "$work/widest.json"
