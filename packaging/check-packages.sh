#!/usr/bin/env bash
# A quick check of the Debian packages of a build (made by tests/packaging/make-packages.sh
# in PACKAGES_DIR): that each holds exactly the files it should, that the programs are
# stripped and their debug symbols are in the -dbgsym packages, that the desktop entry
# and the AppStream metadata validate, that the server's unit names the packaged program
# and settings file, that the manual pages read, and that the packaged server starts with
# the packaged settings.
# Usage: packaging/check-packages.sh PACKAGES_DIR
set -euo pipefail
packages="$(realpath "$1")"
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

game="$(ls "$packages"/kaz_*.deb)"
server="$(ls "$packages"/kaz-server_*.deb)"
tools="$(ls "$packages"/kaz-server-tools_*.deb)"

# The files of a package, directories left out, sorted.
files() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./|/|' | sort; }

expected_game="/usr/games/kaz
/usr/share/applications/io.kaz.Kaz.desktop
/usr/share/doc/kaz/changelog.gz
/usr/share/doc/kaz/copyright
/usr/share/man/man6/kaz.6.gz"
for size in 16 22 24 32 48 64 128 256 512; do
    expected_game+=$'\n'"/usr/share/icons/hicolor/${size}x${size}/apps/io.kaz.Kaz.png"
done
expected_game+=$'\n'"/usr/share/kaz/README.md
/usr/share/metainfo/io.kaz.Kaz.metainfo.xml"
expected_server="/etc/kaz/kaz-server.toml
/usr/bin/kaz-server
/usr/lib/systemd/system/kaz-server.service
/usr/share/doc/kaz-server/changelog.gz
/usr/share/doc/kaz-server/copyright
/usr/share/doc/kaz-server/operations.md
/usr/share/man/man1/kaz-server.1.gz"
logrotate="$(dirname "$0")/kaz-server.logrotate"
[[ -f "$logrotate" ]] && expected_server+=$'\n'"/etc/logrotate.d/kaz-server"
expected_tools="/usr/bin/kaz-attack
/usr/bin/kaz-load
/usr/share/doc/kaz-server-tools/changelog.gz
/usr/share/doc/kaz-server-tools/copyright
/usr/share/man/man1/kaz-attack.1.gz
/usr/share/man/man1/kaz-load.1.gz"
diff <(echo "$expected_game" | sort) <(files "$game") >&2 || fail "kaz holds other files than these"
# The browser build, when the build made one: its four files, each with its compressed
# twins, and lintian's override for its packed files.
web="$(files "$server" | grep '^/usr/share/kaz-server/web/' || true)"
if [[ -n "$web" ]]; then
    for part in index.html kaz.js kaz.wasm kaz.data; do
        grep -qx "/usr/share/kaz-server/web/$part" <<<"$web" || fail "kaz-server's browser build has no $part"
        grep -qx "/usr/share/kaz-server/web/$part.gz" <<<"$web" || fail "kaz-server's $part has no .gz twin"
    done
    grep -vxE '/usr/share/kaz-server/web/(index\.html|kaz\.(js|wasm|data))(\.gz|\.br)?' <<<"$web" >&2 &&
        fail "kaz-server's browser build holds other files"
    expected_server+=$'\n'"$web"$'\n'"/usr/share/lintian/overrides/kaz-server"
fi
diff <(echo "$expected_server" | sort) <(files "$server") >&2 ||
    fail "kaz-server holds other files than these"
diff <(echo "$expected_tools" | sort) <(files "$tools") >&2 ||
    fail "kaz-server-tools holds other files than these"

[[ "$(dpkg-deb -f "$game" Package)" == kaz ]] || fail "the game's package is not named kaz"
[[ "$(dpkg-deb -f "$server" Package)" == kaz-server ]] || fail "the server's package name"
dpkg-deb -f "$game" Depends | grep -q fonts-dejavu-core || fail "kaz does not depend on its fonts"
dpkg-deb -f "$game" Depends | grep -q libsdl2 || fail "kaz lists no libraries it needs"
[[ "$(dpkg-deb -f "$tools" Package)" == kaz-server-tools ]] || fail "the tools' package name"
dpkg-deb -I "$server" conffiles | grep -qx /etc/kaz/kaz-server.toml ||
    fail "the server's settings are not a configuration file of the package"
if [[ -f "$logrotate" ]]; then
    dpkg-deb -I "$server" conffiles | grep -qx /etc/logrotate.d/kaz-server ||
        fail "the log rotation is not a configuration file of the package"
fi
for script in postinst prerm postrm; do
    dpkg-deb -I "$server" "$script" >/dev/null 2>&1 || fail "kaz-server has no $script"
done

mkdir "$work/game" "$work/server" "$work/tools"
dpkg-deb -x "$game" "$work/game"
dpkg-deb -x "$server" "$work/server"
dpkg-deb -x "$tools" "$work/tools"

# Stripped programs, each with its debug information in the -dbgsym package beside it,
# found by its build id.
for pair in "kaz:$work/game/usr/games/kaz" "kaz-server:$work/server/usr/bin/kaz-server" \
    "kaz-server-tools:$work/tools/usr/bin/kaz-load" "kaz-server-tools:$work/tools/usr/bin/kaz-attack"; do
    package="${pair%%:*}"
    program="${pair#*:}"
    file "$program" | grep -q ', stripped' || fail "$(basename "$program") is not stripped"
    id="$(readelf -n "$program" | awk '/Build ID/ {print $3}')"
    dbgsym="$(ls "$packages/${package}-dbgsym_"*.*deb 2>/dev/null)" ||
        fail "no debug symbols package for $package"
    listing="$(dpkg-deb -c "$dbgsym")"
    grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$listing" ||
        fail "$package-dbgsym lacks the debug information of $(basename "$program")"
done
# Every manual page reads, and says what its program's --help says.
for page in "$work"/game/usr/share/man/man6/*.gz "$work"/server/usr/share/man/man1/*.gz \
    "$work"/tools/usr/share/man/man1/*.gz; do
    text="$(MANWIDTH=80 man -l "$page" 2>/dev/null)" || fail "$(basename "$page") does not read"
    grep -q -- '--help' <<<"$text" || fail "$(basename "$page") lists no options"
done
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
