#!/bin/sh
# Runs the secret store's tests inside a D-Bus session of their own with a GNOME Keyring
# daemon whose login keyring lives in a temporary home, unlocked with a throwaway password.
# Prints why and exits 0 (the test skips) when the session or the daemon cannot start.
test_binary="$1"
if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
    echo "with-keyring: dbus-run-session or gnome-keyring-daemon is not installed; skipped"
    exec "$test_binary" --gtest_filter='SecretStore.*:KeptLogin.*'
fi
# Under the leak checker: libsecret's own leaks are known (keyring.supp), and finding them
# by name needs whole stacks.
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/keyring.supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- sh -c '
    if ! printf "kaz-test" | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>&1; then
        echo "with-keyring: the keyring daemon did not start; skipped"
        exec "$0" --gtest_filter="SecretStore.*:KeptLogin.*"
    fi
    # The daemon takes its bus name a moment after it forks.
    owned() {
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "true"
    }
    tries=0
    while [ $tries -lt 50 ] && ! owned; do
        tries=$((tries + 1))
        sleep 0.1
    done
    if ! owned; then
        echo "with-keyring: the keyring daemon never answered on the bus; skipped"
        exec "$0" --gtest_filter="SecretStore.*:KeptLogin.*"
    fi
    KAZ_KEYRING_SESSION=1 exec "$0" --gtest_filter="SecretStore.*:KeptLogin.*"
' "$test_binary"
