#!/usr/bin/env bash
# The bytes a networked game puts on the wire, from the server's own counts: bytes per turn
# (down to the devices, up from them), per card play end to end, the turn acknowledgements'
# share and the keep-alives' bytes per turn, over rounds at 4 seats played by kaz-load's
# headless devices on the game's own wire. With a second build folder, the same figures of
# that build's server and devices on the line before, side by side.
# Usage: wire.sh BUILD_DIR [OTHER_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

figures() {
    local build=$1 label=$2 extra=$3
    local port=$((20000 + RANDOM % 20000))
    "$build/bin/kaz-server" --listen "127.0.0.1:$port" --admin "127.0.0.1:$((port + 1))" \
        > /dev/null 2>&1 &
    local server=$!
    for _ in $(seq 50); do
        (exec 3<>"/dev/tcp/127.0.0.1/$((port + 1))") 2> /dev/null && break
        sleep 0.1
    done
    local line
    line=$("$build/bin/kaz-load" --server "ws://127.0.0.1:$port/" --admin "127.0.0.1:$((port + 1))" \
        --game $extra --clients 16 --room-size 4 --speed 10 --rounds 4 --seconds 150 \
        --processes 1 2> /dev/null | grep '^bytes_per_turn=' || true)
    kill "$server" 2> /dev/null || true
    wait "$server" 2> /dev/null || true
    echo "$label ${line:-no figures (the server or the devices failed)}"
}

cd "$root"
if [[ -n ${2:-} ]]; then
    figures "$2" "wire($2):" ""
fi
figures "$1" "wire:" "--game-wire"
