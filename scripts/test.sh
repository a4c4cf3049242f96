#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: once in a debug build, once under
# ASan and UBSan, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

echo "== format"
scripts/check-format.sh

jobs=$(nproc)
for preset in debug sanitize; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs"
done

if command -v clang++ >/dev/null; then
    echo "== fuzz smoke run"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    scripts/fuzz.sh 15
fi

echo "== package"
scripts/package-test.sh
