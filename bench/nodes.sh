#!/usr/bin/env bash
# Figures of N kaz-server nodes on this machine: starts the nodes (each on one core of its
# own, one thread each, a status port each), optionally a redis-server they share, runs a
# tool over all of them, and prints its lines, then each node's and Redis's CPU over the
# run (from /proc/PID/stat) and each node's status page.
#
#   bench/nodes.sh BUILD NODES [redis] load CLIENTS SECONDS [more kaz-load flags]
#       clients held: kaz-load, rooms of 4, one call per second per client
#   bench/nodes.sh BUILD NODES [redis] match WAITING PROBES
#       kaz-bench-match: the time to match while WAITING rooms wait
#
# e.g. bench/nodes.sh build 3 redis load 59700 20. Nodes listen on 127.0.0.1:17360, 17362,
# ... (status ports one above); the cores are the last ones of the machine, one per node.
set -euo pipefail
build=${1:?build folder}
nodes=${2:?nodes}
shift 2
redis=""
if [[ ${1:-} == redis ]]; then
    redis=yes
    shift
fi
tool=${1:?load or match}
shift
bin="$build/bin"
work=$(mktemp -d /tmp/kaz-nodes-XXXXXX)
pids=()
redis_pid=""
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [[ -n $redis_pid ]] && kill "$redis_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# CPU seconds (user + system) of a process so far.
cpu() {
    awk -v tck="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) / tck }' "/proc/$1/stat"
}

node_flags=()
if [[ -n $redis ]]; then
    redis_port=17399
    redis-server --port "$redis_port" --bind 127.0.0.1 --save "" --appendonly no \
        --dir "$work" --daemonize no >"$work/redis.log" 2>&1 &
    redis_pid=$!
    for _ in $(seq 50); do
        redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break
        sleep 0.1
    done
    node_flags+=(--redis "redis://127.0.0.1:$redis_port")
fi

cores=$(nproc)
servers=()
admins=()
for ((n = 0; n < nodes; n++)); do
    port=$((17360 + 2 * n))
    taskset -c $((cores - 1 - n)) "$bin/kaz-server" --listen "127.0.0.1:$port" \
        --admin "127.0.0.1:$((port + 1))" --creates-per-minute-per-address 1000000 \
        ${node_flags[@]+"${node_flags[@]}"} 2>"$work/node$n.log" &
    pids+=($!)
    servers+=(--server "ws://127.0.0.1:$port/")
    admins+=(--admin "127.0.0.1:$((port + 1))")
done
sleep 1
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A before
for pid in "${pids[@]}" $redis_pid; do before[$pid]=$(cpu "$pid"); done
start=$(date +%s.%N)
status=0
case $tool in
load)
    clients=${1:?clients}
    seconds=${2:?seconds}
    shift 2
    "$bin/kaz-load" "${servers[@]}" "${admins[@]}" --clients "$clients" --room-size 4 \
        --rate 1 --seconds "$seconds" "$@" || status=$?
    ;;
match)
    "$bin/kaz-bench-match" "${servers[@]}" --waiting "${1:?waiting rooms}" \
        --probes "${2:?probes}" ${redis_pid:+--redis-pid "$redis_pid"} || status=$?
    ;;
*)
    echo "nodes.sh: load or match, not $tool" >&2
    status=2
    ;;
esac
wall=$(echo "$(date +%s.%N) - $start" | bc)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((n = 0; n < nodes; n++)); do
    pid=${pids[$n]}
    used=$(echo "$(cpu "$pid") - ${before[$pid]}" | bc)
    printf 'node %d: cpu %.1f s over %.1f s (%.0f%% of one core); status: %s\n' "$n" "$used" \
        "$wall" "$(echo "100 * $used / $wall" | bc -l)" \
        "$(curl -s "http://127.0.0.1:$((17361 + 2 * n))/" | tr '\n' ' ')"
done
for ((n = 0; n < nodes; n++)); do
    # What the node logged besides its start and stop (lost Redis, failed accepts).
    grep -v -e 'listening on' -e 'status on' -e 'open-file limit' -e 'stopping:' -e 'stopped' \
        -e 'shares its rooms' "$work/node$n.log" | sed "s/^/node $n log: /" | head -5 || true
done
if [[ -n $redis_pid ]]; then
    used=$(echo "$(cpu "$redis_pid") - ${before[$redis_pid]}" | bc)
    printf 'redis-server: cpu %.2f s over %.1f s (%.1f%% of one core)\n' "$used" "$wall" \
        "$(echo "100 * $used / $wall" | bc -l)"
fi
exit $status
