#!/usr/bin/env bash
# Prints, in one run: the time to the first painted window and the peak memory of oskaren under
# Xvfb beside a bare Qt dialog with the same 64 widgets (bench/bare_dialog.cpp), cutecom and
# gtkterm, started in interleaved rounds (each round starts all four, in an order that turns
# round by round) with paired ratios per round, so that machine speed and drift cancel; then
# the window session's and each exchange's time beyond their fixed waits. With --callgrind it
# counts instead the instructions that oskaren and the bare dialog run up to their first painted
# window under callgrind, in interleaved rounds, and prints oskaren's beyond the bare dialog's
# (a count that the machine's load does not move, where wall time is too noisy).
# Usage: bench/startup.sh [--callgrind] [rounds] [sessions]   (needs: xvfb cutecom gtkterm
# libxcb1-dev valgrind, installed if missing; at least 21 rounds make a median worth reading,
# 5 do under callgrind)
set -euo pipefail
cd "$(dirname "$0")/.."
callgrind=false
if [ "${1:-}" = --callgrind ]; then
    callgrind=true
    shift
fi
rounds=${1:-21}
sessions=${2:-30}

missing=()
for package in xvfb cutecom gtkterm libxcb1-dev python3 valgrind; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}"
fi

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null
first_frame=build/release/bench/first_frame
if [ ! -x "$first_frame" ]; then
    echo "bench/startup.sh: $first_frame was not built (it needs libxcb's pkg-config file)" >&2
    exit 1
fi

work=$(mktemp -d)
display=:$((100 + RANDOM % 800))
# A black root and no window manager: first_frame sees a window as painted once it is not black.
Xvfb "$display" -br -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# A pseudo-terminal for gtkterm, which opens a port at start; never the machine's own ttyS0.
python3 -c 'import os, pty, time; m, s = pty.openpty(); print(os.ttyname(s), flush=True); time.sleep(86400)' \
    >"$work/pty" &
pty_pid=$!
trap 'kill $xvfb_pid $pty_pid 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
# Without a runtime folder of its own, every Qt program here (the bare dialog too) waits about
# 3 s before its first paint, which would swamp the comparison.
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do
    [ -S "/tmp/.X11-unix/X${display#:}" ] && [ -s "$work/pty" ] && break
    sleep 0.1
done
pty_path=$(head -n 1 "$work/pty")

if $callgrind; then
    # "<round> <name> <instructions>": callgrind writes a file per process, the program's own
    # and one for a child it forks (Qt's), which runs far fewer: the largest count is the
    # program's.
    : >"$work/counts"
    for round in $(seq "$rounds"); do
        order=(bare oskaren)
        [ $((round % 2)) -eq 0 ] && order=(oskaren bare)
        for name in "${order[@]}"; do
            program=build/release/bench/bare_dialog
            [ "$name" = oskaren ] && program=build/release/app/oskaren
            out=$(mktemp -d "$work/callgrind.XXXX")
            home=$(mktemp -d "$work/home.XXXX")
            if ! HOME=$home XDG_CONFIG_HOME=$home/.config "$first_frame" valgrind \
                --tool=callgrind --callgrind-out-file="$out/out.%p" "$program" >/dev/null 2>&1; then
                echo "no painted window from $name under callgrind in round $round" >&2
                continue
            fi
            count=$(awk '/^totals:/ { print $2 }' "$out"/out.* | sort -n | tail -n 1)
            echo "$round $name $count" >>"$work/counts"
            rm -rf "$out" "$home"
        done
    done
    echo "Instructions to the first painted window under callgrind, $rounds interleaved rounds"
    python3 - "$work/counts" <<'EOF'
import statistics
import sys

counts = {}
for line in open(sys.argv[1]):
    round_, name, instructions = line.split()
    counts.setdefault(name, {})[int(round_)] = int(instructions)
common = sorted(set(counts.get("bare", {})) & set(counts.get("oskaren", {})))
if not common:
    sys.exit("no round with both programs")
