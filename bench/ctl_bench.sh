#!/usr/bin/env bash
# Prints, in one run, the wall time of `oskarenctl write` (write and verify) to 1, 16, 64 and 128
# virtual gateways in one invocation (process start included), how much of it lies beyond the
# fixed waits the tool reports it slept (its own count, waitsMs), its ratio to one gateway, and
# each port's overhead beyond its waits (its time from open to close minus the waits it slept),
# each as quartiles; then the wall time of `oskarenctl ports` with 64 virtual ports. The sizes
# take turns within each round, in an order that turns round by round, so that drift of the
# machine falls on all of them alike. Targets: 128 gateways within 1.15 x the time of one;
# per-port overhead at most 1 ms median; `ports` for 64 within 100 ms.
# Usage: bench/ctl_bench.sh [runs]   (default 10 runs per size)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
runs=${1:-10}
sizes=(1 16 64 128)
per_folder=64

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 6 --target oskarenctl oskaren-virtual-gateway >/dev/null
ctl=build/release/tools/oskarenctl/oskarenctl
gateway=build/release/tools/virtual_gateway/oskaren-virtual-gateway

work=$(mktemp -d)
gateway_pids=()
stop() {
    for pid in "${gateway_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

start_gateways "$gateway" "$ctl" "$work" "$per_folder"
devices=("${gateway_devices[@]}")
"$ctl" defaults -o "$work/settings.json"

# "q1 median q3" of the numbers on standard input.
quartiles() {
    sort -n | awk '{ v[NR] = $1 }
        function at(f,   i) { i = 1 + f * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
        END { printf "%.3f %.3f %.3f\n", at(0.25), at(0.5), at(0.75) }'
}
median() { quartiles | cut -d' ' -f2; }
now_ns() { date +%s%N; }

for size in "${sizes[@]}"; do
    : >"$work/wall.$size"
    : >"$work/waits.$size"
    : >"$work/overhead.$size"
done
for run in $(seq "$runs"); do
    # Each round turns the order of the sizes by one.
    for k in $(seq 0 $((${#sizes[@]} - 1))); do
        size=${sizes[$(((k + run) % ${#sizes[@]}))]}
        start=$(now_ns)
        "$ctl" --json write -i "$work/settings.json" "${devices[@]:0:size}" >"$work/out.json"
        end=$(now_ns)
        echo $(((end - start) / 1000)) | awk '{ printf "%.3f\n", $1 / 1000 }' >>"$work/wall.$size"
        python3 - "$work/out.json" "$work/waits.$size" >>"$work/overhead.$size" <<'PY'
import json, sys
document = json.load(open(sys.argv[1]))
for port in document["ports"]:
    if port["result"] != "ok" or not port["verified"]:
        sys.exit("not written and verified: %s" % port)
    print("%.3f" % (port["elapsedMs"] - port["waitsMs"]))
# The run's waits: the longest any port slept, as the ports run side by side.
with open(sys.argv[2], "a") as out:
    out.write("%d\n" % max(port["waitsMs"] for port in document["ports"]))
PY
    done
done

: >"$work/ports"
for _ in $(seq "$runs"); do
    start=$(now_ns)
    "$ctl" --runtime-dir "$work/a" ports >/dev/null
    end=$(now_ns)
    echo $(((end - start) / 1000)) | awk '{ printf "%.3f\n", $1 / 1000 }' >>"$work/ports"
done

declare -A wall waits overhead worst
for size in "${sizes[@]}"; do
    wall[$size]=$(quartiles <"$work/wall.$size")
    waits[$size]=$(median <"$work/waits.$size")
    overhead[$size]=$(quartiles <"$work/overhead.$size")
    worst[$size]=$(sort -n "$work/overhead.$size" | tail -n 1)
done
ports_ms=$(quartiles <"$work/ports")

echo "oskarenctl write with verify (probe, write, read back), $runs interleaved runs per size"
echo "waits: the fixed waits the tool counted, median; q1 / median / q3"
printf '%8s %26s %9s %12s %8s %28s %12s\n' gateways "wall ms" "waits ms" "beyond waits" "x one" \
    "overhead/port ms" "max ms"
one=$(cut -d' ' -f2 <<<"${wall[1]}")
for size in "${sizes[@]}"; do
    read -r w1 w2 w3 <<<"${wall[$size]}"
    read -r o1 o2 o3 <<<"${overhead[$size]}"
    awk -v n="$size" -v a="$w1" -v b="$w2" -v c="$w3" -v s="${waits[$size]}" -v one="$one" \
        -v p="$o1" -v q="$o2" -v r="$o3" -v m="${worst[$size]}" \
        'BEGIN { printf "%8d %8.1f %8.1f %8.1f %9d %9.1f ms %8.3f %9.3f %9.3f %9.3f %9.3f\n",
                 n, a, b, c, s, b - s, b / one, p, q, r, m }'
done
echo "oskarenctl ports with $per_folder virtual ports, ms (q1 median q3): $ports_ms"
largest=${sizes[-1]}
awk -v a="$(cut -d' ' -f2 <<<"${wall[$largest]}")" -v b="$one" \
    -v o="$(cut -d' ' -f2 <<<"${overhead[$largest]}")" -v n="$largest" \
    -v p="$(cut -d' ' -f2 <<<"$ports_ms")" 'BEGIN {
    printf "targets: %d within 1.15 x one: %s (%.3f); overhead per port <= 1 ms median: %s; ports for 64 within 100 ms: %s\n",
        n, (a <= 1.15 * b) ? "met" : "MISSED", a / b, (o <= 1.0) ? "met" : "MISSED",
        (p <= 100) ? "met" : "MISSED" }'
