#!/usr/bin/env bash
# Prints what the oskaren window costs while it sits connected and untouched. From settle
# seconds after it connected, the system calls of all its threads are traced with strace for
# the interval; then, untraced for an interval of the same length (attaching wakes every
# thread), its CPU time (utime+stime, and the scheduler's run time in ms) and its context
# switches summed over its threads (every wake-up of a blocked thread is one) are counted from
# /proc. Each thread that woke and each call it made are listed under the table. One row per
# desktop: the accessibility bus with Qt's bridge forced on, as the end-to-end tests run it;
# the bus with the bridge off, as where no screen reader runs; no session bus at all. The real
# window runs under Xvfb and openbox and connects to a virtual gateway published as COM1 when
# Space presses 连接, which has the focus when the window opens. About 30 s after the first
# paint Qt wakes once to end the threads its raster painting started and to flush its pixmap
# cache; a settle time past that (35) shows the steady state alone.
# Usage: bench/window_idle.sh [seconds] [settle seconds]   (default 30 and 5; needs strace,
# installed if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
settle=${2:-5}

if ! dpkg-query -W -f='${Status}' strace 2>/dev/null | grep -q 'install ok installed'; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 \
        install -y -qq strace
fi
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target oskaren oskaren-virtual-gateway >/dev/null
window=build/release/app/oskaren
gateway=build/release/tools/virtual_gateway/oskaren-virtual-gateway

work=$(mktemp -d)
# The screen's processes, and a row's (its buses, gateway and window), each stopped by its own
# pid, the last started first.
desktop_pids=()
row_pids=()
stop() {
    local i pids=("$@")
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
}
trap 'stop "${desktop_pids[@]}" "${row_pids[@]}"; rm -rf "$work"' EXIT

wait_for() {
    local what=$1
    shift
    for _ in $(seq 200); do
        "$@" && return 0
        sleep 0.1
    done
    echo "bench/window_idle.sh: $what did not happen within 20 s" >&2
    return 1
}

# The programs get only what a session gives them, none of this shell's buses or platforms.
unset DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON XAUTHORITY
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
desktop_pids+=($!)
wait_for "Xvfb's start" test -s "$work/display"
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
mkdir "$work/wm-home"
HOME=$work/wm-home XDG_CONFIG_HOME=$work/wm-home openbox --sm-disable >/dev/null 2>&1 &
desktop_pids+=($!)
wait_for "openbox managing the screen" \
    sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
# Away from where the window opens: a pointer resting on a control starts no timer, but one
# that the window sees arrive might.
xdotool mousemove 1279 1023

# "<tid> <name> <voluntary> <involuntary> <run ns>" per thread, then "ticks <utime+stime>".
snapshot() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        awk -v tid="${task##*/}" -v name="$(tr ' ' _ <"$task/comm")" \
            -v run="$(cut -d' ' -f1 "$task/schedstat")" '
            /^voluntary_ctxt_switches/ { voluntary = $2 }
            /^nonvoluntary_ctxt_switches/ { involuntary = $2 }
            END { print tid, name, voluntary, involuntary, run }' "$task/status"
    done
    sed 's/.*) //' /proc/"$pid"/stat | awk '{ print "ticks", $12 + $13 }'
}

# measure ROW BUS A11Y: one desktop's row; BUS is the session bus address or empty for none,
# A11Y whether the accessibility bus runs, FORCED whether Qt's bridge is forced on.
measure() {
    local row=$1 bus=$2 a11y=$3 forced=$4
    local home=$work/home-$row pid xid
    mkdir "$home"
    if [ -n "$bus" ]; then
        (unset DISPLAY && exec dbus-daemon --session --nofork --nopidfile --address="$bus") \
            >/dev/null 2>&1 &
        row_pids+=($!)
        wait_for "the session bus" test -S "${bus#unix:path=}"
        if $a11y; then
            # No DISPLAY: the launcher then leaves the screen's AT_SPI_BUS property alone.
            (unset DISPLAY && DBUS_SESSION_BUS_ADDRESS=$bus HOME=$home \
                exec /usr/libexec/at-spi-bus-launcher --launch-immediately) >/dev/null 2>&1 &
            row_pids+=($!)
            wait_for "the accessibility bus" busctl --address="$bus" call org.a11y.Bus \
                /org/a11y/bus org.a11y.Bus GetAddress >/dev/null 2>&1
        fi
    fi
    "$gateway" >"$work/gateway-$row.log" 2>&1 &
    row_pids+=($!)
    wait_for "the gateway serving COM1" grep -q '^Serving COM1 at' "$work/gateway-$row.log"

    local env=(HOME="$home" XDG_CONFIG_HOME="$home/.config"
        DBUS_SESSION_BUS_ADDRESS="${bus:-unix:path=$work/no-bus}")
    $forced && env+=(QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1)
    env "${env[@]}" "$window" >"$work/window-$row.log" 2>&1 &
    pid=$!
    row_pids+=("$pid")
    wait_for "the window on screen" sh -c "xdotool search --all --onlyvisible --pid $pid \
        --name '^Oskaren V1.0\$' >$work/xid 2>/dev/null"
    xid=$(head -n 1 "$work/xid")
    xdotool windowactivate --sync "$xid"
    # 连接 has the focus once the window is up; a key that came too early is pressed again.
    local try
    for try in $(seq 0 59); do
        [ $((try % 20)) -eq 0 ] && xdotool key --clearmodifiers space
        grep -q '^probe' "$work/gateway-$row.log" && break
        sleep 0.1
    done
    grep -q '^probe.* -> ' "$work/gateway-$row.log" || {
        echo "bench/window_idle.sh: no probe answered in row $row" >&2
        exit 1
    }
    if xdotool search --all --onlyvisible --pid "$pid" --name '^oskaren$' >/dev/null 2>&1; then
        echo "bench/window_idle.sh: the window shows a message box in row $row" >&2
        exit 1
    fi
    sleep "$settle"
    local exchanges_before
    exchanges_before=$(grep -c -E '^(probe|self-test|read|write|ignored)' "$work/gateway-$row.log")

    snapshot "$pid" >"$work/$row.traced"
    timeout -s INT "$seconds" strace -f -tt -o "$work/$row.trace" -p "$pid" 2>/dev/null || true
    snapshot "$pid" >"$work/$row.before"
    sleep "$seconds"
    snapshot "$pid" >"$work/$row.after"
    local exchanges_after
    exchanges_after=$(grep -c -E '^(probe|self-test|read|write|ignored)' "$work/gateway-$row.log")
    echo $((exchanges_after - exchanges_before)) >"$work/$row.exchanges"
    stop "${row_pids[@]}"
    row_pids=()
}