print("%-8s %14s %14s %14s" % ("program", "median", "min", "max"))
for name in ("bare", "oskaren"):
    values = [counts[name][r] for r in common]
    print("%-8s %14d %14d %14d" % (name, statistics.median(values), min(values), max(values)))
beyond = [100.0 * (counts["oskaren"][r] / counts["bare"][r] - 1) for r in common]
print("oskaren beyond bare: %+.2f %% median (%+.2f .. %+.2f), %d rounds; target <= +0.5 %%" % (
    statistics.median(beyond), min(beyond), max(beyond), len(common)))
EOF
    exit 0
fi

names=(bare oskaren cutecom gtkterm)
commands=(
    "build/release/bench/bare_dialog"
    "build/release/app/oskaren"
    "cutecom"
    "gtkterm --port $pty_path --speed 9600"
)

# One start: a fresh home (no settings left by the round before), then
# "<round> <name> <map ms> <paint ms> <peak KiB>".
run_once() {
    local round=$1 index=$2 home result
    home=$(mktemp -d "$work/home.XXXX")
    # shellcheck disable=SC2086 # the command's words are meant to split
    if result=$(HOME=$home XDG_CONFIG_HOME=$home/.config "$first_frame" ${commands[$index]} 2>/dev/null); then
        echo "$round ${names[$index]} $result" >>"$work/runs"
    else
        echo "no painted window from ${names[$index]} in round $round" >&2
    fi
    rm -rf "$home"
}

: >"$work/runs"
for round in $(seq "$rounds"); do
    for offset in 0 1 2 3; do
        run_once "$round" $(((round + offset) % 4))
    done
done

echo "Start-up under Xvfb, $rounds interleaved rounds (first painted window, peak RSS)"
python3 - "$work/runs" <<'EOF'
import statistics
import sys

runs = {}
for line in open(sys.argv[1]):
    round_, name, map_ms, paint_ms, kib = line.split()
    runs.setdefault(name, {})[int(round_)] = (float(map_ms), float(paint_ms), int(kib) / 1024.0)

def median(values):
    return statistics.median(values) if values else float("nan")

print("%-8s %9s %9s %9s %9s" % ("program", "paint ms", "map ms", "peak MiB", "rounds"))
for name in ("bare", "oskaren", "cutecom", "gtkterm"):
    got = runs.get(name, {}).values()
    print("%-8s %9.1f %9.1f %9.2f %9d" % (name, median([g[1] for g in got]),
                                          median([g[0] for g in got]),
                                          median([g[2] for g in got]), len(got)))

def paired(name, base):
    common = sorted(set(runs.get(name, {})) & set(runs.get(base, {})))
    ratios = [runs[name][r][1] / runs[base][r][1] for r in common]
    extra = [runs[name][r][2] - runs[base][r][2] for r in common]
    return common, ratios, extra

print()
print("paired per round      paint ratio (median, q1..q3, rounds > 1.2)   peak MiB beyond")
for name, base in (("oskaren", "bare"), ("oskaren", "cutecom"), ("oskaren", "gtkterm"),
                   ("bare", "cutecom")):
    common, ratios, extra = paired(name, base)
    if not common:
        continue
    quartiles = statistics.quantiles(ratios, n=4) if len(ratios) > 1 else [ratios[0]] * 3
    print("%-8s / %-8s    %6.3f   %5.3f..%5.3f   %2d of %-2d              %+7.2f" % (
        name, base, median(ratios), quartiles[0], quartiles[2],
        sum(1 for r in ratios if r > 1.2), len(ratios), median(extra)))
common, _, extra = paired("oskaren", "bare")
if common:
    print("target: peak RSS beyond the bare dialog <= +0.40 MiB: %+.2f MiB" % median(extra))
EOF

echo
QT_QPA_PLATFORM=xcb build/release/bench/window_session "$sessions"
echo
build/release/bench/exchange_bench 50
