#!/usr/bin/env bash
# Renders the main window, connected to a virtual gateway and showing what it read and its
# self-test, into docs/window.png (Chinese) and docs/window-en.png (English): the real window on
# Xvfb under openbox, frame and title included. Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
cmake --preset release >/dev/null
cmake --build --preset release --target window_screenshot

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
display=":$(head -n 1 "$work/display")"

# A private home: openbox's own default theme and title layout, no user's settings.
HOME="$work" XDG_CONFIG_HOME="$work" DISPLAY="$display" openbox --sm-disable \
    >/dev/null 2>"$work/openbox.log" &
pids+=($!)
for _ in $(seq 100); do
    DISPLAY="$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

mkdir -p docs
for picture in "docs/window.png" "docs/window-en.png en_US"; do
    read -r file locale <<<"$picture"
    env -u WAYLAND_DISPLAY -u QT_SCALE_FACTOR DISPLAY="$display" QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$work" "$build/tools/screenshot/window_screenshot" "$file" $locale
    echo "wrote $file"
done
