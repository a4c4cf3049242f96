#!/usr/bin/env bash
# Prints, in one run, what other processes cost an open of a port: with N extra processes
# holding M files each (N = 0, 500, 2000; M = 50) it measures the window's Connect beyond its
# probe wait (window_session, offscreen), `oskarenctl probe` beyond its wait, `oskarenctl ports`
# with 64 published ports, and `oskarenctl write` to 128 ports and to 1 (and their ratio). The
# process counts take turns within each round, in an order that turns round by round, so that
# every figure of a round is measured against every count alike; quartiles over the rounds.
# Usage: bench/busy_machine.sh [rounds]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
rounds=${1:-5}
counts=(0 500 2000)
files=50
listed=64
written=128

cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target oskarenctl oskaren-virtual-gateway window_session \
    busy_processes >/dev/null
ctl=build/release/tools/oskarenctl/oskarenctl
gateway=build/release/tools/virtual_gateway/oskaren-virtual-gateway
session=build/release/bench/window_session
busy=build/release/bench/busy_processes

work=$(mktemp -d)
chmod 700 "$work"
gateway_pids=()
busy_pid=
stop() {
    if [ -n "$busy_pid" ]; then
        kill "$busy_pid" 2>/dev/null || true
    fi
    for pid in "${gateway_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap stop EXIT

# 128 gateways in two folders of 64: the first is what `ports` lists, and all are written by
# their devices.
start_gateways "$gateway" "$ctl" "$work" "$listed"
devices=("${gateway_devices[@]}")
"$ctl" defaults -o "$work/settings.json"
# The window publishes and looks up in the user's runtime folder: a private one.
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

now_ms() { date +%s%N | awk '{ printf "%.3f\n", $1 / 1e6 }'; }
# Milliseconds that a command takes, bounded.
timed() {
    local start end
    start=$(now_ms)
    timeout 120 "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; return 1; }
    end=$(now_ms)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}
# A port's time from open to close beyond the waits it slept, as the tool reports it.
beyond_waits() {
    python3 -c 'import json, sys
port = json.load(open(sys.argv[1]))["ports"][0]
print("%.3f" % (port["elapsedMs"] - port["waitsMs"]))' "$work/out"
}

for count in "${counts[@]}"; do
    for figure in connect probe ports write128 write1 ratio; do
        : >"$work/$figure.$count"
    done
done
for round in $(seq "$rounds"); do
    for k in $(seq 0 $((${#counts[@]} - 1))); do
        count=${counts[$(((k + round) % ${#counts[@]}))]}
        # The extra processes hold their files until their standard input closes.
        exec {hold}> >(exec timeout 900 "$busy" "$count" "$files" >"$work/ready")
        busy_pid=$!
        for _ in $(seq 600); do
            grep -q ready "$work/ready" 2>/dev/null && break
            sleep 0.05
        done
        grep -q "ready $count" "$work/ready" || { echo "busy_machine: $count did not start" >&2; exit 1; }

        timeout 120 env QT_QPA_PLATFORM=offscreen "$session" 5 connect >"$work/session"
        awk '$1 == "connect" { print $4 }' "$work/session" >>"$work/connect.$count"
        timed "$ctl" --json probe "${devices[0]}" >/dev/null
        beyond_waits >>"$work/probe.$count"
        timed "$ctl" --runtime-dir "$work/a" ports >>"$work/ports.$count"
        many=$(timed "$ctl" --json write -i "$work/settings.json" "${devices[@]}")
        one=$(timed "$ctl" --json write -i "$work/settings.json" "${devices[0]}")
        echo "$many" >>"$work/write128.$count"
        echo "$one" >>"$work/write1.$count"
        awk -v a="$many" -v b="$one" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/ratio.$count"

        exec {hold}>&-
        wait "$busy_pid" 2>/dev/null || true
        busy_pid=
    done
done

quartiles() {
    sort -n | awk '{ v[NR] = $1 }
        function at(f,   i) { i = 1 + f * (NR - 1); return v[int(i)] + (i - int(i)) * (v[int(i) + 1] - v[int(i)]) }
        END { printf "%10.3f %10.3f %10.3f", at(0.25), at(0.5), at(0.75) }'
}
echo "Extra processes of $files files each, $rounds interleaved rounds; q1 / median / q3"
printf '%-34s %10s %32s\n' figure processes "q1 median q3"
for figure in connect probe ports write128 write1 ratio; do
    case $figure in
        connect) label="Connect beyond probe wait, ms" ;;
        probe) label="probe beyond its wait, ms" ;;
        ports) label="ports, $listed published, ms" ;;
        write128) label="write $written ports, wall ms" ;;
        write1) label="write 1 port, wall ms" ;;
        ratio) label="write $written / write 1" ;;
    esac
    for count in "${counts[@]}"; do
        printf '%-34s %10d ' "$label" "$count"
        quartiles <"$work/$figure.$count"
        echo
    done
done
