#!/usr/bin/env bash
# Fails, listing the files, when a C++ source of the repository is not formatted as
# .clang-format says. The style file is written for clang-format 14, Debian's in bookworm.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=$(command -v clang-format-14 || true)
if [ -z "$formatter" ]; then
    echo "clang-format-14 is missing (scripts/setup.sh installs it)" >&2
    exit 1
fi
mapfile -t sources < <(git ls-files -- '*.cpp' '*.h')
unformatted=()
for file in "${sources[@]}"; do
    if ! "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "Not formatted (run: clang-format-14 -i FILE):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
echo "format: ${#sources[@]} files as .clang-format says"
