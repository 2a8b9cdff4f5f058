#!/usr/bin/env bash
# The server's packaged systemd unit (from kaz-server's package in PACKAGES_DIR): systemd
# reads it without complaint, and its exposure score is at most MAX (3.0 by default).
# Usage: tests/packaging/unit.sh PACKAGES_DIR [MAX]
set -euo pipefail
packages="$(realpath "$1")"
max="${2:-3.0}"
command -v systemd-analyze >/dev/null ||
    { echo "unit: systemd-analyze not installed (scripts/setup.sh installs systemd)" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$(ls "$packages"/kaz-server_*.deb)" "$work/root"
unit="$work/root/usr/lib/systemd/system/kaz-server.service"
for key in ExecReload Documentation; do
    grep -q "^$key=" "$unit" || { echo "unit: no $key=" >&2; exit 1; }
done
# The unit's own lines, read by systemd (its program and manual page are not installed here).
verify="$(cd "$work" && systemd-analyze verify --man=no "$unit" 2>&1 | grep -v 'is not executable' || true)"
if [[ -n "$verify" ]]; then
    echo "$verify" >&2
    echo "unit: systemd does not read the unit cleanly" >&2
    exit 1
fi
report="$(systemd-analyze security --offline=yes --no-pager "$unit" 2>&1)"
score="$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$report")"
[[ -n "$score" ]] || { echo "$report" >&2; echo "unit: no exposure score" >&2; exit 1; }
echo "unit: exposure $score (at most $max)"
awk -v s="$score" -v m="$max" 'BEGIN { exit !(s <= m) }' ||
    { echo "$report" >&2; echo "unit: exposure $score is above $max" >&2; exit 1; }
