#!/usr/bin/env bash
# Installs the browser tests' one npm package (playwright-core, the version that
# package-lock.json pins) into node_modules/ beside this script with `npm ci`. Does nothing
# when that lock file is already installed. The browser is Debian's chromium (setup.sh of
# the project installs it); playwright's own browser downloads are never used.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"
for tool in node npm; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "web tests: $tool is not installed; the browser tests need Node.js 20 or later" >&2
        exit 1
    fi
done
stamp="node_modules/.kaz-installed"
want="$(sha256sum package-lock.json | cut -d' ' -f1)"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" && -d node_modules/playwright-core ]]; then
    exit 0
fi
echo "web tests: installing playwright-core (npm ci)" >&2
# No browser download: the tests launch the chromium on PATH.
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >&2
echo "$want" >"$stamp"
