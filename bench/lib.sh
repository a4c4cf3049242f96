# shellcheck shell=bash
# Shell helpers that the benchmarks source.

# start_gateways GATEWAY CTL WORK PER_FOLDER: starts PER_FOLDER virtual gateways in each of the
# runtime folders WORK/a and WORK/b (a folder publishes at most COM1 to COM99, so the gateways
# live in two and are named by their devices) and waits until all have published their ports.
# Leaves their pids in gateway_pids, for the caller's trap to stop, and their devices, folder
# a's first, in gateway_devices; fails when not every one started.
start_gateways() {
    local gateway=$1 ctl=$2 work=$3 per_folder=$4
    local folder i count device
    for folder in a b; do
        for i in $(seq 1 "$per_folder"); do
            "$gateway" --runtime-dir "$work/$folder" --port "$i" >/dev/null 2>&1 &
            gateway_pids+=($!)
        done
    done
    for _ in $(seq 400); do
        count=$(find "$work/a" "$work/b" -maxdepth 1 -name 'COM*' 2>/dev/null | wc -l)
        [ "$count" -eq $((2 * per_folder)) ] && break
        sleep 0.05
    done
    gateway_devices=()
    for folder in a b; do
        while IFS=$'\t' read -r _ device _; do
            gateway_devices+=("$device")
        done < <("$ctl" --runtime-dir "$work/$folder" ports)
    done
    if [ "${#gateway_devices[@]}" -ne $((2 * per_folder)) ]; then
        echo "only ${#gateway_devices[@]} of $((2 * per_folder)) virtual gateways started" >&2
        return 1
    fi
}
