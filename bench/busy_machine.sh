#!/usr/bin/env bash
# Prints, in one run, what other processes cost an open of a port: with N extra processes
# holding M files each (N = 0, 500, 2000, 5000; M = 50; N = 0 is the quiet floor each figure is
# read against) it measures the window's Connect beyond its probe wait (window_session,
# offscreen); one `oskarenctl probe`: its wall time and CPU time (all its threads) and its time
# beyond its waits, on any core and on two (taskset -c 0,1); `oskarenctl ports` with 64
# published ports, wall and CPU; `oskarenctl write` to 128 ports and to 1, and their ratio; and
# `write` to 64 and to 128 ports under a hard limit of 256 descriptors against one port. The
# process counts take turns within each round, in an order that turns round by round, so that
# every figure of a round is measured against every count alike; quartiles over the rounds.
# Usage: bench/busy_machine.sh [rounds]   (default 5; run it as root, as the production line's
# tool often is: root's search for holders may look through every process)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
rounds=${1:-5}
counts=(0 500 2000 5000)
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

# "<wall ms> <cpu ms>" of a command, bounded: its CPU is that of all its threads, user and
# system. Its output goes to $work/out.
timed() {
    python3 - "$work/out" "$work/err" "$@" <<'PY' || { cat "$work/err" >&2; return 1; }
import os, signal, subprocess, sys, time
out, err, command = sys.argv[1], sys.argv[2], sys.argv[3:]
start = time.monotonic()
with open(out, "w") as o, open(err, "w") as e:
    child = subprocess.Popen(command, stdout=o, stderr=e)
    # wait4 gives this child's own usage, and waits without the polling of a wait with a
    # timeout (which would round every time up to its next poll); the alarm bounds it.
    signal.signal(signal.SIGALRM, lambda *_: child.kill())
    signal.alarm(120)
    _, status, used = os.wait4(child.pid, 0)
    signal.alarm(0)
wall = (time.monotonic() - start) * 1000
print("%.3f %.3f" % (wall, (used.ru_utime + used.ru_stime) * 1000))
sys.exit(os.waitstatus_to_exitcode(status))
PY
}
# A port's time from open to close beyond the waits it slept, as the tool reports it.
beyond_waits() {
    python3 -c 'import json, sys
port = json.load(open(sys.argv[1]))["ports"][0]
print("%.3f" % (port["elapsedMs"] - port["waitsMs"]))' "$work/out"
}

figures=(connect probe_wall probe_cpu probe probe2 ports ports_cpu write128 write1 ratio
    limited64 limited128)
for count in "${counts[@]}"; do
    for figure in "${figures[@]}"; do
        : >"$work/$figure.$count"
    done
done
for round in $(seq "$rounds"); do
    for k in $(seq 0 $((${#counts[@]} - 1))); do
        count=${counts[$(((k + round) % ${#counts[@]}))]}
        # The extra processes hold their files until their standard input closes.
        exec {hold}> >(exec timeout 900 "$busy" "$count" "$files" >"$work/ready")
        busy_pid=$!
        # 5,000 forks on a loaded machine may take a while.
        for _ in $(seq 2400); do
            grep -q ready "$work/ready" 2>/dev/null && break
            sleep 0.05
        done
        grep -q "ready $count" "$work/ready" || { echo "busy_machine: $count did not start" >&2; exit 1; }

        timeout 120 env QT_QPA_PLATFORM=offscreen "$session" 5 connect >"$work/session"
        awk '$1 == "connect" { print $4 }' "$work/session" >>"$work/connect.$count"
        read -r wall cpu < <(timed "$ctl" --json probe "${devices[0]}")
        echo "$wall" >>"$work/probe_wall.$count"
        echo "$cpu" >>"$work/probe_cpu.$count"
        beyond_waits >>"$work/probe.$count"
        timed taskset -c 0,1 "$ctl" --json probe "${devices[1]}" >/dev/null
        beyond_waits >>"$work/probe2.$count"
        read -r wall cpu < <(timed "$ctl" --runtime-dir "$work/a" ports)
        echo "$wall" >>"$work/ports.$count"
        echo "$cpu" >>"$work/ports_cpu.$count"
        many=$(timed "$ctl" --json write -i "$work/settings.json" "${devices[@]}" | cut -d' ' -f1)
        one=$(timed "$ctl" --json write -i "$work/settings.json" "${devices[0]}" | cut -d' ' -f1)
        echo "$many" >>"$work/write128.$count"
        echo "$one" >>"$work/write1.$count"
        awk -v a="$many" -v b="$one" 'BEGIN { printf "%.4f\n", a / b }' >>"$work/ratio.$count"
        for size in 64 128; do
            limited=$(timed prlimit --nofile=256:256 "$ctl" --json write -i "$work/settings.json" \
                "${devices[@]:0:size}" | cut -d' ' -f1)
            python3 -c 'import json, sys
ports = json.load(open(sys.argv[1]))["ports"]
refused = [p["port"] for p in ports if p["result"] != "ok"]
if refused:
    sys.exit("under 256 descriptors, refused: %s" % refused)' "$work/out"
            awk -v a="$limited" -v b="$one" 'BEGIN { printf "%.4f\n", a / b }' \
                >>"$work/limited$size.$count"
        done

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
printf '%-44s %10s %32s\n' figure processes "q1 median q3"
for figure in "${figures[@]}"; do
    case $figure in
        connect) label="Connect beyond probe wait, ms" ;;
        probe_wall) label="probe, wall ms" ;;
        probe_cpu) label="probe, CPU ms (target <= 60)" ;;
        probe) label="probe beyond its waits, ms" ;;
        probe2) label="probe beyond its waits on 2 cores, ms (<= 1)" ;;
        ports) label="ports, $listed published, wall ms (<= 100)" ;;
        ports_cpu) label="ports, $listed published, CPU ms (<= 100)" ;;
        write128) label="write $written ports, wall ms" ;;
        write1) label="write 1 port, wall ms" ;;
        ratio) label="write $written / write 1 (<= 1.03 quiet)" ;;
        limited64) label="write 64 / 1, 256 descriptors (<= 1.05)" ;;
        limited128) label="write 128 / 1, 256 descriptors (<= 1.05)" ;;
    esac
    for count in "${counts[@]}"; do
        printf '%-44s %10d ' "$label" "$count"
        quartiles <"$work/$figure.$count"
        echo
    done
done
