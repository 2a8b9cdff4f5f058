#!/usr/bin/env bash
# Prints the browser build's figures beside the desktop build's, measured in the same run:
# the tab in headless chromium (figures.mjs) against kaz-server on loopback, the desktop
# game under a virtual display (bench/window/figures.sh). Usage: figures.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$(cd "${1:-build}" && pwd)"
bash "$here/../../tests/e2e/web/setup.sh"
exec node "$here/figures.mjs" --kaz-server "$build/bin/kaz-server" --kaz "$build/bin/kaz" \
    --web-root "$build/web-dist"
