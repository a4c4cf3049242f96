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
log=$(mktemp)
# The gateway's lines still reach the terminal; the copy tells when it has published COM1.
"$gateway" --port 1 > >(tee "$log") 2>&1 &
gateway_pid=$!
trap 'kill "$gateway_pid" 2>/dev/null || true; wait "$gateway_pid" 2>/dev/null || true
      rm -f "$log"' EXIT

# The window lists the ports once, as it opens: it starts only when COM1 is there to find.
publish_wait_s=10
for _ in $(seq $((publish_wait_s * 20))); do
    grep -q '^Serving COM1 at ' "$log" && break
    if ! kill -0 "$gateway_pid" 2>/dev/null; then
        sleep 0.1 # lets its last words through
        echo "The virtual gateway ended before it published COM1." >&2
        exit 1
    fi
    sleep 0.05
done
if ! grep -q '^Serving COM1 at ' "$log"; then
    echo "The virtual gateway did not publish COM1 within $publish_wait_s s." >&2
    exit 1
fi

app=$bin/app/oskaren
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: running Oskaren inside Xvfb (xvfb-run). Connect a display, or use"
    echo "ssh -X, to see the window; QT_QPA_PLATFORM=offscreen runs it with no window at all."
    xvfb-run -a -s "-screen 0 1280x1024x24" "$app"
else
    "$app"
fi
