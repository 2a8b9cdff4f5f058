#!/usr/bin/env bash
# A quick check of the Debian packages of a build: makes them with cpack in a temporary
# folder, then checks that each holds exactly the files it should, that the desktop entry
# and the AppStream metadata validate, that the server's unit names the packaged program
# and settings file, and that the packaged server starts with the packaged settings.
# Usage: packaging/check-packages.sh BUILD_DIR
set -euo pipefail
build="$(realpath "$1")"
work="$(mktemp -d)"
server_pid=""
cleanup() {
    [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "packages: $*" >&2
    exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
game="$(ls "$work"/out/kaz_*.deb)"
server="$(ls "$work"/out/kaz-server_*.deb)"

# The files of a package, directories left out, sorted.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort; }

expected_game="/usr/bin/kaz
/usr/share/applications/io.kaz.Kaz.desktop"
for size in 16 22 24 32 48 64 128 256 512; do
    expected_game+=$'\n'"/usr/share/icons/hicolor/${size}x${size}/apps/io.kaz.Kaz.png"
done
expected_game+=$'\n'"/usr/share/kaz/README.md
/usr/share/metainfo/io.kaz.Kaz.metainfo.xml"
expected_server="/etc/kaz/kaz-server.toml
/usr/bin/kaz-server
/usr/lib/systemd/system/kaz-server.service"
diff <(echo "$expected_game" | sort) <(files "$game") >&2 || fail "kaz holds other files than these"
diff <(echo "$expected_server" | sort) <(files "$server") >&2 ||
    fail "kaz-server holds other files than these"

[[ "$(dpkg-deb -f "$game" Package)" == kaz ]] || fail "the game's package is not named kaz"
[[ "$(dpkg-deb -f "$server" Package)" == kaz-server ]] || fail "the server's package name"
dpkg-deb -f "$game" Depends | grep -q fonts-dejavu-core || fail "kaz does not depend on its fonts"
dpkg-deb -f "$game" Depends | grep -q libsdl2 || fail "kaz lists no libraries it needs"
dpkg-deb -I "$server" conffiles | grep -qx /etc/kaz/kaz-server.toml ||
    fail "the server's settings are not a configuration file of the package"

mkdir "$work/game" "$work/server"
dpkg-deb -x "$game" "$work/game"
dpkg-deb -x "$server" "$work/server"
desktop-file-validate "$work/game/usr/share/applications/io.kaz.Kaz.desktop" ||
    fail "the desktop entry does not validate"
appstreamcli validate --no-net --no-color "$work/game/usr/share/metainfo/io.kaz.Kaz.metainfo.xml" \
    >"$work/appstream.log" 2>&1 || { cat "$work/appstream.log" >&2; fail "the metadata does not validate"; }
for size in 16 256; do
    identify -format '%wx%h' "$work/game/usr/share/icons/hicolor/${size}x${size}/apps/io.kaz.Kaz.png" \
        2>/dev/null | grep -qx "${size}x${size}" || fail "the ${size} px icon is not ${size} x ${size}"
done
unit="$work/server/usr/lib/systemd/system/kaz-server.service"
grep -qx 'ExecStart=/usr/bin/kaz-server --config /etc/kaz/kaz-server.toml' "$unit" ||
    fail "the unit does not start the packaged server with the packaged settings"

# The packaged server, with the packaged settings (on a free port), starts and listens.
"$work/server/usr/bin/kaz-server" --config "$work/server/etc/kaz/kaz-server.toml" \
    --listen 127.0.0.1:0 >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
    grep -q "listening on" "$work/server.log" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q "listening on" "$work/server.log" ||
    { cat "$work/server.log" >&2; fail "the packaged server did not start with its settings"; }
echo "packages: kaz ($(stat -c %s "$game") bytes, $(files "$game" | wc -l) files) and" \
    "kaz-server ($(stat -c %s "$server") bytes, $(files "$server" | wc -l) files) hold what they should"
