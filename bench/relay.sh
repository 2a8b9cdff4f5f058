#!/usr/bin/env bash
# The relay's figures on this machine: one kaz-server pinned to one core (the machine's
# last), kaz-load with its default workers on the others, loopback.
#
#   bench/relay.sh BUILD [OTHER_BUILD]
#
#   saturation  kaz-load, CLIENTS (1000) clients in rooms of 4 sending RATE (400) calls per
#               second each for SECONDS (10): delivered calls per second, and the latency
#               at a rate the server keeps up with (LIGHT_RATE, 20)
#   game        kaz-load --game, DEVICES (8000) devices in rooms of 4 at speed 10 for
#               GAME_SECONDS (20): the turn latency twice. p50/p99_turn_ms are the load
#               tool's: from the room's first device beginning a turn to its last one
#               beginning it, the devices' network, their worker's loop and its wait for a
#               processor included. server_p50/p99_turn_ms are the server's own (its status
#               page): from reading the master's call that begins the turn to writing the
#               room's last copy of it to the kernel, the bound of the bucket that holds it.
#               fallbacks: tables that gave up the network for computer players;
#               connect_failures: devices that got no answer from the server in time.
#
# The server's time waiting for its core (run-queue wait, from /proc) goes beside its share
# of that core: on a busy machine other processes' turns there are part of every figure.
#
# With OTHER_BUILD (another checkout's build folder, say the one before a change) every
# figure is taken for both, one after the other, ROUNDS (2) times, so that both see the
# same load from the rest of the machine; the load average and the server's share of its
# core go beside each figure; ONLY (say "saturation game") picks the parts. Each build runs its own kaz-load unless LOAD_FROM names the
# build folder whose kaz-load drives every server (the servers compared with one tool).
# With KEEP (a folder) each run's kaz-load output and errors and the server's log are kept there.
set -euo pipefail
builds=("${1:?build folder}")
[[ -n ${2:-} ]] && builds+=("$2")
clients=${CLIENTS:-1000}
rate=${RATE:-400}
light=${LIGHT_RATE:-20}
seconds=${SECONDS_OF_SENDING:-10}
devices=${DEVICES:-8000}
game_seconds=${GAME_SECONDS:-20}
rounds=${ROUNDS:-2}
core=$(($(nproc) - 1))
port=17480
admin=17481
work=$(mktemp -d /tmp/kaz-relay-bench-XXXXXX)
server_pid=""
runs=0
cleanup() {
    [[ -n $server_pid ]] && kill -INT "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# CPU seconds (user + system) of a process so far.
cpu() {
    awk -v tck="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); printf "%.6f\n", ($12 + $13) / tck }' "/proc/$1/stat"
}

# Seconds a process has waited for a processor so far (the scheduler's run-queue time).
waited() {
    awk '{ printf "%.6f\n", $2 / 1e9 }' "/proc/$1/schedstat"
}

# run BUILD LABEL KAZ-LOAD-FLAGS...: one server, one kaz-load run; prints the figures asked
# for (FIGURES, a grep pattern) from what it printed.
run() {
    local build=$1 bin=$1/bin label=$2
    shift 2
    taskset -c "$core" "$bin/kaz-server" --listen "127.0.0.1:$port" \
        --calls-per-second 100000 --creates-per-minute-per-address 1000000 \
        --failed-joins-per-minute 100000 --failed-joins-per-minute-per-address 1000000 \
        --max-connections-per-address 0 --admin "127.0.0.1:$admin" 2>"$work/server.log" &
    server_pid=$!
    sleep 0.5
    local load_before start used wall line
    load_before=$(cut -d' ' -f1 /proc/loadavg)
    start=$(date +%s.%N)
    local before_cpu before_wait
    before_cpu=$(cpu "$server_pid")
    before_wait=$(waited "$server_pid")
    # The load tool keeps off the server's core: its workers' turns there would be the
    # server's wait for a processor.
    line=$(taskset -c "0-$((core - 1))" "${LOAD_FROM:-$build}/bin/kaz-load" \
        --server "ws://127.0.0.1:$port/" --admin "127.0.0.1:$admin" "$@" 2>"$work/load.err" |
        tee "$work/load.out" | tail -n 1) || true
    used=$(echo "$(cpu "$server_pid") - $before_cpu" | bc)
    local wait_s
    wait_s=$(echo "$(waited "$server_pid") - $before_wait" | bc)
    wall=$(echo "$(date +%s.%N) - $start" | bc)
    kill -INT "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
    # The figures from every line the tool printed; a game's devices that got no answer
    # from the server are noted once per worker with their count.
    local figures
    figures="$({ grep -oE "$FIGURES" "$work/load.out" || true; } | tr -d " " | tr "\n" " ")"
    if [[ $FIGURES == *fallbacks* ]]; then
        figures+="connect_failures=$({ grep 'connect_failed' "$work/load.err" || true; } |
            sed -E 's/.*\(([0-9]+) of this kind\)$/\1/; t; s/.*/1/' | paste -sd+ | sed 's/^$/0/' | bc) "
    fi
    printf '%-22s %s  (server %.0f%% of its core, waited for it %.0f%%; load average %s to %s)\n' \
        "$label" "$figures" \
        "$(echo "100 * $used / $wall" | bc -l)" "$(echo "100 * $wait_s / $wall" | bc -l)" \
        "$load_before" "$(cut -d' ' -f1 /proc/loadavg)"
    [[ -n $line ]] || sed 's/^/  kaz-load: /' "$work/load.err" | tail -n 3
    if [[ -n ${KEEP:-} ]]; then
        mkdir -p "$KEEP"
        local kept
        runs=$((runs + 1))
        kept="$KEEP/$(basename "$build")-$runs"
        cp "$work/load.err" "$kept.load.err"
        cp "$work/server.log" "$kept.server.log"
        cp "$work/load.out" "$kept.load.out"
    fi
}

