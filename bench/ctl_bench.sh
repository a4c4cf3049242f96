#!/usr/bin/env bash
# Prints, in one run, the wall time of `oskarenctl write` (write and verify) to 1, 4 and 16
# virtual gateways in one invocation (also beyond the fixed waits, process start included), its
# ratio to one gateway, and each port's overhead beyond the exchanges' fixed waits (its time
# from open to close, as the tool reports it, minus the waits it slept). Targets: 16 gateways within 1.3 x the time of one; per-port overhead at most
# 1 ms median.
# Usage: bench/ctl_bench.sh [runs]   (default 10 runs per size)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
sizes=(1 4 16)
first_port=61

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target oskarenctl oskaren-virtual-gateway >/dev/null
ctl=build/release/tools/oskarenctl/oskarenctl
gateway=build/release/tools/virtual_gateway/oskaren-virtual-gateway

work=$(mktemp -d)
runtime=$work/run
pids=()
stop() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

for i in $(seq 0 15); do
    "$gateway" --runtime-dir "$runtime" --port $((first_port + i)) >/dev/null 2>&1 &
    pids+=($!)
done
for _ in $(seq 200); do
    [ "$(find "$runtime" -maxdepth 1 -name 'COM*' 2>/dev/null | wc -l)" -eq 16 ] && break
    sleep 0.05
done
"$ctl" defaults -o "$work/settings.json"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now_ns() { date +%s%N; }

declare -A wall overhead worst
for size in "${sizes[@]}"; do
    ports=()
    for i in $(seq 0 $((size - 1))); do
        ports+=("COM$((first_port + i))")
    done
    : >"$work/wall.$size"
    : >"$work/overhead.$size"
    for _ in $(seq "$runs"); do
        start=$(now_ns)
        "$ctl" --runtime-dir "$runtime" --json write -i "$work/settings.json" "${ports[@]}" \
            >"$work/out.json"
        end=$(now_ns)
        echo $(((end - start) / 1000)) | awk '{ printf "%.3f\n", $1 / 1000 }' >>"$work/wall.$size"
        python3 - "$work/out.json" >>"$work/overhead.$size" <<'PY'
import json, sys
document = json.load(open(sys.argv[1]))
for port in document["ports"]:
    if port["result"] != "ok" or not port["verified"]:
        sys.exit("not written and verified: %s" % port)
    print("%.3f" % (port["elapsedMs"] - port["waitsMs"]))
PY
    done
    wall[$size]=$(median <"$work/wall.$size")
    overhead[$size]=$(median <"$work/overhead.$size")
    worst[$size]=$(sort -n "$work/overhead.$size" | tail -n 1)
done

echo "oskarenctl write with verify (probe, write, read back), median of $runs runs per size"
echo "fixed waits per port: 650 ms (probe 50, write 200, read 100 + 300)"
printf '%8s %10s %14s %8s %22s %18s\n' gateways "wall ms" "beyond waits" "x one" \
    "overhead/port median" "overhead/port max"
for size in "${sizes[@]}"; do
    awk -v n="$size" -v w="${wall[$size]}" -v one="${wall[1]}" -v o="${overhead[$size]}" \
        -v m="${worst[$size]}" \
        'BEGIN { printf "%8d %10.1f %11.1f ms %8.3f %19.3f ms %15.3f ms\n", n, w, w - 650, w / one, o, m }'
done
awk -v a="${wall[16]}" -v b="${wall[1]}" -v o="${overhead[16]}" 'BEGIN {
    printf "targets: 16 within 1.3 x one: %s (%.3f); overhead per port <= 1 ms median: %s\n",
        (a <= 1.3 * b) ? "met" : "MISSED", a / b, (o <= 1.0) ? "met" : "MISSED" }'
