#!/usr/bin/env bash
# The preference store's figures, longer than `make test` runs them:
#   1. copies of the game started together on a fresh data folder, TRIALS times each for two
#      and for four copies, counting acknowledged writes that were lost (the goal is 0);
#   2. the game itself started on a data folder it cannot read: the time until its title
#      shows (the goal is under a second) and what it says. Under a virtual display; as root
#      the game runs as "nobody", since root reads any folder.
# Usage: scripts/store-trials.sh [BUILD_DIR] [TRIALS]   (defaults: build, 200)
set -euo pipefail
build="${1:-build}"
trials="${2:-200}"
bin="$build/bin"

echo "store: copies started together, $trials trials each"
KAZ_STORE_TRIALS="$trials" "$bin/kaz_data_tests" \
    --gtest_filter='PreferenceCopies.*' | grep -E '^copies=|FAILED|PASSED'

work="$(mktemp -d)"
cleanup() {
    [[ -n "${xvfb:-}" ]] && kill "$xvfb" 2>/dev/null || true
    chmod -R u+rwx "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir "$work/data"
chmod 000 "$work/data"
printf 'until-scene TitleScene 10\nquit\n' >"$work/steps.txt"
chmod 644 "$work/steps.txt"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1

as=()
if [[ "$(id -u)" == 0 ]]; then
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
mkdir "$work/readable" && chmod 777 "$work/readable"
# One start of the game on a data folder; prints when the preferences spoke and when the
# title was first drawn, in seconds after the start.
start_on() {
    local label="$1" folder="$2" start
    start="$EPOCHREALTIME"
    DISPLAY="$display" SDL_AUDIODRIVER=dummy HOME="$work" "${as[@]}" "$(realpath "$bin/kaz")" \
        --data-dir "$folder" --script "$work/steps.txt" --port 0 2>&1 |
        while IFS= read -r line; do
            local at
            at="$(echo "$EPOCHREALTIME - $start" | bc)"
            case "$line" in
            preferences:*) printf 'store: %s: %.3f s: %s\n' "$label" "$at" "$line" ;;
            "window: first frame of TitleScene"*)
                printf 'store: %s: title shown after %.3f s\n' "$label" "$at" ;;
            esac
        done
}
# The same user on a folder it can use, for comparison: what the window itself costs.
start_on "readable data folder" "$work/readable"
start_on "unreadable data folder" "$work/data"