# A build's name on its lines: its folder as given.
label() {
    echo "${builds[$1]}"
}

# each LINE FIGURES KAZ-LOAD-FLAGS...: the run for every build, ROUNDS times in turn.
each() {
    local line=$1 figures=$2
    shift 2
    echo "$line"
    for ((r = 0; r < rounds; r++)); do
        for b in "${!builds[@]}"; do
            FIGURES=$figures run "${builds[$b]}" "$(label "$b")" "$@"
        done
    done
}

echo "server on core $core of $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
for part in ${ONLY:-saturation light game}; do
    case $part in
    saturation)
        each "saturation: $clients clients, rooms of 4, $rate calls/s each, $seconds s" \
            'delivered_per_second=[0-9]+|errors=[0-9]+' \
            --clients "$clients" --room-size 4 --rate "$rate" --seconds "$seconds"
        ;;
    light)
        each "light load: $clients clients, rooms of 4, $light calls/s each, $seconds s" \
            'delivered_per_second=[0-9]+|p50_ms=[0-9.]+|p99_ms=[0-9.]+' \
            --clients "$clients" --room-size 4 --rate "$light" --seconds "$seconds"
        ;;
    game)
        each "game: $devices devices, rooms of 4, speed 10, $game_seconds s" \
            'rooms=[0-9]+|fallbacks=[0-9]+|desyncs=[0-9]+|stuck=[0-9]+|dropped_calls=[0-9]+|lost_calls=[0-9]+|(^| )p50_turn_ms=[0-9.]+|(^| )p99_turn_ms=[0-9.]+|server_p50_turn_ms=[0-9.]+|server_p99_turn_ms=[0-9.]+|(^| )worker_cpu_pct=[0-9]+|busiest_worker_cpu_pct=[0-9.]+' \
            --game --clients "$devices" --room-size 4 --speed 10 --seconds "$game_seconds"
        ;;
    *)
        echo "relay.sh: saturation, light or game, not $part" >&2
        exit 2
        ;;
    esac
done
