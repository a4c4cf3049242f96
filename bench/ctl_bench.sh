#!/usr/bin/env bash
# Prints, in one run, the wall time of `oskarenctl write` (write and verify) to 1, 4 and 16
# virtual gateways in one invocation (also beyond the fixed waits, process start included), its
# ratio to one gateway, and each port's overhead beyond the exchanges' fixed waits (its time
# from open to close, as the tool reports it, minus the waits it slept), each as quartiles. The
# sizes take turns within each round, in an order that turns round by round, so that drift of
# the machine falls on all of them alike. Targets: 16 gateways within 1.3 x the time of one;
# per-port overhead at most 1 ms median.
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

# "q1 median q3" of the numbers on standard input.
quartiles() {
    sort -n | awk '{ v[NR] = $1 }
        function at(f,   i) { i = 1 + f * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
        END { printf "%.3f %.3f %.3f\n", at(0.25), at(0.5), at(0.75) }'
}
now_ns() { date +%s%N; }

for size in "${sizes[@]}"; do
    : >"$work/wall.$size"
    : >"$work/overhead.$size"
done
for run in $(seq "$runs"); do
    # Each round turns the order of the sizes by one.
    for k in $(seq 0 $((${#sizes[@]} - 1))); do
        size=${sizes[$(((k + run) % ${#sizes[@]}))]}
        ports=()
        for i in $(seq 0 $((size - 1))); do
            ports+=("COM$((first_port + i))")
        done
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
done

declare -A wall overhead worst
for size in "${sizes[@]}"; do
    wall[$size]=$(quartiles <"$work/wall.$size")
    overhead[$size]=$(quartiles <"$work/overhead.$size")
    worst[$size]=$(sort -n "$work/overhead.$size" | tail -n 1)
done

echo "oskarenctl write with verify (probe, write, read back), $runs interleaved runs per size"
echo "fixed waits per port: 650 ms (probe 50, write 200, read 100 + 300); q1 / median / q3"
printf '%8s %26s %12s %8s %28s %12s\n' gateways "wall ms" "beyond waits" "x one" \
    "overhead/port ms" "max ms"
for size in "${sizes[@]}"; do
    read -r w1 w2 w3 <<<"${wall[$size]}"
    read -r o1 o2 o3 <<<"${overhead[$size]}"
    one=$(cut -d' ' -f2 <<<"${wall[1]}")
    awk -v n="$size" -v a="$w1" -v b="$w2" -v c="$w3" -v one="$one" -v p="$o1" -v q="$o2" \
        -v r="$o3" -v m="${worst[$size]}" \
        'BEGIN { printf "%8d %8.1f %8.1f %8.1f %9.1f ms %8.3f %9.3f %9.3f %9.3f %9.3f\n",
                 n, a, b, c, b - 650, b / one, p, q, r, m }'
done
largest=${sizes[-1]}
awk -v a="$(cut -d' ' -f2 <<<"${wall[$largest]}")" -v b="$(cut -d' ' -f2 <<<"${wall[1]}")" \
    -v o="$(cut -d' ' -f2 <<<"${overhead[$largest]}")" -v n="$largest" 'BEGIN {
    printf "targets: %d within 1.3 x one: %s (%.3f); overhead per port <= 1 ms median: %s\n",
        n, (a <= 1.3 * b) ? "met" : "MISSED", a / b, (o <= 1.0) ? "met" : "MISSED" }'
