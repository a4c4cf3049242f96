#!/usr/bin/env bash
# Prints, in one run: time from start to the first mapped window and peak memory of oskaren
# under Xvfb beside cutecom and gtkterm started the same way (with ratios, so machine speed
# cancels), then the overhead of each gateway exchange beyond its fixed waits.
# Usage: bench/startup.sh [runs]   (needs: xvfb xdotool cutecom gtkterm, installed if missing)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}

missing=()
for package in xvfb xdotool cutecom gtkterm time python3; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" >/dev/null

work=$(mktemp -d)
display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# A pseudo-terminal for gtkterm, which opens a port at start; never the machine's own ttyS0.
python3 -c 'import os, pty, time; m, s = pty.openpty(); print(os.ttyname(s), flush=True); time.sleep(86400)' \
    >"$work/pty" &
pty_pid=$!
trap 'kill $xvfb_pid $pty_pid 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do
    xdotool getdisplaygeometry >/dev/null 2>&1 && [ -s "$work/pty" ] && break
    sleep 0.1
done
pty_path=$(head -n 1 "$work/pty")

now_ms() { date +%s%3N; }

# One run: start the command under /usr/bin/time, wait for a visible window of its process,
# stop it and print "<ms to window> <peak RSS in KiB>".
measure_once() {
    local home
    home=$(mktemp -d "$work/home.XXXX")
    local start
    start=$(now_ms)
    HOME=$home XDG_CONFIG_HOME=$home/.config /usr/bin/time -f %M -o "$home/rss" "$@" \
        >/dev/null 2>&1 &
    local time_pid=$!
    local app_pid="" shown=""
    for _ in $(seq 20000); do
        [ -n "$app_pid" ] || app_pid=$(pgrep -P "$time_pid" | head -n 1 || true)
        if [ -n "$app_pid" ] && xdotool search --onlyvisible --pid "$app_pid" >/dev/null 2>&1; then
            shown=$(now_ms)
            break
        fi
        sleep 0.002
    done
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    wait "$time_pid" 2>/dev/null || true
    if [ -z "$shown" ]; then
        echo "no window from: $*" >&2
        return 1
    fi
    echo "$((shown - start)) $(tail -n 1 "$home/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A ms kib
measure() {
    local name=$1
    shift
    : >"$work/$name"
    for _ in $(seq "$runs"); do
        measure_once "$@" >>"$work/$name"
    done
    ms[$name]=$(cut -d' ' -f1 "$work/$name" | median)
    kib[$name]=$(cut -d' ' -f2 "$work/$name" | median)
}

measure oskaren build/release/app/oskaren
measure cutecom cutecom
measure gtkterm gtkterm --port "$pty_path" --speed 9600

echo "Start-up under Xvfb, median of $runs runs (time to the first visible window, peak RSS)"
printf '%-10s %12s %12s %14s %14s\n' program "window ms" "peak MiB" "ms / cutecom" "mem / cutecom"
for name in oskaren cutecom gtkterm; do
    awk -v n="$name" -v t="${ms[$name]}" -v m="${kib[$name]}" -v tc="${ms[cutecom]}" -v mc="${kib[cutecom]}" \
        'BEGIN { printf "%-10s %12.0f %12.1f %14.2f %14.2f\n", n, t, m / 1024, t / tc, m / mc }'
done

echo
build/release/bench/exchange_bench 50
