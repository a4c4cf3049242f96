#!/usr/bin/env bash
# Sets up, checks the formatting, builds and runs every test: once in a debug build, once under
# ASan and UBSan, and a short run of each fuzz target. Each stage's wall time is printed at the
# end, also when a stage fails.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_name=
stage_started=0
stage_times=()
now_ms() { date +%s%3N; }
end_stage() {
    if [ -n "$stage_name" ]; then
        local ms=$(($(now_ms) - stage_started))
        stage_times+=("$(printf '%-16s %5d.%d s' "$stage_name" $((ms / 1000)) $((ms % 1000 / 100)))")
    fi
    stage_name=
}
stage() {
    end_stage
    stage_name=$1
    stage_started=$(now_ms)
    echo "== $1"
}
report_times() {
    end_stage
    echo "== time per stage"
    printf '%s\n' "${stage_times[@]}"
}
trap report_times EXIT

stage setup
scripts/setup.sh

stage format
scripts/check-format.sh

jobs=$(nproc)
for preset in debug sanitize; do
    stage "$preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    stage "$preset tests"
    ctest --preset "$preset" -j "$jobs"
done

if command -v clang++ >/dev/null; then
    stage "fuzz build"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz -j "$jobs"
    stage "fuzz smoke run"
    scripts/fuzz.sh 15
fi

stage package
scripts/package-test.sh
