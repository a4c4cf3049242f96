#!/usr/bin/env bash
# What a station costs while it waits for a unit: a virtual fixture port on which nothing
# answers, the station looking at it, and the station's CPU time over a while as a share of one
# core. With EXTRA=N, N extra processes of 50 open files each (bench/busy_processes) make the
# machine's process table as busy as a loaded desktop's, which a search for a port's other
# holders has to look through.
#
# Usage: bench/station_wait_bench.sh [seconds]   (default 10; OSKAREN_BUILD picks the build
# folder, default build/release, which must hold oskarenctl, oskaren-virtual-gateway and
# busy_processes; EXTRA=2000 for the busy machine)
set -euo pipefail
seconds=${1:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OSKAREN_BUILD:-$root/build/release}
ctl=$build/tools/oskarenctl/oskarenctl
gateway=$build/tools/virtual_gateway/oskaren-virtual-gateway
extra=${EXTRA:-0}

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

if ((extra > 0)); then
    mkfifo "$work/hold"
    "$build/bench/busy_processes" "$extra" 50 <"$work/hold" >"$work/busy.out" &
    pids+=($!)
    exec 3>"$work/hold"
    until grep -q ready "$work/busy.out" 2>/dev/null; do sleep 0.2; done
fi

"$gateway" --runtime-dir "$work/run" --port 72 --silent >/dev/null 2>&1 &
pids+=($!)
until [ -e "$work/run/COM72" ]; do sleep 0.05; done
"$ctl" defaults -o "$work/settings.json"
"$ctl" --runtime-dir "$work/run" station -i "$work/settings.json" COM72 >/dev/null 2>&1 &
station=$!
pids+=("$station")
sleep 2  # past the start and the first search for holders

ticks() { awk '{ print $14 + $15 }' "/proc/$station/stat"; }
hertz=$(getconf CLK_TCK)
before=$(ticks)
sleep "$seconds"
after=$(ticks)
echo "extra processes: $extra; station CPU while waiting: " \
    "$(awk -v t=$((after - before)) -v hz="$hertz" -v s="$seconds" \
        'BEGIN { printf "%.2f %% of one core (%d ticks in %d s)", 100 * t / hz / s, t, s }')"
