#!/usr/bin/env bash
# Installs, removes and purges the server's and the tools' packages (from PACKAGES_DIR) in
# a scratch root with dpkg --root, their maintainer scripts run outside a chroot with
# DPKG_ROOT set (as Debian's helpers support): installing enables the unit there,
# removing keeps the settings and masks the unit, purging leaves nothing behind. The
# packages' libraries are not in the scratch root, so their dependencies are not checked.
# Usage: tests/packaging/install.sh PACKAGES_DIR
set -euo pipefail
packages="$(realpath "$1")"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail() {
    echo "install: $*" >&2
    exit 1
}
command -v deb-systemd-helper >/dev/null || fail "deb-systemd-helper is missing (init-system-helpers)"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers" \
    "$root/etc/systemd/system" "$root/var/log"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg_root() {
    dpkg --root="$root" --force-script-chrootless --force-depends --force-not-root \
        --log=/dev/null "$@" >"$root.log" 2>&1 || { cat "$root.log" >&2; rm -f "$root.log"; return 1; }
    rm -f "$root.log"
}
wants="$root/etc/systemd/system/multi-user.target.wants/kaz-server.service"

dpkg_root -i "$packages"/kaz-server_*.deb "$packages"/kaz-server-tools_*.deb ||
    fail "the packages do not install"
[[ -x "$root/usr/bin/kaz-server" && -x "$root/usr/bin/kaz-load" ]] || fail "the programs are not installed"
[[ -f "$root/etc/kaz/kaz-server.toml" ]] || fail "the settings are not installed"
[[ -L "$wants" ]] || fail "installing did not enable the unit"
[[ "$(readlink "$wants")" == /usr/lib/systemd/system/kaz-server.service || \
   "$(readlink "$wants")" == /lib/systemd/system/kaz-server.service ]] ||
    fail "the unit is enabled as $(readlink "$wants")"

# The operator changes the settings; a reinstallation (an upgrade) keeps them and the link.
echo '# changed by the operator' >>"$root/etc/kaz/kaz-server.toml"
dpkg_root --force-confold -i "$packages"/kaz-server_*.deb || fail "the package does not install again"
grep -q 'changed by the operator' "$root/etc/kaz/kaz-server.toml" || fail "an upgrade lost the settings"
[[ -L "$wants" ]] || fail "an upgrade lost the enabled unit"

dpkg_root -r kaz-server || fail "the package does not remove"
[[ ! -e "$root/usr/bin/kaz-server" ]] || fail "removing left the program"
[[ -f "$root/etc/kaz/kaz-server.toml" ]] || fail "removing did not keep the settings"
[[ "$(readlink "$root/etc/systemd/system/kaz-server.service")" == /dev/null ]] ||
    fail "removing did not mask the unit"

mkdir -p "$root/var/log/private/kaz-server"
touch "$root/var/log/private/kaz-server/kaz-server.log"
dpkg_root -P kaz-server kaz-server-tools || fail "the packages do not purge"
left="$(cd "$root" && find etc usr var/log -mindepth 1 \( -type f -o -type l \) 2>/dev/null |
    grep -v '^etc/systemd/system$' || true)"
[[ -z "$left" ]] || fail "purging left: $left"
[[ ! -e "$root/var/lib/systemd/deb-systemd-helper-enabled/kaz-server.service.dsh-also" ]] ||
    fail "purging left the helper's record of the unit"
echo "install: kaz-server and kaz-server-tools install, upgrade, remove and purge in a scratch root"
