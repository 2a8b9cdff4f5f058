#!/usr/bin/env bash
# Prints the window's figures as one key=value line, measured under a virtual display
# (Xvfb) against a bare SDL loop in the same run. Usage: figures.sh BUILD_DIR [OTHER_BUILD_DIR]
# With a second build folder (the game before a change) its line comes first, measured in the
# same run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-build}"
bare="$build/bin/kaz-bare-loop"
if [[ ! -x "$bare" || "$here/BareLoop.cpp" -nt "$bare" || "$here/../../src/platform/Canvas.h" -nt "$bare" ]]; then
    # shellcheck disable=SC2046
    c++ -std=c++20 -O2 -Wall -Wextra -I "$here/../../src" -o "$bare" "$here/BareLoop.cpp" \
        $(pkg-config --cflags --libs sdl2)
fi
other=()
if [[ -n "${2:-}" ]]; then
    other=("$2/bin/kaz")
fi
exec python3 "$here/figures.py" "$build/bin/kaz" "$bare" "${other[@]}"
