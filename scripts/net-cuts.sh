#!/usr/bin/env bash
# Cuts devices off for real: the server in a network namespace of its own, a room of
# headless devices in another, each device leaving from an address of its own, and
# nftables in the devices' namespace dropping every packet of one address for a chosen
# time (no close, no reset: a blackhole). For each cut it reports how long the others took
# to know the seat was away, how long the device took, whether the seat came back, and
# whether every device's digests stayed equal.
#
#   sudo scripts/net-cuts.sh [BUILD_DIR] [CUTS]
#
# CUTS is DEVICE:SECONDS,... (default: a short, a middling and a long cut of members, one
# of the master, and one past the server's 30 s resume window). Needs root (namespaces and
# nftables); skipped with a message otherwise. Everything it makes is removed at the end.
set -euo pipefail

BUILD=${1:-build}
CUTS=${2:-2:5,1:12,0:5,2:40}
if [ "$(id -u)" -ne 0 ]; then
    echo "net-cuts: skipped: needs root (network namespaces and nftables)"
    exit 0
fi
for tool in ip nft; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "net-cuts: skipped: $tool is not installed (scripts/setup.sh installs it)"
        exit 0
    fi
done
for binary in kaz-server kaz-sim; do
    if [ ! -x "$BUILD/bin/$binary" ]; then
        echo "net-cuts: $BUILD/bin/$binary is missing: build first" >&2
        exit 2
    fi
done

SERVER_NS=kaz-cut-server
DEVICE_NS=kaz-cut-devices
WORK=$(mktemp -d)
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    ip netns del "$SERVER_NS" 2>/dev/null || true
    ip netns del "$DEVICE_NS" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
cleanup_old() {
    ip netns del "$SERVER_NS" 2>/dev/null || true
    ip netns del "$DEVICE_NS" 2>/dev/null || true
}
cleanup_old

# Two namespaces joined by a veth pair: the server at 10.77.0.1, the devices at .11 to .13.
ip netns add "$SERVER_NS"
ip netns add "$DEVICE_NS"
ip link add kazcut-s type veth peer name kazcut-d
ip link set kazcut-s netns "$SERVER_NS"
ip link set kazcut-d netns "$DEVICE_NS"
ip -n "$SERVER_NS" addr add 10.77.0.1/24 dev kazcut-s
ip -n "$SERVER_NS" link set kazcut-s up
ip -n "$SERVER_NS" link set lo up
ADDRESSES=10.77.0.11,10.77.0.12,10.77.0.13
for address in ${ADDRESSES//,/ }; do
    ip -n "$DEVICE_NS" addr add "$address/24" dev kazcut-d
done
ip -n "$DEVICE_NS" link set kazcut-d up
ip -n "$DEVICE_NS" link set lo up

# The cut: an address in this set has every packet dropped, both ways.
ip netns exec "$DEVICE_NS" nft -f - <<'NFT'
table inet kazcut {
    set cut { type ipv4_addr; }
    chain out { type filter hook output priority 0; ip saddr @cut drop; }
    chain in { type filter hook input priority 0; ip daddr @cut drop; }
}
NFT
cat >"$WORK/cut" <<'CMD'
#!/bin/sh
# cut on|off ADDRESS
if [ "$1" = on ]; then
    exec nft add element inet kazcut cut "{ $2 }"
fi
exec nft delete element inet kazcut cut "{ $2 }"
CMD
chmod +x "$WORK/cut"

ip netns exec "$SERVER_NS" "$BUILD/bin/kaz-server" --listen 10.77.0.1:7350 >"$WORK/server.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 50); do
    grep -q "listening on" "$WORK/server.log" 2>/dev/null && break
    sleep 0.1
done

echo "net-cuts: server 10.77.0.1:7350 in $SERVER_NS; devices $ADDRESSES in $DEVICE_NS; cuts $CUTS"
status=0
ip netns exec "$DEVICE_NS" "$BUILD/bin/kaz-sim" net-cuts --server ws://10.77.0.1:7350/ \
    --seats 3 --addresses "$ADDRESSES" --command "$WORK/cut" --cuts "$CUTS" || status=$?
if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "net-cuts: the server ended during the run" >&2
    status=1
fi
exit $status
