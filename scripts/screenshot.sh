#!/usr/bin/env bash
# Renders the main window, connected to a virtual gateway and showing what it read, into
# docs/window.png on Qt's offscreen platform (no display needed). Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/screenshot
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target window_screenshot

mkdir -p docs
QT_QPA_PLATFORM=offscreen "$build/tools/screenshot/window_screenshot" docs/window.png
echo "wrote docs/window.png"
