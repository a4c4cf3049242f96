#!/usr/bin/env bash
# The records at plant scale, on a PostgreSQL server of its own (initdb and pg_ctl in a
# temporary folder, only a Unix socket, as nobody when run as root): for 10k, 100k and 1M
# generated station lines, the push rate into an empty table, the report's time from the files
# and from the database, each with its peak resident memory (MB), and the table's size.
# Targets: push >= 5,000 lines/s; each report over 1M lines <= 5 s.
# Usage: bench/records_bench.sh [SIZES...]   (default 10000 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000)

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target oskarenctl >/dev/null
ctl=$PWD/build/release/tools/oskarenctl/oskarenctl
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)

work=$(mktemp -d /tmp/oskaren-records-bench-XXXXXX)
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    chown nobody:nogroup "$work"
    as_server=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
stop() {
    "${as_server[@]}" "$bin/pg_ctl" -D "$work/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap stop EXIT
echo bench >"$work/password"
"${as_server[@]}" "$bin/initdb" -D "$work/data" -U oskaren --auth=scram-sha-256 \
    --pwfile="$work/password" -E UTF8 --locale=C >/dev/null
# The server's defaults, fsync included: a push is timed as a plant's server would store it.
"${as_server[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w \
    -o "-k $work -c listen_addresses=''" start >/dev/null
export PGPASSWORD=bench PGPASSFILE=/nonexistent
url="postgresql:///postgres?host=$work&user=oskaren"
psql() { "$bin/psql" -X -q -t -A -d "$url" -c "$1"; }

seconds() { python3 -c "import sys; print(f'{float(sys.argv[1]):.2f}')" "$1"; }
# "SECONDS PEAK_MB": the command's wall time and its peak resident memory.
timed() {
    local measured
    measured=$(mktemp "$work/time-XXXXXX")
    /usr/bin/time -f '%e %M' -o "$measured" "$@" >/dev/null
    read -r elapsed kilobytes <"$measured"
    rm -f "$measured"
    echo "$elapsed $((kilobytes / 1024))"
}

printf '%10s %8s %8s %8s %8s %8s %8s %8s %9s\n' lines "push s" "MB" "lines/s" \
    "files s" "MB" "db s" "MB" "table MB"
for size in "${sizes[@]}"; do
    file=$work/records-$size.jsonl
    python3 bench/make_records.py "$size" "$file"
    psql "DROP TABLE IF EXISTS oskaren_record_lines, oskaren_records_schema"
    "$ctl" records init --to "$url" >/dev/null
    read -r push push_mb < <(timed "$ctl" records push "$file" --to "$url")
    psql "VACUUM ANALYZE oskaren_record_lines"
    read -r from_files files_mb < <(timed "$ctl" records report "$file" --by station)
    read -r from_db db_mb < <(timed "$ctl" records report --from "$url" --by station)
    bytes=$(psql "SELECT pg_total_relation_size('oskaren_record_lines')")
    printf '%10s %8s %8s %8s %8s %8s %8s %8s %9s\n' "$size" "$(seconds "$push")" "$push_mb" \
        "$(python3 -c "import sys; print(round(int(sys.argv[1]) / float(sys.argv[2])))" "$size" "$push")" \
        "$(seconds "$from_files")" "$files_mb" "$(seconds "$from_db")" "$db_mb" "$((bytes / 1048576))"
    if ! cmp -s <("$ctl" records report "$file" --by day) \
        <("$ctl" records report --from "$url" --by day); then
        echo "the reports from the file and from the database differ at $size lines" >&2
        exit 1
    fi
    rm -f "$file"
done
