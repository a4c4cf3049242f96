#!/usr/bin/env bash
# Runs every fuzz target of the fuzz build for the given number of seconds each (default 120).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}
found=0
for target in $(find build/fuzz/tests -type f -name "fuzz_*" -perm -u+x | sort); do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    corpus_seed="tests/fuzz_corpus/${name#fuzz_}"
    work=$(mktemp -d)
    [ -d "$corpus_seed" ] && cp "$corpus_seed"/* "$work"/ 2>/dev/null || true
    options=(-max_total_time="$seconds" -print_final_stats=1)
    # The settings file is capped at 1 MiB before it is parsed: inputs past the cap exercise
    # the cap and the depth limit (libFuzzer stops at 4 KiB by default).
    case "$name" in
        fuzz_settings_*) options+=(-max_len=$((1024 * 1024 + 4096))) ;;
    esac
    dictionary="tests/fuzz_corpus/${name#fuzz_}.dict"
    [ -f "$dictionary" ] && options+=(-dict="$dictionary")
    echo "-- $name for ${seconds}s"
    log=$(mktemp)
    status=0
    "$target" "${options[@]}" "$work" >"$log" 2>&1 || status=$?
    grep -E '^stat::(number_of_executed_units|new_units_added)' "$log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$log"
        exit "$status"
    fi
    rm -f "$log"
    rm -rf "$work"
done
[ "$found" = 1 ] || echo "no fuzz targets built"