measure bridge-on "unix:path=$work/bus-on" true true
measure bridge-off "unix:path=$work/bus-off" true false
measure no-bus "" false false

echo "The connected window left alone from $settle s after it connected:" \
    "traced for $seconds s, then counted for $seconds s"
python3 - "$work" <<'EOF'
import collections
import os
import re
import sys

work = sys.argv[1]
rows = (("bridge-on", "a11y bus, bridge on"), ("bridge-off", "a11y bus, bridge off"),
        ("no-bus", "no session bus"))
# A call as it starts in the trace: "<tid> <time> <name>(...", the tid padded to a width. A
# thread blocked when strace attached shows its wait restarted (restart_syscall), which is
# strace's doing, not the window's.
CALL = re.compile(r"^(\d+) +\S+ (\w+)\(")
EXITED = re.compile(r"^(\d+) +\S+ \+\+\+ exited")


def snapshot(path):
    threads, ticks = {}, 0
    for line in open(path):
        fields = line.split()
        if fields[0] == "ticks":
            ticks = int(fields[1])
        else:
            threads[fields[0]] = (fields[1], int(fields[2]), int(fields[3]), int(fields[4]))
    return threads, ticks


print("%-21s | %-14s | %s" % ("", "traced", "counted"))
print("%-21s | %8s %5s | %7s %8s %7s %6s %6s %5s %7s" % (
    "desktop", "syscalls", "ended", "threads", "CPU tick", "CPU ms", "vol sw", "inv sw",
    "ended", "line io"))
details = []
for row, label in rows:
    before, ticks_before = snapshot(os.path.join(work, row + ".before"))
    after, ticks_after = snapshot(os.path.join(work, row + ".after"))
    traced, _ = snapshot(os.path.join(work, row + ".traced"))
    names = {tid: name.replace("_", " ") for tid, (name, *_) in traced.items()}
    calls = collections.Counter()
    traced_ended = []
    for line in open(os.path.join(work, row + ".trace")):
        match = CALL.match(line)
        if match and match.group(2) != "restart_syscall":
            calls[(match.group(1), match.group(2))] += 1
        match = EXITED.match(line)
        if match:
            traced_ended.append(match.group(1))
    for tid in sorted({tid for tid, _ in calls}):
        details.append("%s, traced: thread %s (%s)%s: %s" % (
            label, tid, names.get(tid, "?"), " ended" if tid in traced_ended else "",
            ", ".join("%s %d" % (call, count) for (of, call), count in sorted(calls.items())
                      if of == tid)))
    voluntary = involuntary = run_ns = 0
    for tid, (name, vol, invol, run) in after.items():
        _, vol0, invol0, run0 = before.get(tid, (name, 0, 0, 0))
        voluntary += vol - vol0
        involuntary += invol - invol0
        run_ns += run - run0
        if vol != vol0 or invol != invol0:
            details.append("%s, counted: thread %s (%s) switched %d times" % (
                label, tid, name.replace("_", " "), vol - vol0 + invol - invol0))
    # A thread that ended took its own counts with it; it woke at least to end.
    counted_ended = sorted(set(before) - set(after))
    if counted_ended:
        details.append("%s, counted: threads %s ended" % (label, " ".join(counted_ended)))
    exchanges = int(open(os.path.join(work, row + ".exchanges")).read())
    print("%-21s | %8d %5d | %7d %8d %7.3f %6d %6d %5d %7d" % (
        label, sum(calls.values()), len(traced_ended), len(after), ticks_after - ticks_before,
        run_ns / 1e6, voluntary, involuntary, len(counted_ended), exchanges))
print("(CPU tick: utime+stime in clock ticks; CPU ms: run time that the scheduler counted;\n"
      " sw: context switches summed over the threads; ended: threads that ended, each woken\n"
      " to end; line io: exchanges that the gateway logged in both intervals; target: 0 in\n"
      " every column but threads)")
for line in details:
    print(line)
EOF
