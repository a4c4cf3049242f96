#!/usr/bin/env bash
# Sets up, builds and opens Oskaren, with the virtual gateway running as COM1 so that "连接"
# works on a machine without a gateway. Without a display it runs inside Xvfb and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

bin=build/release
gateway=$bin/tools/virtual_gateway/oskaren-virtual-gateway
"$gateway" --port 1 &
gateway_pid=$!
trap 'kill "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true' EXIT
sleep 0.3

app=$bin/app/oskaren
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running Oskaren inside Xvfb (xvfb-run). Connect a display, or use"
    echo "ssh -X, to see the window; QT_QPA_PLATFORM=offscreen runs it with no window at all."
    xvfb-run -a -s "-screen 0 1280x1024x24" "$app"
else
    "$app"
fi
